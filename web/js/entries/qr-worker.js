// Worker qr-worker: reads an invitation's QR from a photo away from the page's thread. The page
// gives the photo and the reader's address; the answer is { ok: true, raw } (empty when no code
// was found), or { ok: false, unavailable } when the reader could not load. A noisy photo can keep
// the reader busy for long: the page ends this worker when its time is up.
import { scanSides } from '../lib/qr/scan-sides.js';

let reader = null;

function loadReader(url) {
  if (!reader) {
    self.importScripts(url);
    reader = typeof self.jsQR === 'function' ? self.jsQR : null;
  }
  return reader;
}

// Smallest first: a code that fills part of the frame is found quickly, and sharper sizes follow.
function read(bitmap) {
  for (const side of scanSides(bitmap.width, bitmap.height)) {
    const scale = side / Math.max(bitmap.width, bitmap.height);
    const w = Math.max(1, Math.round(bitmap.width * scale));
    const h = Math.max(1, Math.round(bitmap.height * scale));
    const ctx = new OffscreenCanvas(w, h).getContext('2d', { willReadFrequently: true });
    ctx.drawImage(bitmap, 0, 0, w, h);
    const found = reader(ctx.getImageData(0, 0, w, h).data, w, h, { inversionAttempts: 'attemptBoth' });
    if (found && found.data) return found.data;
  }
  return '';
}

self.onmessage = async (event) => {
  const { file, readerUrl } = event.data || {};
  try {
    if (!loadReader(readerUrl)) throw new Error('reader');
  } catch {
    self.postMessage({ ok: false, unavailable: true });
    return;
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    self.postMessage({ ok: true, raw: '' });
    return;
  }
  try {
    self.postMessage({ ok: true, raw: read(bitmap) });
  } finally {
    bitmap.close();
  }
};
