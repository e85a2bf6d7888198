// Keeps the local history as the record is written: each written text is queued as it is, and
// compared with the one before it later, off the save's path. Best effort: a refused or full
// database never stops a save; the couple is told once.
import { captureChanges, indexRecord, itemKey, passedOverVersion, recentlyDeleted, simultaneous, slimIndex } from './rules.js';

export const HISTORY_FAILED = "L'historique n'a pas pu être gardé sur cet appareil.";
// A write in this many prunes the bounds, and the first one of a page's life.
const PRUNE_EVERY = 40;

// `deps`: { store, initialRecord() (the record as loaded at start, asked once, on the first write), now() (ms), deviceId(),
//           profile(), schedule(fn), onConflicts(list), onFailure(message), onChange() }.
export function createHistoryKeeper(deps) {
  const queue = [];
  let pendingCause = null;
  let base = null;
  let origins = null;
  let running = false;
  let writes = 0;
  let failed = false;
  let idle = Promise.resolve();
  let settle = () => {};

  // The next write's cause when it is not a plain edit or a partner's merge; `merge` carries the
  // partner's device and its last merge time.
  function noteCause(cause, merge = null) {
    pendingCause = { cause, merge };
  }

  function written(text, source) {
    const noted = pendingCause;
    pendingCause = null;
    const cause = noted ? noted.cause : source === 'sync' ? 'partner' : 'edit';
    queue.push({ text, cause, merge: noted && noted.merge, at: deps.now(), profile: deps.profile() });
    if (!running) {
      running = true;
      idle = new Promise((resolve) => {
        settle = resolve;
      });
      deps.schedule(drain);
    }
  }

  function fail(error) {
    console.warn('Historique local non gardé', error);
    if (failed) return;
    failed = true;
    deps.onFailure(HISTORY_FAILED);
  }

  async function step(entry) {
    if (!base) base = slimIndex(indexRecord(deps.initialRecord()));
    if (!origins) origins = await deps.store.origins().catch(() => new Map());
    const record = JSON.parse(entry.text);
    const after = indexRecord(record);
    const thisDevice = deps.deviceId();
    const device = entry.merge ? entry.merge.device || '' : thisDevice;
    const changes = captureChanges(base, after, { ...entry, device, origins, tombstones: record.deletedItems });
    base = slimIndex(after);
    for (const [key, from] of changes.origins) origins.set(key, from);
    // The partner's versions that lost to ours although made at the same time: this side keeps
    // them too, and is told as well.
    const passedOver = (entry.merge && Array.isArray(entry.merge.passedOver) ? entry.merge.passedOver : [])
      .filter((p) => after.has(itemKey(p.kind, p.item.id)))
      .map((p) => passedOverVersion(p, { at: entry.at, device }));
    changes.versions.push(...passedOver);
    if (!changes.versions.length && !changes.deletions.length && !changes.origins.length) return;
    await deps.store.write(changes);
    const context = { thisDevice, profile: entry.profile, partnerLastMergeAt: entry.merge && entry.merge.lastMergeAt };
    const conflicts = changes.versions.filter((v) => simultaneous(v, context)).map((v) => ({ ...v, replacement: after.get(v.key).item }));
    for (const v of passedOver) conflicts.push({ ...v, replacement: after.get(v.key).item, oursKept: true });
    if (conflicts.length) deps.onConflicts(conflicts);
    writes += 1;
    if (writes % PRUNE_EVERY === 1) await deps.store.prune(deps.now());
    deps.onChange();
  }

  async function drain() {
    while (queue.length) {
      const entry = queue.shift();
      try {
        await step(entry);
      } catch (error) {
        fail(error);
      }
    }
    running = false;
    settle();
  }

  async function versionsOf(kind, id) {
    try {
      return await deps.store.versionsOf(itemKey(kind, id));
    } catch (error) {
      fail(error);
      return [];
    }
  }

  // `present`: the keys of the items the record holds now.
  async function recent(present) {
    try {
      return recentlyDeleted(await deps.store.deleted(), present, deps.now());
    } catch (error) {
      fail(error);
      return [];
    }
  }

  return { noteCause, written, versionsOf, recent, whenIdle: () => idle };
}
