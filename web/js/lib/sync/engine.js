// The snapshot sync engine: push this device's whole encrypted content, pull and merge the other
// devices' snapshots, one run at a time, with a status after each step.
import { decoder, encoder } from '../core/encoding.js';
import { decryptBytes, encryptBytes, snapshotContext } from './envelope.js';
import { KEY_NOT_RECEIVED, createEpochs } from './epochs.js';
import { createApi, isRevokedRefusal } from './relay.js';
import { deviceToken as readDeviceToken, masterKeyBytes as readMasterKey, spaceKeyring } from './secrets.js';
import { MESSAGES, createStatus, errorMessage, okMessage } from './status.js';

export const DIRTY_KEY = 'velune-sync-dirty-v74';
// When the relay was first asked without answering since: kept while it stays silent.
export const SILENT_KEY = 'velune-sync-silent-v38';
export const SILENCE_EVENT = 'velune:relay-silence';

const BRIDGE_MISSING = 'Moteur du Velune indisponible.';
export const SAVE_FAILED = "Les changements reçus n'ont pas pu être enregistrés sur cet appareil.";
const UNREADABLE_ROW = "Ce snapshot n'est pas un contenu du Velune.";

const sourceName = (memberId) => (memberId === 'quenda' ? 'Quenda' : 'Tavrin');

