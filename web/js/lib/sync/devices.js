// The space's device list at the relay, and revoking a device (owner only, never the one in use).
import { normalizeRelay } from './relay.js';

export const LABEL_MAX = 60;
const KEYS_NOT_SHARED = "Cet appareil n'a pas encore pu envoyer sa clé publique au relais. Synchronise-le, puis révoque de nouveau.";

// `deps`: { core: { account(), patchAccount(partial) }, engine: { api, epochs, markDirty, syncNow, whenIdle } }.
export function createDevices({ core, engine }) {
  async function listDevices() {
    const account = core.account();
    if (!account || !normalizeRelay(account.relayUrl)) return [];
    const answer = await engine.api('/v1/devices');
    return Array.isArray(answer.devices) ? answer.devices : [];
  }

  // `alsoRevoke`: the devices it brought in that go with it, in the same relay transaction.
  async function revokeDevice(deviceId, alsoRevoke = []) {
    const account = core.account() || {};
    if (account.role !== 'owner') throw new Error('Seul Tavrin propriétaire peut révoquer un appareil.');
    const others = Array.isArray(alsoRevoke) ? alsoRevoke.filter((id) => id !== deviceId) : [];
    if (deviceId === account.deviceId || others.includes(account.deviceId)) {
      throw new Error("Impossible de révoquer l'appareil actuellement utilisé.");
    }
    const devices = await engine.api('/v1/devices');
    const rows = Array.isArray(devices.devices) ? devices.devices : [];
    const ids = [deviceId, ...others];
    const targets = rows.filter((row) => ids.includes(row.deviceId));
    // An invitation never claimed took no key away: cancelling it needs no new one.
    if (targets.length === ids.length && targets.every((row) => row.pending)) {
      return engine.api('/v1/devices/revoke', { method: 'POST', body: { deviceId, alsoRevoke: others } });
    }
    // This device's own keys must be with the others before it signs their new key.
    if (!account.keysPublishedAt) {
      await engine.whenIdle();
      await engine.syncNow({ forcePush: true });
      if (!(core.account() || {}).keysPublishedAt) throw new Error(KEYS_NOT_SHARED);
    }
    // Invitations still waiting carry the old key: they go with the revocation.
    const waiting = rows.filter((row) => row.pending && !ids.includes(row.deviceId)).map((row) => row.deviceId);
    const rotation = await engine.epochs.rotate([...ids, ...waiting], rows);
    engine.markDirty();
    engine.whenIdle().then(() => engine.syncNow({ forcePush: true }));
    return { ok: true, keyEpoch: rotation.epoch, withoutKey: rotation.missing.map((row) => row.deviceId), cancelled: waiting };
  }

  async function renameDevice(deviceId, label) {
    const deviceLabel = (label == null ? '' : String(label)).trim().slice(0, LABEL_MAX);
    if (!deviceLabel) throw new Error("Donne un nom à l'appareil.");
    const answer = await engine.api('/v1/devices/label', { method: 'POST', body: { deviceId, deviceLabel } });
    const account = core.account();
    if (account && account.deviceId === deviceId) core.patchAccount({ deviceLabel });
    return answer;
  }

  return { listDevices, revokeDevice, renameDevice };
}
