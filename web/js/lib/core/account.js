// The account record: who this device is in the couple's shared space.
import { ACCOUNT_KEY, DEVICE_ID_KEY } from './settings.js';
import { storedDeviceId } from './ids.js';

const DEVICE_LABELS = {
  windows: 'PC Windows',
  macos: 'Mac',
  android: 'Android',
  ios: 'iPhone / iPad',
  web: 'Navigateur',
};

export function deviceLabelFor(platform) {
  return Object.prototype.hasOwnProperty.call(DEVICE_LABELS, platform) ? DEVICE_LABELS[platform] : 'Appareil';
}

// Browser and system read from the user agent, e.g. « Edge · Windows »: what tells the couple's
// devices apart in the device list. Null when either is unknown.
const BROWSERS = [
  [/Edg(e|A|iOS)?\//, 'Edge'],
  [/OPR\/|Opera/, 'Opera'],
  [/Firefox\/|FxiOS\//, 'Firefox'],
  [/SamsungBrowser\//, 'Samsung Internet'],
  [/Chrome\/|Chromium\/|CriOS\//, 'Chrome'],
  [/Safari\//, 'Safari'],
];
const SYSTEMS = [
  [/Windows/, 'Windows'],
  [/Android/, 'Android'],
  [/iPhone|iPod/, 'iPhone'],
  [/iPad/, 'iPad'],
  [/CrOS/, 'ChromeOS'],
  [/Mac OS X|Macintosh/, 'macOS'],
  [/Linux|X11/, 'Linux'],
];
const first = (table, text) => (table.find(([pattern]) => pattern.test(text)) || [])[1];

export function browserDeviceLabel(userAgent) {
  const text = userAgent == null ? '' : String(userAgent);
  const browser = first(BROWSERS, text);
  const system = first(SYSTEMS, text);
  return browser && system ? `${browser} · ${system}` : null;
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// `env`: { storage, dispatch(name, detail), platform(), userAgent() (optional) }.
export function createAccountStore(env) {
  function account() {
    try {
      const parsed = JSON.parse(env.storage.getItem(ACCOUNT_KEY));
      return isPlainObject(parsed) ? parsed : null;
    } catch {
      return null;
    }
  }

  function saveAccount(record) {
    env.storage.setItem(ACCOUNT_KEY, JSON.stringify(record));
    env.dispatch('velune:account-changed', record);
    return record;
  }

  function patchAccount(partial) {
    const current = account();
    if (!current) return null;
    return saveAccount({ ...current, ...(partial || {}) });
  }

  return {
    account,
    saveAccount,
    patchAccount,
    deviceId: () => storedDeviceId(env.storage, DEVICE_ID_KEY),
    defaultDeviceLabel: () => browserDeviceLabel(env.userAgent ? env.userAgent() : '') || deviceLabelFor(env.platform()),
  };
}
