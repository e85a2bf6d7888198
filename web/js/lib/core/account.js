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

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// `env`: { storage, dispatch(name, detail), platform() }.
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
    defaultDeviceLabel: () => deviceLabelFor(env.platform()),
  };
}
