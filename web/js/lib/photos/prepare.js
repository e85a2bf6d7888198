// Preparing a chosen file on the device: decoded upright, drawn on white into the two variants and
// re-encoded, so nothing of the source file (location, camera data) survives. Needs a document.
import { MESSAGES, VARIANTS, captureTime, checkFile, scaledSize } from './rules.js';

// `win`: the window (createImageBitmap, Image, URL, document).
export function createPreparer(win) {
  const doc = win.document;

  async function decodeWithElement(file) {
    const url = win.URL.createObjectURL(file);
    try {
      const img = new win.Image();
      img.decoding = 'async';
      img.src = url;
      await img.decode();
      return { source: img, width: img.naturalWidth, height: img.naturalHeight, close() {} };
    } finally {
      win.URL.revokeObjectURL(url);
    }
  }

  async function loadImage(file) {
    if (typeof win.createImageBitmap === 'function') {
      try {
        const bitmap = await win.createImageBitmap(file, { imageOrientation: 'from-image' });
        return { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
      } catch {
        // Some formats only decode through an image element.
      }
    }
    try {
      const decoded = await decodeWithElement(file);
      if (!decoded.width || !decoded.height) throw new Error();
      return decoded;
    } catch {
      throw new Error(MESSAGES.unreadable);
    }
  }

  const encode = (canvas, type, quality) =>
    new Promise((resolve) => {
      try {
        canvas.toBlob((blob) => resolve(blob), type, quality);
      } catch {
        resolve(null);
      }
    });

  async function renderVariant(image, variant) {
    const { width, height } = scaledSize(image.width, image.height, variant.longest);
    const canvas = doc.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx) throw new Error(MESSAGES.notEncoded);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image.source, 0, 0, width, height);
    let blob = await encode(canvas, 'image/webp', variant.quality);
    if (!blob || blob.type !== 'image/webp') blob = await encode(canvas, 'image/jpeg', variant.quality);
    // Free the pixels now rather than when the collector gets round to it.
    canvas.width = 0;
    canvas.height = 0;
    if (!blob) throw new Error(MESSAGES.notEncoded);
    return { blob, width, height, mime: blob.type || 'image/jpeg' };
  }

  // Both variants with their sizes and types, and the capture time.
  async function processFile(file) {
    checkFile(file);
    const image = await loadImage(file);
    try {
      const variants = {};
      for (const variant of VARIANTS) variants[variant.name] = await renderVariant(image, variant);
      return { ...variants, capturedAt: captureTime(file) };
    } finally {
      image.close();
    }
  }

  return { processFile, loadImage, renderVariant };
}
