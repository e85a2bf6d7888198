// The main page script's shared services, filled in by the boot before any section renders:
// { data, studio, message, profiles, site }.
export const app = {};
