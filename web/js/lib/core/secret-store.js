// The secret store: chooses the safest back end the runtime offers at the first unlock and keeps
// it for the life of the page.
import { createBrowserBackend, deriveBrowserKey } from './browser-secrets.js';
import { createHostVault } from './host-vault.js';
import { openStronghold, strongholdApi } from './stronghold.js';

const NOT_UNLOCKED = "Le coffre n'est pas déverrouillé.";

// `env`: { windowsHost, native, tauri, fetch, storage, deviceId(), browserIterations? }.
export function createSecretStore(env) {
  let backend = null;
  let unlocked = false;
  let nativeSecure = false;
  let windowsHostSecure = false;

  const isSecure = () => nativeSecure || windowsHostSecure;

  // The back end this runtime opens, known before it is open: "host", "stronghold" or "browser".
  function storeKind() {
    if (env.windowsHost && env.windowsHost.secure) return 'host';
    return env.native && env.native.enabled && strongholdApi(env.tauri) ? 'stronghold' : 'browser';
  }

  async function openVault(password) {
    if (unlocked) return { secure: isSecure() };
    const text = password == null ? '' : String(password);
    const kind = storeKind();
    if (kind === 'host') {
      const vault = createHostVault(env.fetch, env.windowsHost.session);
      const result = await vault.open(text);
      backend = vault;
      windowsHostSecure = true;
      nativeSecure = true;
      unlocked = true;
      return result;
    }
    if (kind === 'stronghold') {
      backend = await openStronghold(strongholdApi(env.tauri), text, env.deviceId());
      nativeSecure = true;
      unlocked = true;
      return { secure: true };
    }
    const key = await deriveBrowserKey(text, env.deviceId(), env.browserIterations);
    backend = createBrowserBackend(env.storage, key);
    unlocked = true;
    return { secure: false };
  }

  return {
    openVault,
    isSecure,
    storeKind,
    isUnlocked: () => unlocked,
    async secretGet(name) {
      if (!unlocked) throw new Error(NOT_UNLOCKED);
      return backend.get(String(name));
    },
    async secretSet(name, value) {
      if (!unlocked) throw new Error(NOT_UNLOCKED);
      await backend.set(String(name), String(value));
    },
    async secretRemove(name) {
      if (!unlocked) return;
      await backend.remove(String(name));
    },
  };
}