/*
 * `deps`:
 *   core       { account(), patchAccount(partial), secretGet(key), isUnlocked() }
 *   bridge()   the app sync bridge of the moment (it may appear after this script)
 *   fetch, storage, dispatch(name, detail), online(), now(), log (console)
 *   onChangeDuringRun()  called when a run ends while a local change made during it still waits
 *   limitMs    optional: the time limit of one relay request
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

  // A silence starts with the first request left unanswered and ends with any answer; the header
  // mark reads it to tell a relay that stays out of reach.
  function heard(answered) {
    const since = storage.getItem(SILENT_KEY);
    if (answered === !since) return;
    if (answered) storage.removeItem(SILENT_KEY);
    else storage.setItem(SILENT_KEY, deps.now().toISOString());
    deps.dispatch(SILENCE_EVENT, { since: answered ? null : storage.getItem(SILENT_KEY) });
  }

  const api = createApi({ fetch: deps.fetch, account: () => core.account(), deviceToken, heard, limitMs: deps.limitMs });
  const epochs = createEpochs({ core, storage, api, dispatch: deps.dispatch });

  const isDirty = () => storage.getItem(DIRTY_KEY) === '1';
  function markDirty() {
    changes += 1;
    storage.setItem(DIRTY_KEY, '1');
  }

  // Sealed under the space's current key, with this device's public keys inside.
  async function sealSnapshot(bridge, account) {
    const ring = await spaceKeyring(core);
    const snapshot = { ...bridge.exportSnapshot(), deviceKeys: await epochs.published() };
    const plain = encoder.encode(JSON.stringify(snapshot));
    const envelope = await encryptBytes(ring.keyFor(ring.current), plain, snapshotContext(account.veluneId, ring.current));
    return { envelope, keyEpoch: ring.current };
  }

  async function pushSnapshot() {
    const bridge = deps.bridge();
    if (!bridge || typeof bridge.exportSnapshot !== 'function') throw new Error(BRIDGE_MISSING);
    const taken = changes;
    const account = core.account() || {};
    const send = async () => {
      const { envelope, keyEpoch } = await sealSnapshot(bridge, account);
      await api('/v1/sync/push', {
        method: 'POST',
        body: { veluneId: account.veluneId, deviceId: account.deviceId, memberId: account.memberId, envelope, keyEpoch },
      });
    };
    try {
      await send();
    } catch (error) {
      // The space moved to a newer key: take it, then seal again under it.
      if (!error || error.status !== 409 || !(await epochs.takeBundle())) throw error;
      await send();
    }
    if (!account.keysPublishedAt) core.patchAccount({ keysPublishedAt: deps.now().toISOString() });
    if (changes === taken) storage.removeItem(DIRTY_KEY);
  }

  // The key a pulled row was sealed under: a newer epoch than this device holds sends it for its
  // bundle once per run; still missing, the run stops before the cursor passes the row.
  async function keyForRow(state, epoch) {
    if (epoch <= state.ring.current || state.ring.keys[String(epoch)]) return state.ring.keyFor(epoch);
    if (!state.asked) {
      state.asked = true;
      if (await epochs.takeBundle()) {
        state.ring = await spaceKeyring(core);
        state.newKey = true;
      }
    }
    if (epoch > state.ring.current && !state.ring.keys[String(epoch)]) throw new Error(KEY_NOT_RECEIVED);
    return state.ring.keyFor(epoch);
  }

  // Reads one pulled row: null when the row itself cannot be opened (another space, altered,
  // not an object); such a row is skipped for good.
  async function openRow(key, row, veluneId, epoch) {
    try {
      const plain = await decryptBytes(key, row.envelope, snapshotContext(veluneId, epoch));
      const snapshot = JSON.parse(decoder.decode(plain));
      if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) throw new Error(UNREADABLE_ROW);
      return snapshot;
    } catch (error) {
      log.error('Snapshot distant illisible', error);
      return null;
    }
  }

  // Pulls page after page while the relay says more follow. The key and the bridge come first: a
  // failure of this device (no key, no bridge, a refused save) stops the run before the cursor
  // passes the page, so no partner change is skipped because of it.
  async function pullSnapshots() {
    const account = core.account() || {};
    const bridge = deps.bridge();
    if (!bridge || typeof bridge.applySnapshot !== 'function') throw new Error(BRIDGE_MISSING);
    const keys = { ring: await spaceKeyring(core), asked: false, newKey: false };
    const start = Number(account.syncCursor) || 0;
    let cursor = start;
    let merged = 0;
    for (;;) {
      const answer = await api(`/v1/sync/pull?since=${encodeURIComponent(cursor)}`);
      const rows = Array.isArray(answer.snapshots) ? answer.snapshots : [];
      let latest = cursor;
      for (const row of rows) {
        const seq = Number(row && row.seq) || 0;
        if (row && row.deviceId === account.deviceId) {
          latest = Math.max(latest, seq);
          continue;
        }
        const epoch = Number(row && row.keyEpoch) || 0;
        const snapshot = await openRow(await keyForRow(keys, epoch), row || {}, account.veluneId, epoch);
        if (snapshot) {
          const published = snapshot.deviceKeys;
          delete snapshot.deviceKeys;
          // Keys are learnt only from what is sealed under the current key: an older key is one a
          // revoked device may hold.
          if (epoch === keys.ring.current) epochs.learn(row.deviceId, published);
          const result = bridge.applySnapshot(snapshot, sourceName(row.memberId));
          if (result && result.stored === false) throw new Error(SAVE_FAILED);
          if (result && result.ok === true) merged += 1;
        }
        latest = Math.max(latest, seq);
      }
      if (latest !== cursor) core.patchAccount({ syncCursor: latest });
      // A page that moved nothing cannot be followed without asking for the same page again.
      if (answer.more !== true || latest === cursor) return { merged, latest, newKey: keys.newKey };
      cursor = latest;
    }
  }

  // A device that joined by invitation names itself at the relay once; until that is heard it
  // tries again at each run, without holding the run back.
  async function sendOwnLabel() {
    const account = core.account() || {};
    if (!account.labelPending) return;
    try {
      await api('/v1/devices/label', { method: 'POST', body: { deviceId: account.deviceId, deviceLabel: account.deviceLabel } });
      core.patchAccount({ labelPending: false });
    } catch (error) {
      if (isRevokedRefusal(error)) throw error;
      log.warn('Nom de cet appareil non transmis', error);
    }
  }

  // The run under way, for callers that must follow it rather than be dropped.
  let current = Promise.resolve();
  const whenIdle = () =>
    current.then(
      () => undefined,
      () => undefined,
    );

  function syncNow(options) {
    if (running) return Promise.resolve(lastStatus());
    current = run(options);
    return current;
  }

  async function run({ forcePush = false } = {}) {
    const account = core.account();
    if (!account || !account.relayUrl) return status('local', MESSAGES.local);
    // Told once by the relay: asking again would only be refused again.
    if (account.revokedAt) return status('revoked', MESSAGES.revoked);
    if (!core.isUnlocked()) return status('locked', MESSAGES.locked);
    if (!deps.online()) return status('offline', MESSAGES.offline);
    running = true;
    const changesAtStart = changes;
    try {
      status('syncing', MESSAGES.syncing);
      await sendOwnLabel();
      const unpublished = !(core.account() || {}).keysPublishedAt;
      if (forcePush || unpublished || isDirty()) await pushSnapshot();
      const { merged, newKey } = await pullSnapshots();
      // A key taken during the pull: this device's snapshot is sealed again under it at once.
      if (newKey) {
        markDirty();
        await pushSnapshot();
      }
      core.patchAccount({ lastSyncAt: deps.now().toISOString() });
      return status('ok', okMessage(merged));
    } catch (error) {
      log.warn('Synchronisation Velune', error);
      if (isRevokedRefusal(error)) {
        core.patchAccount({ revokedAt: deps.now().toISOString() });
        return status('revoked', MESSAGES.revoked);
      }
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
    whenIdle,
    api,
    markDirty,
    isRunning: () => running,
    masterKeyBytes,
    deviceToken,
    pushSnapshot,
    pullSnapshots,
    epochs,
  };
}
