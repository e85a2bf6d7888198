// Stronghold back end: the Tauri shell's encrypted vault file, opened with a password derived
// from the unlock password and the device id.
import { decoder, encoder, sha256Text } from './encoding.js';
import { STRONGHOLD_CLIENT, STRONGHOLD_FILE, STRONGHOLD_PASSWORD_PREFIX } from './settings.js';

// The two calls the shell must offer, or null when it offers them not.
export function strongholdApi(tauri) {
  const Stronghold = tauri && tauri.stronghold && tauri.stronghold.Stronghold;
  const appDataDir = tauri && tauri.path && tauri.path.appDataDir;
  if (!Stronghold || typeof Stronghold.load !== 'function' || typeof appDataDir !== 'function') return null;
  return { Stronghold, appDataDir };
}

export function strongholdPassword(password, deviceId) {
  return sha256Text(`${STRONGHOLD_PASSWORD_PREFIX}${password}|${deviceId}`);
}

export async function openStronghold(api, password, deviceId) {
  const dir = String(await api.appDataDir()).replace(/\/+$/, '');
  const vault = await api.Stronghold.load(`${dir}/${STRONGHOLD_FILE}`, await strongholdPassword(password, deviceId));
  let client;
  try {
    client = await vault.loadClient(STRONGHOLD_CLIENT);
  } catch {
    client = await vault.createClient(STRONGHOLD_CLIENT);
  }
  const store = client.getStore();
  return {
    async get(name) {
      const bytes = await store.get(name);
      if (bytes == null) return null;
      return decoder.decode(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    },
    async set(name, value) {
      await store.insert(name, Array.from(encoder.encode(String(value))));
      await vault.save();
    },
    async remove(name) {
      await store.remove(name);
      await vault.save();
    },
  };
}
