// Worker photo-worker: prepares one chosen photo away from the page's thread. The file is read and
// decoded upright here, drawn on white at display size, the thumbnail drawn from that display
// canvas, both encoded and sealed into blobs for the local database. Answers { id, ok, result } or
// { id, ok: false, message, fallback }, where `fallback` asks the page to prepare the file itself.
import { BLOB_TYPE, sealVariant } from '../lib/photos/layout.js';
import { MESSAGES, VARIANTS, scaledSize } from '../lib/photos/rules.js';

class Refusal extends Error {
  constructor(message, fallback = false) {
    super(message);
    this.fallback = fallback;
  }
}

function draw(source, { width, height }) {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d', { alpha: false });
  if (!ctx) throw new Refusal(MESSAGES.notEncoded, true);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(source, 0, 0, width, height);
  return canvas;
}

async function encode(canvas, quality) {
  for (const type of ['image/webp', 'image/jpeg']) {
    try {
      const blob = await canvas.convertToBlob({ type, quality });
      if (blob && blob.type === type) return blob;
    } catch {
      // the next type
    }
  }
  throw new Refusal(MESSAGES.notEncoded);
}

// Reading the file happens on the thread that asks for the bitmap: here, not on the page.
async function decode(file) {
  try {
    return await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    // Some formats only decode through an image element, on the page.
    throw new Refusal(MESSAGES.unreadable, true);
  }
}

async function prepare({ file, key, contexts, epoch = 0 }) {
  const [display, thumb] = VARIANTS;
  const bitmap = await decode(file);
  let canvases;
  try {
    const big = draw(bitmap, scaledSize(bitmap.width, bitmap.height, display.longest));
    canvases = [
      [display, big],
      [thumb, draw(big, scaledSize(bitmap.width, bitmap.height, thumb.longest))],
    ];
  } finally {
    bitmap.close();
  }
  const result = {};
  for (const [variant, canvas] of canvases) {
    const blob = await encode(canvas, variant.quality);
    const sealed = await sealVariant(key, new Uint8Array(await blob.arrayBuffer()), contexts[variant.name], epoch);
    // A blob crosses to the page as a handle: the page never copies the bytes.
    const stored = new Blob([sealed], { type: BLOB_TYPE });
    result[variant.name] = { blob: stored, width: canvas.width, height: canvas.height, mime: blob.type, size: blob.size };
  }
  return result;
}

self.onmessage = async (event) => {
  const { id } = event.data;
  try {
    const result = await prepare(event.data);
    self.postMessage({ id, ok: true, result });
  } catch (error) {
    const known = error instanceof Refusal;
    self.postMessage({ id, ok: false, message: known ? error.message : MESSAGES.notEncoded, fallback: known ? error.fallback : true });
  }
};
