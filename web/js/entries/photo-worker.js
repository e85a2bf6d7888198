// Worker photo-worker: prepares one chosen photo away from the page's thread. Its decoded, upright
// picture is drawn on white at display size, the thumbnail drawn from that display canvas, both
// encoded and sealed for the local database. Answers { id, ok, result } or { id, ok: false,
// message, fallback }, where `fallback` asks the page to prepare the file itself.
import { sealVariant } from '../lib/photos/layout.js';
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

async function prepare({ bitmap, key, contexts }) {
  const [display, thumb] = VARIANTS;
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
    const sealed = await sealVariant(key, new Uint8Array(await blob.arrayBuffer()), contexts[variant.name]);
    result[variant.name] = { sealed, width: canvas.width, height: canvas.height, mime: blob.type, size: blob.size };
  }
  return result;
}

self.onmessage = async (event) => {
  const { id } = event.data;
  try {
    const result = await prepare(event.data);
    self.postMessage(
      { id, ok: true, result },
      Object.values(result).map((v) => v.sealed.buffer),
    );
  } catch (error) {
    const known = error instanceof Refusal;
    self.postMessage({ id, ok: false, message: known ? error.message : MESSAGES.notEncoded, fallback: known ? error.fallback : true });
  }
};
