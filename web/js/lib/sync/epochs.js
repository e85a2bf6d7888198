// This device's side of the space key's epochs: its own pairs (made once, kept in the secret store),
// what it knows of the other devices' public keys and of revocations, taking a new key from its
// bundle, and making the next key when it revokes a device.
import { b64urlEncode, randomBytes } from '../core/encoding.js';
import { makeBundle, makeDevicePairs, openBundle, publicKeys, validPairs } from './keys.js';
import { FIRST_EPOCH_ONLY, SPACE_KEYS, spaceKeyring } from './secrets.js';

export const DEVICE_KEYS = 'deviceKeys';
// Public keys and revocations as this device has seen them: not secret, read by nothing else.
export const VIEW_KEY = 'velune-key-view-v42';
export const KEY_NOT_RECEIVED =
  "Le Velune a une nouvelle clé, mais aucune n'a été laissée pour cet appareil. Ajoute-le de nouveau depuis un autre appareil du Velune.";

/*
 * `deps`:
 *   core     { account(), patchAccount(partial), secretGet(name), secretSet(name, value) }
 *   storage  local storage
 *   api      the engine's relay call
 *   dispatch(name, detail)  tells the page a new key is held (velune:space-key)
 */
export function createEpochs({ core, storage, api, dispatch = () => {} }) {
  function view() {
    try {
      const parsed = JSON.parse(storage.getItem(VIEW_KEY));
      if (parsed && typeof parsed.devices === 'object' && Array.isArray(parsed.revoked)) return parsed;
    } catch {
      // Unreadable: as if nothing were known yet.
    }
    return { devices: {}, revoked: [] };
  }
  const saveView = (v) => storage.setItem(VIEW_KEY, JSON.stringify(v));

  // This device's pairs; made the first time they are asked for after the store opens.
  async function pairs() {
    let stored;
    try {
      stored = JSON.parse((await core.secretGet(DEVICE_KEYS)) || 'null');
    } catch {
      stored = null;
    }
    if (!validPairs(stored)) {
      stored = await makeDevicePairs();
      await core.secretSet(DEVICE_KEYS, JSON.stringify(stored));
      if (!(await core.secretGet(SPACE_KEYS))) await core.secretSet(SPACE_KEYS, FIRST_EPOCH_ONLY);
      core.patchAccount({ keysPublishedAt: '' });
    }
    return stored;
  }

  // What this device puts in its snapshot.
  async function published() {
    const account = core.account() || {};
    return { deviceId: account.deviceId, ...publicKeys(await pairs()) };
  }

  // A device's public keys as read in its own snapshot under the current key. The first keys seen for
  // a device stay: a later snapshot cannot swap them.
  function learn(deviceId, keys) {
    if (!keys || keys.deviceId !== deviceId || typeof keys.ecdh !== 'string' || typeof keys.ecdsa !== 'string') return;
    const v = view();
    if (v.devices[deviceId] || v.revoked.includes(deviceId)) return;
    v.devices[deviceId] = { ecdh: keys.ecdh, ecdsa: keys.ecdsa };
    saveView(v);
  }

  async function known(deviceId) {
    const account = core.account() || {};
    if (deviceId === account.deviceId) return publicKeys(await pairs());
    return view().devices[deviceId] || null;
  }

  function markRevoked(ids) {
    const v = view();
    for (const id of ids) {
      delete v.devices[id];
      if (!v.revoked.includes(id)) v.revoked.push(id);
    }
    saveView(v);
  }

  async function keep(epoch, keys) {
    const ring = await spaceKeyring(core);
    await core.secretSet(SPACE_KEYS, JSON.stringify({ current: epoch, keys: { ...ring.keys, ...keys } }));
    dispatch('velune:space-key', { epoch });
  }

  // Asks the relay for the bundle left for this device. Answers true when a newer key was taken,
  // false when the relay knows no newer epoch; throws KEY_NOT_RECEIVED or BUNDLE_REFUSED otherwise,
  // keeping every key as it was.
  async function takeBundle() {
    const account = core.account() || {};
    const ring = await spaceKeyring(core);
    const answer = await api('/v1/keys');
    if (!(Number(answer.keyEpoch) > ring.current)) return false;
    if (typeof answer.bundle !== 'string' || !(Number(answer.bundleEpoch) > ring.current)) throw new Error(KEY_NOT_RECEIVED);
    const mine = await pairs();
    const signers = {};
    for (const id of [account.deviceId, ...Object.keys(view().devices)]) signers[id] = await known(id);
    const opened = await openBundle(answer.bundle, {
      veluneId: account.veluneId,
      me: account.deviceId,
      pairs: mine,
      heldEpoch: ring.current,
      known: (id) => signers[id] || null,
      revoked: new Set(view().revoked),
    });
    await keep(opened.epoch, opened.keys);
    markRevoked(opened.revoked);
    return true;
  }

  /*
   * Revokes `ids` and moves the space to its next key in one relay call: the new key is wrapped to
   * every remaining device whose keys this one knows (itself included, so it can take it back from
   * the relay), signed with this device's key. `devices` is the relay's device list. Answers the
   * remaining devices left without a bundle (their keys were never seen here).
   */
  async function rotate(ids, devices) {
    const account = core.account() || {};
    const ring = await spaceKeyring(core);
    const epoch = ring.current + 1;
    const keys = { ...ring.keys, [String(epoch)]: b64urlEncode(randomBytes(32)) };
    const mine = await pairs();
    const gone = new Set(ids);
    const bundles = [];
    const missing = [];
    for (const device of devices) {
      if (device.revoked || device.pending || gone.has(device.deviceId)) continue;
      const recipient = await known(device.deviceId);
      if (!recipient) {
        missing.push(device);
        continue;
      }
      const bundle = await makeBundle({
        veluneId: account.veluneId,
        epoch,
        from: account.deviceId,
        signer: mine,
        to: device.deviceId,
        recipient,
        keys,
        revoked: ids,
      });
      bundles.push({ deviceId: device.deviceId, bundle });
    }
    const [deviceId, ...alsoRevoke] = ids;
    await api('/v1/keys/rotate', { method: 'POST', body: { deviceId, alsoRevoke, keyEpoch: epoch, bundles } });
    await keep(epoch, keys);
    markRevoked(ids);
    return { epoch, missing };
  }

  return { pairs, published, learn, known, takeBundle, rotate, view };
}
