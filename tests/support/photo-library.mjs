// A large photo library made straight in the page, without importing: records in the saved content
// and one encrypted thumbnail each in the local database, under a key this helper sets. The page
// must be reloaded afterwards to read the records.

// `count` photos, newest first by id order; `thumbs: false` stores records only (thumbnails missing).
export async function seedLibrary(page, count, { thumbs = true } = {}) {
  await page.evaluate(
    async ([total, withThumbs]) => {
      const core = window.VELUNE_CORE;
      const keyBytes = core.randomBytes(32);
      await core.secretSet('masterKey', core.b64urlEncode(keyBytes));
      const account = core.account();
      const space = account && account.veluneId ? account.veluneId : 'local';
      const key = await crypto.subtle.importKey('raw', keyBytes, { name: 'AES-GCM' }, false, ['encrypt']);
      // Twelve different pictures, numbered, so screenshots show which card is which.
      const pictures = [];
      for (let i = 0; i < 12; i += 1) {
        const c = document.createElement('canvas');
        c.width = 320;
        c.height = 240;
        const x = c.getContext('2d');
        x.fillStyle = `hsl(${i * 30} 55% 72%)`;
        x.fillRect(0, 0, 320, 240);
        x.fillStyle = `hsl(${i * 30 + 150} 45% 40%)`;
        x.beginPath();
        x.arc(160, 120, 70, 0, Math.PI * 2);
        x.fill();
        pictures.push(new Uint8Array(await (await new Promise((r) => c.toBlob(r, 'image/jpeg', 0.8))).arrayBuffer()));
      }
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('velune-media-v75', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('encrypted-blobs', { keyPath: 'key' });
        open.onerror = () => reject(open.error);
        open.onsuccess = () => resolve(open.result);
      });
      const photos = [];
      const base = Date.now() - total * 60000;
      for (let from = 0; from < total; from += 250) {
        const rows = [];
        for (let i = from; i < Math.min(total, from + 250); i += 1) {
          const id = `seed-${String(i).padStart(5, '0')}`;
          const bytes = pictures[i % pictures.length];
          const at = base + i * 60000;
          photos.push({
            id,
            caption: `Photo ${i + 1}`,
            createdAt: at,
            updatedAt: at,
            createdBy: 'tavrin',
            updatedBy: 'tavrin',
            capturedAt: at,
            width: 320,
            height: 240,
            mime: 'image/jpeg',
            thumbMime: 'image/jpeg',
            displayBytes: bytes.length,
            thumbBytes: bytes.length,
            exifStripped: true,
          });
          if (!withThumbs) continue;
          const iv = crypto.getRandomValues(new Uint8Array(12));
          const additionalData = new TextEncoder().encode(`media-v75:${space}:${id}:thumb`);
          const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData }, key, bytes));
          const packed = new Uint8Array(13 + sealed.length);
          packed[0] = 1;
          packed.set(iv, 1);
          packed.set(sealed, 13);
          rows.push({ key: `${id}:thumb`, blob: new Blob([packed], { type: 'application/octet-stream' }), updatedAt: at });
        }
        await new Promise((resolve, reject) => {
          const tx = db.transaction('encrypted-blobs', 'readwrite');
          for (const row of rows) tx.objectStore('encrypted-blobs').put(row);
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
      }
      db.close();
      const record = JSON.parse(localStorage.getItem('velune-user-content-v1') || '{}');
      record.photos = photos;
      localStorage.setItem('velune-user-content-v1', JSON.stringify(record));
    },
    [count, thumbs],
  );
}

// The library's scroller (the manage panel) and the grid's place in it.
export const libraryScroll = (page) =>
  page.evaluate(() => {
    const grid = document.getElementById('velune75-photo-grid');
    let node = grid.parentElement;
    while (node && node !== document.body && !/(auto|scroll)/.test(getComputedStyle(node).overflowY)) node = node.parentElement;
    const scroller = node && node !== document.body ? node : document.scrollingElement;
    return { top: scroller.scrollTop, height: scroller.scrollHeight, cards: grid.querySelectorAll('[data-photo-card]').length };
  });
