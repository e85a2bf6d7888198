// The photo store: import into encrypted variants, showing a variant through a cached object URL,
// the upload and delete queue with its flush, deletion and orphans. DOM-free: the preparer, the
// database, the relay client and the page's callbacks come in through `deps`.
import { masterKeyBytes, spaceKeyring } from '../sync/secrets.js';
import { BLOB_TYPE, epochOf, mediaContext, openVariant, sealVariant, variantMime } from './layout.js';
import { createFlusher } from './queue.js';
import { MESSAGES, VARIANT_NAMES, addedText, captureTime, checkFile, expiredPhotoDeletions, preparingText } from './rules.js';

/*
 * `deps`:
 *   core        { account(), secretGet(name), isUnlocked() }
 *   bridge()    the app sync bridge (listPhotos, getPhoto, upsertPhoto, deletePhoto, activeProfile)
 *   media()     the media client (put, get, remove, isConfigured), or missing
 *   blobs       from createBlobStore
 *   sealer      from createWorkerSealer, or missing
 *   preparer    { processFile(file) }
 *   queue       from createQueue
 *   urls        { create(blob), revoke(url) }
 *   online(), now(), newId(), log (console)
 *   status(text, tone)           the imports' status lines
 *   progress(text)               the uploads' own line
 *   onPhotoAdded(id)             one photo of an import is stored and published
 *   attach(id) → bool            joins the editor selection when it has room
 *   afterImport(), afterDelete(id)
 *   beforeImport()               optional: readies what the cards will need while the first photo is prepared
 *   nextTask()                   optional: resolves in a task of its own (a timer by default)
 * Nothing the couple waits for waits on the relay: imports and deletions end once this device
 * holds the change, and the queue is flushed behind them (`whenFlushed` answers that flush).
 */
