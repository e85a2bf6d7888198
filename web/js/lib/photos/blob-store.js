// The local database of encrypted variants: IndexedDB "velune-media-v75", store "encrypted-blobs",
// records {key: "<photo id>:<variant>", bytes, type, updatedAt}. The bytes go in as an ArrayBuffer:
// WebKit refuses Blobs in a store it keeps in memory (Safari's private browsing), and records
// written earlier as {key, blob, updatedAt} are still read. The operations of one burst (a screen of
// thumbnails) share one connection, closed as soon as the burst is over: none stays open between.
import { openDB } from 'idb';

export const DB_NAME = 'velune-media-v75';
export const DB_VERSION = 1;
export const STORE = 'encrypted-blobs';
export const DB_UNAVAILABLE = 'Base photo indisponible.';

export const recordKey = (photoId, variant) => `${photoId}:${variant}`;

// How long an idle connection waits for the next operation of its burst.
export const LINGER_MS = 40;

// `deps`: { indexedDB (the factory, or missing), now() }.
export function createBlobStore(deps) {
  let shared = null; // the burst's connection, as a promise
  let users = 0;
  let closing = null;

  async function open() {
    if (!deps.indexedDB) throw new Error(DB_UNAVAILABLE);
    try {
      return await openDB(DB_NAME, DB_VERSION, {
        upgrade(db) {
          if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: 'key' });
        },
        // Another tab upgrading or deleting the database is never held up by this one.
        blocking: () => drop(),
        terminated: () => drop(),
      });
    } catch (error) {
      throw new Error((error && error.message) || DB_UNAVAILABLE, { cause: error });
    }
  }

  function drop() {
    const was = shared;
    shared = null;
    if (was) was.then((db) => db.close()).catch(() => {});
  }

  async function withDb(work) {
    if (closing) clearTimeout(closing);
    closing = null;
    if (!shared) {
      shared = open();
      shared.catch(() => {
        shared = null;
      });
    }
    const mine = shared;
    users += 1;
    try {
      return await work(await mine);
    } finally {
      users -= 1;
      if (!users && shared === mine)
        closing = setTimeout(() => {
          closing = null;
          if (!users && shared === mine) drop();
        }, LINGER_MS);
    }
  }

  return {
    async put(photoId, variant, blob) {
      // Read before the transaction opens: IndexedDB ends a transaction that waits on anything else.
      const bytes = await blob.arrayBuffer();
      return withDb((db) => db.put(STORE, { key: recordKey(photoId, variant), bytes, type: blob.type, updatedAt: deps.now() }));
    },
    async get(photoId, variant) {
      const record = await withDb((db) => db.get(STORE, recordKey(photoId, variant)));
      if (record && record.bytes) return new Blob([record.bytes], { type: record.type || '' });
      return record && record.blob ? record.blob : null;
    },
    // Walks the whole store: keys are "<id>:<variant>" and ids may hold any character.
    removePhoto: (photoId) =>
      withDb(async (db) => {
        const tx = db.transaction(STORE, 'readwrite');
        const prefix = `${photoId}:`;
        for (let cursor = await tx.store.openCursor(); cursor; cursor = await cursor.continue()) {
          if (String(cursor.key).startsWith(prefix)) await cursor.delete();
        }
        await tx.done;
      }),
    keys: () => withDb((db) => db.getAllKeys(STORE)),
    isOpen: () => Boolean(shared),
  };
}
