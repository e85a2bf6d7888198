// The snapshot sync engine: push this device's whole encrypted content, pull and merge the other
// devices' snapshots, one run at a time, with a status after each step.
import { decoder, encoder } from '../core/encoding.js';
import { decryptBytes, encryptBytes, snapshotContext } from './envelope.js';
import { createApi } from './relay.js';
import { deviceToken as readDeviceToken, masterKeyBytes as readMasterKey } from './secrets.js';
import { MESSAGES, createStatus, errorMessage, okMessage } from './status.js';

export const DIRTY_KEY = 'velune-sync-dirty-v74';

const sourceName = (memberId) => (memberId === 'quenda' ? 'Quenda' : 'Tavrin');

/*
 * `deps`:
 *   core       { account(), patchAccount(partial), secretGet(key), isUnlocked() }
 *   bridge()   the app sync bridge of the moment (it may appear after this script)
 *   fetch, storage, dispatch(name, detail), online(), now(), log (console)
 *   onChangeDuringRun()  called when a run ends while a local change made during it still waits
 */
export function createSyncEngine(deps) {
  const { core, storage, log } = deps;
  const { status, lastStatus } = createStatus(deps);
  let running = false;
  // Counts local changes in this page life, so a push clears the dirty flag only when nothing
  // changed after its snapshot was taken.
  let changes = 0;

  const masterKeyBytes = () => readMasterKey(core);
  const deviceToken = () => readDeviceToken(core);

  const api = createApi({ fetch: deps.fetch, account: () => core.account(), deviceToken });

  const isDirty = () => storage.getItem(DIRTY_KEY) === '1';
  function markDirty() {
    changes += 1;
    storage.setItem(DIRTY_KEY, '1');
  }

  async function pushSnapshot() {
    const bridge = deps.bridge();
    if (!bridge || typeof bridge.exportSnapshot !== 'function') throw new Error('Moteur du Velune indisponible.');
    const taken = changes;
    const account = core.account() || {};
    const plain = encoder.encode(JSON.stringify(bridge.exportSnapshot()));
    const envelope = await encryptBytes(await masterKeyBytes(), plain, snapshotContext(account.veluneId));
    await api('/v1/sync/push', {
      method: 'POST',
      body: { veluneId: account.veluneId, deviceId: account.deviceId, memberId: account.memberId, envelope },
    });
    if (changes === taken) storage.removeItem(DIRTY_KEY);
  }

  async function pullSnapshots() {
    const account = core.account() || {};
    const cursor = Number(account.syncCursor) || 0;
    const answer = await api(`/v1/sync/pull?since=${encodeURIComponent(cursor)}`);
    const rows = Array.isArray(answer.snapshots) ? answer.snapshots : [];
    let latest = cursor;
    let merged = 0;
    let key = null;
    for (const row of rows) {
      try {
        latest = Math.max(latest, Number(row.seq) || 0);
        if (row.deviceId === account.deviceId) continue;
        key = key || (await masterKeyBytes());
        const plain = await decryptBytes(key, row.envelope, snapshotContext(account.veluneId));
        const snapshot = JSON.parse(decoder.decode(plain));
        const result = deps.bridge().applySnapshot(snapshot, sourceName(row.memberId));
        if (result && result.ok === true) merged += 1;
      } catch (error) {
        log.error('Snapshot distant illisible', error);
      }
    }
    if (latest !== cursor) core.patchAccount({ syncCursor: latest });
    return { merged, latest };
  }

  async function syncNow({ forcePush = false } = {}) {
    if (running) return lastStatus();
    const account = core.account();
    if (!account || !account.relayUrl) return status('local', MESSAGES.local);
    if (!core.isUnlocked()) return status('locked', MESSAGES.locked);
    if (!deps.online()) return status('offline', MESSAGES.offline);
    running = true;
    const changesAtStart = changes;
    try {
      status('syncing', MESSAGES.syncing);
      if (forcePush || isDirty()) await pushSnapshot();
      const { merged } = await pullSnapshots();
      core.patchAccount({ lastSyncAt: deps.now().toISOString() });
      return status('ok', okMessage(merged));
    } catch (error) {
      log.warn('Synchronisation Velune', error);
      return status('error', errorMessage(error));
    } finally {
      running = false;
      if (changes !== changesAtStart && isDirty() && deps.onChangeDuringRun) deps.onChangeDuringRun();
    }
  }

  return {
    status,
    lastStatus,
    syncNow,
    api,
    markDirty,
    isRunning: () => running,
    masterKeyBytes,
    deviceToken,
    pushSnapshot,
    pullSnapshots,
  };
}