export function createPhotoStore(deps) {
  const { core, blobs, queue, urls, log } = deps;
  const nextTask = deps.nextTask || (() => new Promise((resolve) => setTimeout(resolve, 0)));
  const cache = new Map(); // "<id>:<variant>" → object URL of the decrypted variant
  const pending = new Map(); // same keys → the decryption under way
  const dropped = new Set(); // same keys, given back while their decryption was under way

  const veluneId = () => {
    const account = core.account();
    return account && account.veluneId ? account.veluneId : 'local';
  };
  const context = (photoId, variant, epoch) => mediaContext(veluneId(), photoId, variant, epoch);
  const bytesOf = async (blob) => new Uint8Array(await blob.arrayBuffer());

  // New variants are sealed under the space's current key; each opens under the epoch it records.
  async function currentKey() {
    const ring = await spaceKeyring(core);
    return { epoch: ring.current, key: ring.keyFor(ring.current) };
  }

  async function encryptBlob(photoId, variant, blob, sealing) {
    const { epoch, key } = sealing || (await currentKey());
    const packed = await sealVariant(key, await bytesOf(blob), context(photoId, variant, epoch), epoch);
    return new Blob([packed], { type: BLOB_TYPE });
  }

  async function decryptBlob(photoId, variant, blob, mime) {
    const packed = await bytesOf(blob);
    const epoch = epochOf(packed);
    const key = epoch === 0 ? await masterKeyBytes(core) : (await spaceKeyring(core)).keyFor(epoch);
    const plain = await openVariant(key, packed, context(photoId, variant, epoch));
    return new Blob([plain], { type: mime || 'image/jpeg' });
  }

  // The stored variant, sealed again under the current key when it waits for its upload under an
  // older one: a photo taken before this device received a new key leaves it under the new key only.
  async function currentVariant(photoId, variant) {
    const blob = await blobs.get(photoId, variant);
    if (!blob) return blob;
    const packed = await bytesOf(blob);
    const epoch = epochOf(packed);
    const ring = await spaceKeyring(core);
    if (epoch >= ring.current) return blob;
    const plain = await openVariant(ring.keyFor(epoch), packed, context(photoId, variant, epoch));
    const sealed = await sealVariant(ring.keyFor(ring.current), plain, context(photoId, variant, ring.current), ring.current);
    const again = new Blob([sealed], { type: BLOB_TYPE });
    await blobs.put(photoId, variant, again);
    return again;
  }

  const media = () => {
    const client = deps.media();
    return client && typeof client.isConfigured === 'function' ? client : null;
  };
  const relayReady = () => Boolean(media() && media().isConfigured());

  const flusher = createFlusher({
    queue,
    // A device the relay has revoked sends nothing more: its photos stay here, like its changes.
    ready: () => core.isUnlocked() && relayReady() && deps.online() && !(core.account() || {}).revokedAt,
    readVariant: (id, variant) => currentVariant(id, variant),
    put: async (id, variant, blob) => media().put(id, variant, blob, epochOf(await bytesOf(blob))),
    remove: (id) => media().remove(id),
    progress: (text) => deps.progress(text),
    log,
  });
  let current = null; // the flush under way
  let again = false; // jobs were queued while it ran

  async function flushOnce() {
    try {
      return await flusher.flush();
    } catch (error) {
      // The queue itself could not be read or written; the next trigger tries again.
      log.warn('File photo', error);
      return { ran: false, done: 0, failed: 0 };
    }
  }

  // One flush at a time. A trigger that comes while one runs is answered with it, and the flush
  // goes round once more for what was queued meanwhile, unless the relay failed it.
  function flushPending() {
    if (current) {
      again = true;
      return current;
    }
    current = (async () => {
      let result;
      do {
        again = false;
        result = await flushOnce();
      } while (again && result.ran && !result.failed);
      return result;
    })().finally(() => {
      current = null;
    });
    return current;
  }

  // Both variants sealed, with their sizes and types: in the worker where the browser has one
  // that draws, else on the page. The id comes before the worker seals, after the page prepares.
  async function prepareSealed(file) {
    const sealer = deps.sealer;
    if (sealer && sealer.available()) {
      checkFile(file);
      const id = deps.newId();
      const { epoch, key } = await currentKey();
      const contexts = Object.fromEntries(VARIANT_NAMES.map((name) => [name, context(id, name, epoch)]));
      try {
        const done = await sealer.prepare(file, key, contexts, epoch);
        return { id, capturedAt: captureTime(file), display: done.display, thumb: done.thumb };
      } catch (error) {
        if (!error || !error.fallback) throw error;
      }
    }
    const prepared = await deps.preparer.processFile(file);
    const id = deps.newId();
    const sealing = await currentKey();
    const out = { id, capturedAt: prepared.capturedAt };
    for (const name of VARIANT_NAMES) {
      const plain = prepared[name];
      out[name] = {
        width: plain.width,
        height: plain.height,
        mime: plain.mime,
        size: plain.blob.size,
        blob: await encryptBlob(id, name, plain.blob, sealing),
      };
    }
    return out;
  }

  async function importOne(file) {
    const prepared = await prepareSealed(file);
    const { id } = prepared;
    for (const name of VARIANT_NAMES) await blobs.put(id, name, prepared[name].blob);
    const at = deps.now();
    const profile = activeProfile();
    const record = {
      id,
      caption: '',
      createdAt: at,
      updatedAt: at,
      createdBy: profile,
      updatedBy: profile,
      capturedAt: prepared.capturedAt,
      width: prepared.display.width,
      height: prepared.display.height,
      mime: prepared.display.mime,
      thumbMime: prepared.thumb.mime,
      displayBytes: prepared.display.size,
      thumbBytes: prepared.thumb.size,
      exifStripped: true,
    };
    const bridge = deps.bridge();
    if (!bridge || typeof bridge.upsertPhoto !== 'function' || bridge.upsertPhoto(record) === false) throw new Error(MESSAGES.importFailed);
    // Only a photo the record holds goes to the relay. Nothing runs between the two writes, so a
    // stored record still always has its uploads queued.
    for (const name of VARIANT_NAMES) queue.queueUpload(id, name);
    return id;
  }

  function activeProfile() {
    const bridge = deps.bridge();
    const id = bridge && typeof bridge.activeProfile === 'function' ? bridge.activeProfile() : '';
    return id || 'tavrin';
  }

  // `onStored(id)`: called for each photo as soon as this device holds it.
  async function importFiles(files, { attachToEditor = false, onStored = null } = {}) {
    const list = Array.from(files || []);
    if (!list.length) return [];
    deps.status(preparingText(list.length));
    if (deps.beforeImport) deps.beforeImport();
    const ids = [];
    for (const file of list) {
      try {
        const id = await importOne(file);
        ids.push(id);
        // The record's save and the views' redraw each take a task of their own: together they
        // held the page long enough to be felt.
        await nextTask();
        if (attachToEditor) deps.attach(id);
        if (onStored) onStored(id);
        deps.onPhotoAdded(id);
      } catch (error) {
        log.warn('Import photo', error);
        deps.status((error && error.message) || MESSAGES.importFailed, 'error');
      }
    }
    flushPending();
    deps.afterImport();
    deps.status(addedText(ids.length));
    return ids;
  }

  const recordOf = (photoId) => {
    const bridge = deps.bridge();
    return bridge && typeof bridge.getPhoto === 'function' ? bridge.getPhoto(photoId) : null;
  };

  async function loadUrl(photoId, variant) {
    const record = recordOf(photoId);
    if (!record) return '';
    let blob = await blobs.get(photoId, variant);
    if (!blob && relayReady() && deps.online()) {
      blob = await media().get(photoId, variant);
      if (blob) await blobs.put(photoId, variant, blob);
    }
    if (!blob) return '';
    const image = await decryptBlob(photoId, variant, blob, variantMime(record, variant));
    // Deleted while it was being read, or no view wants it any more: nothing of it may stay behind.
    if (!recordOf(photoId) || dropped.has(`${photoId}:${variant}`)) return '';
    const url = urls.create(image);
    cache.set(`${photoId}:${variant}`, url);
    return url;
  }

  async function objectUrl(photoId, variant = 'thumb') {
    const key = `${photoId}:${variant}`;
    if (cache.has(key)) return cache.get(key);
    // Asked again after it was given back: the decryption under way is wanted after all.
    dropped.delete(key);
    if (!pending.has(key)) {
      const work = loadUrl(photoId, variant).finally(() => {
        pending.delete(key);
        dropped.delete(key);
      });
      pending.set(key, work);
    }
    return pending.get(key);
  }

  function forget(photoId) {
    for (const name of VARIANT_NAMES) release(photoId, name);
  }

  // A variant no view needs any more: its object URL goes, or is never made if it is still being
  // decrypted; a later ask decrypts it again.
  function release(photoId, variant) {
    const key = `${photoId}:${variant}`;
    if (pending.has(key)) dropped.add(key);
    if (!cache.has(key)) return;
    urls.revoke(cache.get(key));
    cache.delete(key);
  }

  function cleanupOrphans() {
    const bridge = deps.bridge();
    const known = new Set((bridge && typeof bridge.listPhotos === 'function' ? bridge.listPhotos() : []).map((p) => p && p.id));
    for (const key of [...cache.keys()]) {
      const photoId = key.slice(0, key.lastIndexOf(':'));
      if (!known.has(photoId)) forget(photoId);
    }
  }

  // After the user confirmed: metadata and uses at once (before the first wait, so the caller
  // can redraw straight away) and the cache. The encrypted variants stay, here and at the relay,
  // while the photo can still be restored; `purgeExpired` takes them away after.
  async function deletePhoto(photoId) {
    const bridge = deps.bridge();
    if (!bridge || typeof bridge.deletePhoto !== 'function' || !recordOf(photoId)) return false;
    bridge.deletePhoto(photoId);
    forget(photoId);
    deps.afterDelete(photoId);
    return true;
  }

  // The variants of photos deleted too long ago: gone from this device, and from the relay by each
  // device that still held them.
  async function purgeExpired() {
    const bridge = deps.bridge();
    const record = bridge && typeof bridge.exportSnapshot === 'function' ? bridge.exportSnapshot() : null;
    for (const photoId of expiredPhotoDeletions(record, deps.now())) {
      try {
        const held = (await blobs.get(photoId, 'thumb')) || (await blobs.get(photoId, 'display'));
        if (!held) continue;
        await blobs.removePhoto(photoId);
        queue.queueDelete(photoId);
      } catch (error) {
        log.warn('Suppression locale de la photo', error);
      }
    }
    flushPending();
  }

  return {
    importFiles,
    objectUrl,
    flushPending,
    processFile: (file) => deps.preparer.processFile(file),
    encryptBlob,
    decryptBlob,
    queueUpload: queue.queueUpload,
    queueDelete: queue.queueDelete,
    cleanupOrphans,
    deletePhoto,
    purgeExpired,
    whenFlushed: () => current || Promise.resolve(null),
    cachedCount: () => cache.size,
    release,
  };
}
