// The space's device list at the relay, and revoking a device (owner only, never the one in use).
import { normalizeRelay } from './relay.js';

// `deps`: { core: { account() }, engine: { api } }.
export function createDevices({ core, engine }) {
  async function listDevices() {
    const account = core.account();
    if (!account || !normalizeRelay(account.relayUrl)) return [];
    const answer = await engine.api('/v1/devices');
    return Array.isArray(answer.devices) ? answer.devices : [];
  }

  async function revokeDevice(deviceId) {
    const account = core.account() || {};
    if (account.role !== 'owner') throw new Error('Seul Tavrin propriétaire peut révoquer un appareil.');
    if (deviceId === account.deviceId) throw new Error("Impossible de révoquer l'appareil actuellement utilisé.");
    return engine.api('/v1/devices/revoke', { method: 'POST', body: { deviceId } });
  }

  return { listDevices, revokeDevice };
}
