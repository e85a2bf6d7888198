// Identity of this device in the space: a new space's owner, or a device joined by invitation.
import { b64urlEncode, randomBytes, sha256Bytes } from './encoding.js';
import { PROFILE_CHOSEN_KEY } from './settings.js';

// What the sync layer learnt of the devices' public keys, and a space's keys before any rotation
// (lib/sync/epochs.js, lib/sync/secrets.js).
const KEY_VIEW = 'velune-key-view-v42';
const FIRST_EPOCH_ONLY = '{"current":0,"keys":{}}';

export async function veluneIdFrom(masterKeyBytes) {
  const digest = await sha256Bytes(masterKeyBytes);
  return `VL-${b64urlEncode(digest.subarray(0, 9)).toUpperCase()}`;
}

const filled = (value) => value != null && value !== '';

// `accounts` from createAccountStore, `secrets` from createSecretStore, `storage` local storage.
export function createIdentity(accounts, secrets, storage, now = () => new Date()) {
  // A new identity starts at its space's keys alone (`spaceKeys`: the keys of the epochs after the
  // first, or none): nothing of a space this device was in before, and pairs of its own made afresh
  // at its first run.
  async function startEpochs(spaceKeys) {
    await secrets.secretSet('spaceKeys', filled(spaceKeys) ? spaceKeys : FIRST_EPOCH_ONLY);
    try {
      await secrets.secretRemove('deviceKeys');
    } catch (error) {
      // A back end that cannot remove what it never held: nothing to forget.
      console.warn('Coffre Velune', error);
    }
    storage.removeItem(KEY_VIEW);
  }

  async function createOwner() {
    if (!secrets.isUnlocked()) throw new Error("Ouvre d'abord le Velune.");
    const existing = accounts.account();
    if (existing) return existing;
    const masterKey = randomBytes(32);
    const token = randomBytes(32);
    const veluneId = await veluneIdFrom(masterKey);
    await secrets.secretSet('masterKey', b64urlEncode(masterKey));
    await secrets.secretSet('deviceToken', b64urlEncode(token));
    await startEpochs('');
    const record = accounts.saveAccount({
      version: 1,
      veluneId,
      memberId: 'tavrin',
      role: 'owner',
      deviceId: accounts.deviceId(),
      deviceLabel: accounts.defaultDeviceLabel(),
      relayUrl: '',
      initializedAt: now().toISOString(),
      lastSyncAt: '',
      syncCursor: 0,
    });
    storage.setItem(PROFILE_CHOSEN_KEY, 'tavrin');
    return record;
  }

  async function acceptJoinedIdentity(payload) {
    const p = payload || {};
    if (!filled(p.masterKey) || !filled(p.deviceToken) || !filled(p.veluneId) || !filled(p.memberId)) {
      throw new Error('Invitation incomplète.');
    }
    await secrets.secretSet('masterKey', p.masterKey);
    await secrets.secretSet('deviceToken', p.deviceToken);
    await startEpochs(p.spaceKeys);
    const record = accounts.saveAccount({
      version: 1,
      veluneId: p.veluneId,
      memberId: p.memberId,
      role: filled(p.role) ? p.role : 'member',
      deviceId: filled(p.deviceId) ? p.deviceId : accounts.deviceId(),
      deviceLabel: filled(p.deviceLabel) ? p.deviceLabel : accounts.defaultDeviceLabel(),
      relayUrl: filled(p.relayUrl) ? p.relayUrl : '',
      initializedAt: now().toISOString(),
      lastSyncAt: '',
      syncCursor: 0,
    });
    storage.setItem(PROFILE_CHOSEN_KEY, p.memberId === 'quenda' ? 'quenda' : 'tavrin');
    return record;
  }

  return { createOwner, acceptJoinedIdentity };
}
