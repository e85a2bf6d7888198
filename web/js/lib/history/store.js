// The local history's database: IndexedDB "velune-history-v80", beside the photo store. Stores:
// "versions" (replaced versions, key path "id", index "key"), "deleted" (the last deletion of
// each item, key path "key") and "origins" (which device made each item's current version).
// Every operation opens the database, runs its transactions and closes it again.
import { openDB } from 'idb';
import { HISTORY_LIMITS, pruneDeleted, pruneVersions } from './rules.js';

export const HISTORY_DB = 'velune-history-v80';
const VERSIONS = 'versions';
const DELETED = 'deleted';
const ORIGINS = 'origins';

// `deps`: { indexedDB (the factory, or missing) }.
export function createHistoryStore(deps) {
  async function withDb(work) {
    if (!deps.indexedDB) throw new Error('Historique indisponible.');
    const db = await openDB(HISTORY_DB, 1, {
      upgrade(base) {
        base.createObjectStore(VERSIONS, { keyPath: 'id', autoIncrement: true }).createIndex('key', 'key');
        base.createObjectStore(DELETED, { keyPath: 'key' });
        base.createObjectStore(ORIGINS, { keyPath: 'key' });
      },
    });
    try {
      return await work(db);
    } finally {
      db.close();
    }
  }

  // One transaction: a change is kept whole or not at all.
  const write = ({ versions, deletions, origins }) =>
    withDb(async (db) => {
      const tx = db.transaction([VERSIONS, DELETED, ORIGINS], 'readwrite');
      for (const version of versions) tx.objectStore(VERSIONS).add(version);
      for (const deletion of deletions) tx.objectStore(DELETED).put(deletion);
      for (const [key, device] of origins) tx.objectStore(ORIGINS).put({ key, device });
      await tx.done;
    });

  async function versionsOf(key) {
    const list = await withDb((db) => db.getAllFromIndex(VERSIONS, 'key', key));
    return list.sort((a, b) => b.at - a.at || b.id - a.id);
  }

  const deleted = () => withDb((db) => db.getAll(DELETED));

  async function origins() {
    const rows = await withDb((db) => db.getAll(ORIGINS));
    return new Map(rows.map((row) => [row.key, row.device]));
  }

  // Walks the sizes only: item texts stay on disk while the bounds are worked out.
  const prune = (now, limits = HISTORY_LIMITS) =>
    withDb(async (db) => {
      const gone = await db.getAll(DELETED);
      const oldDeleted = new Set(pruneDeleted(gone, now, limits));
      const keptSize = gone.filter((e) => !oldDeleted.has(e.key)).reduce((sum, e) => sum + (e.size || 0), 0);
      const entries = [];
      const read = db.transaction(VERSIONS);
      for (let cursor = await read.store.openCursor(); cursor; cursor = await cursor.continue()) {
        const { id, key, at, size } = cursor.value;
        entries.push({ id, key, at, size });
      }
      const drop = pruneVersions(entries, now, limits, keptSize);
      const tx = db.transaction([VERSIONS, DELETED], 'readwrite');
      for (const id of drop) tx.objectStore(VERSIONS).delete(id);
      for (const key of oldDeleted) tx.objectStore(DELETED).delete(key);
      await tx.done;
      return { versions: drop.length, deleted: oldDeleted.size };
    });

  return { write, versionsOf, deleted, origins, prune };
}
