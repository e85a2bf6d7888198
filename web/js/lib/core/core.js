// Assembles the core services over the page's globals and answers the gate's unlock event.
import { createAccountStore } from './account.js';
import { b64urlDecode, b64urlEncode, decoder, encoder, randomBytes, sha256Bytes, sha256Text } from './encoding.js';
import { HOST_GONE_MESSAGE } from './host-live.js';
import { proveHost } from './host-proof.js';
import { createIdentity } from './identity.js';
import { pageStorage } from './page-storage.js';
import { createSecretStore } from './secret-store.js';

function dispatchOn(target) {
  return (name, detail) => target.dispatchEvent(new CustomEvent(name, { detail }));
}

// `scope` is the window; tests may pass a stand-in with the same members.
export function createCore(scope) {
  const dispatch = dispatchOn(scope);
  // Once the host has ended, whatever now listens on its port is asked nothing: not the token, not
  // the password. Each request to the host waits for its proof, so a listener that took the port
  // since the last one gets nothing either.
  let hostGone = null;
  scope.addEventListener('velune:host-gone', (event) => {
    hostGone = (event && event.detail && event.detail.message) || HOST_GONE_MESSAGE;
  });
  const proof = () =>
    proveHost({
      fetch: (...args) => scope.fetch(...args),
      session: scope.VELUNE_WINDOWS_HOST.session,
      crypto: scope.crypto,
      timers: { setInterval: (fn, ms) => scope.setInterval(fn, ms), clearInterval: (id) => scope.clearInterval(id) },
    });
  const hostFetch = async (...args) => {
    if (hostGone) throw new Error(hostGone);
    const proven = await proof();
    if (!hostGone && !proven) dispatch('velune:host-gone', { message: HOST_GONE_MESSAGE });
    if (hostGone) throw new Error(hostGone);
    return scope.fetch(...args);
  };
  const storage = pageStorage(scope);
  const accounts = createAccountStore({
    storage,
    dispatch,
    platform: () => (scope.VELUNE_NATIVE ? scope.VELUNE_NATIVE.platform : undefined),
    userAgent: () => (scope.navigator ? scope.navigator.userAgent : ''),
  });
  const secrets = createSecretStore({
    windowsHost: scope.VELUNE_WINDOWS_HOST,
    native: scope.VELUNE_NATIVE,
    tauri: scope.__TAURI__,
    fetch: hostFetch,
    storage,
    deviceId: accounts.deviceId,
  });
  const identity = createIdentity(accounts, secrets, storage);

  scope.addEventListener('velune:unlocked', (event) => {
    const detail = event && event.detail;
    const password = detail && detail.password != null ? detail.password : '';
    secrets.openVault(password).then(
      (result) => dispatch('velune:vault-ready', result),
      (error) => {
        console.error('Coffre Velune', error);
        dispatch('velune:vault-error', { message: error && error.message ? error.message : String(error) });
      },
    );
  });

  return {
    account: accounts.account,
    saveAccount: accounts.saveAccount,
    patchAccount: accounts.patchAccount,
    deviceId: accounts.deviceId,
    defaultDeviceLabel: accounts.defaultDeviceLabel,
    openVault: secrets.openVault,
    createOwner: identity.createOwner,
    acceptJoinedIdentity: identity.acceptJoinedIdentity,
    secretGet: secrets.secretGet,
    secretSet: secrets.secretSet,
    secretRemove: secrets.secretRemove,
    randomBytes,
    sha256Bytes,
    sha256Text,
    b64urlEncode,
    b64urlDecode,
    encoder,
    decoder,
    isSecure: secrets.isSecure,
    isUnlocked: secrets.isUnlocked,
    storeKind: secrets.storeKind,
  };
}
