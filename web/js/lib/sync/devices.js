// The space's device list at the relay, and revoking a device (owner only, never the one in use).
import { normalizeRelay } from './relay.js';

export const LABEL_MAX = 60;

// `deps`: { core: { account(), patchAccount(partial) }, engine: { api } }.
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
    return engine.api('/v1/devices/revoke', { method: 'POST', body: { deviceId, alsoRevoke: others } });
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
