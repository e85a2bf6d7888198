// The calendar's DOM-free model in one import, for the sections that read it (reunions, editor
// preview, manage panel) and for the tests.
export * from './time.js';
export * from './iso.js';
export * from './format.js';
export * from './groups.js';
export * from './expand.js';
export * from './annual.js';
export * from './custody.js';
export * from './match.js';
export * from './collect.js';
export * from './day-index.js';
export * from './labels.js';
export * from './next-meeting.js';
export * from './status.js';
export * from './view-state.js';
export * from './ics.js';
