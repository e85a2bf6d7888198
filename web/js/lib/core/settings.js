// Build settings of the core services. Changing either makes existing vaults unreadable.

// Prefix of the Stronghold vault password: 17 ASCII characters ending in "|".
export const STRONGHOLD_PASSWORD_PREFIX = 'velune.hold.v74a|';
// Salt prefix of the browser back end's key derivation (the device id follows it).
export const BROWSER_SECRET_SALT_PREFIX = 'velune.browser-secrets.v74|';
export const BROWSER_SECRET_ITERATIONS = 310000;

export const STRONGHOLD_FILE = 'velune-v74.hold';
export const STRONGHOLD_CLIENT = 'velune';

export const ACCOUNT_KEY = 'velune-account-v74';
export const PROFILE_CHOSEN_KEY = 'velune-profile-chosen-v1';
export const DEVICE_ID_KEY = 'velune-device-id-v1';
export const DEV_SECRETS_KEY = 'velune-dev-secrets-v74';
