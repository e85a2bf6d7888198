// The local database of encrypted variants: IndexedDB "velune-media-v75", store "encrypted-blobs",
// records {key: "<photo id>:<variant>", blob, updatedAt}. Every operation opens the database, runs
// one transaction and closes it again, so no connection outlives it.
import { openDB } from 'idb';

export const DB_NAME = 'velune-media-v75';
export const DB_VERSION = 1;
export const STORE = 'encrypted-blobs';
export const DB_UNAVAILABLE = 'Base photo indisponible.';

export const recordKey = (photoId, variant) => `${photoId}:${variant}`;

// `deps`: { indexedDB (the factory, or missing), now() }.
export function createBlobStore(deps) {
  async function open() {
    if (!deps.indexedDB) throw new Error(DB_UNAVAILABLE);
    try {
      return await openDB(DB_NAME, DB_VERSION, {
        upgrade(db) {
          if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: 'key' });
        },
      });
    } catch (error) {
      throw new Error((error && error.message) || DB_UNAVAILABLE, { cause: error });
    }
  }

  async function withDb(work) {
    const db = await open();
    try {
      return await work(db);
    } finally {
      db.close();
    }
  }

  return {
    put: (photoId, variant, blob) => withDb((db) => db.put(STORE, { key: recordKey(photoId, variant), blob, updatedAt: deps.now() })),
    async get(photoId, variant) {
      const record = await withDb((db) => db.get(STORE, recordKey(photoId, variant)));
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
  };
}
