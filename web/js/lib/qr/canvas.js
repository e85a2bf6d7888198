// Drawing an invitation's QR code on a canvas, and reading one back from a photo: the browser's
// barcode detector first, else the vendored jsQR reader (loaded only when a photo is read).
import { whenHostProven } from '../core/host-proof.js';
import { crispLayout, displaySizeFor, makeMatrix, parsePayload, pixelRatioFor } from './payload.js';

export const JSQR_SRC = 'assets/vendor/jsqr.js';
const LIGHT = '#fffdfb';
const DARK = '#3f2f3a';
// Large photos are read at this size at most: enough for a code filling part of the frame.
const SCAN_MAX_SIDE = 1600;

// `frame`: the white border the page draws around the canvas, counted inside `size`. The code
// is drawn with a whole number of device pixels per module, so it stays crisp at any pixel ratio;
// the canvas shrinks by the remainder.
export function drawMatrix(win, canvas, text, { size, quiet = 4, frame = 0 } = {}) {
  if (!canvas) throw new Error('Canvas QR absent.');
  const matrix = makeMatrix(win.VeluneQRCode, text);
  const q = typeof quiet === 'number' && Number.isFinite(quiet) && quiet >= 0 ? quiet : 4;
  const ratio = pixelRatioFor(win.devicePixelRatio);
  const { unit, side } = crispLayout(matrix.length + 2 * q, displaySizeFor(size) - 2 * (Number(frame) || 0), ratio);
  canvas.width = side;
  canvas.height = side;
  canvas.style.width = `${side / ratio}px`;
  canvas.style.height = `${side / ratio}px`;
  const ctx = canvas.getContext('2d', { alpha: false });
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.imageSmoothingEnabled = false;
  ctx.fillStyle = LIGHT;
  ctx.fillRect(0, 0, side, side);
  ctx.fillStyle = DARK;
  matrix.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (dark) ctx.fillRect((c + q) * unit, (r + q) * unit, unit, unit);
    }),
  );
  return matrix;
}

// One load per page life; a failed load may be tried again.
let readerLoading = null;
function loadReader(win) {
  if (typeof win.jsQR === 'function') return Promise.resolve(win.jsQR);
  if (!readerLoading) {
    // Under the host, a port that fails its proof is asked for no script: the host's end is the error.
    readerLoading = whenHostProven(win).then(
      () =>
        new Promise((resolve) => {
          const script = win.document.createElement('script');
          script.src = JSQR_SRC;
          script.onload = () => resolve(typeof win.jsQR === 'function' ? win.jsQR : null);
          script.onerror = () => {
            readerLoading = null;
            resolve(null);
          };
          win.document.head.appendChild(script);
        }),
      (error) => {
        readerLoading = null;
        throw error;
      },
    );
  }
  return readerLoading;
}

async function detectorFor(win) {
  if (typeof win.BarcodeDetector !== 'function') return { detector: null, supported: false };
  if (typeof win.BarcodeDetector.getSupportedFormats === 'function') {
    try {
      const formats = await win.BarcodeDetector.getSupportedFormats();
      if (!formats.includes('qr_code')) return { detector: null, supported: false };
    } catch {
      // A detector that cannot list its formats is taken at its word.
    }
  }
  return { detector: new win.BarcodeDetector({ formats: ['qr_code'] }), supported: true };
}

function readPixels(win, bitmap) {
  const scale = Math.min(1, SCAN_MAX_SIDE / Math.max(bitmap.width, bitmap.height));
  const w = Math.max(1, Math.round(bitmap.width * scale));
  const h = Math.max(1, Math.round(bitmap.height * scale));
  const canvas = win.document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(bitmap, 0, 0, w, h);
  return ctx.getImageData(0, 0, w, h);
}

function unavailable(win, supported) {
  if (typeof win.BarcodeDetector === 'function' && !supported) {
    return new Error('Le lecteur QR de cet appareil ne prend pas en charge les QR codes.');
  }
  return new Error('Lecture QR par photo non disponible sur cet appareil. Utilise le code manuel.');
}

export async function scanImage(win, file) {
  if (!file) throw new Error('Choisis une photo du QR.');
  const { detector, supported } = await detectorFor(win);
  // Without a detector the reader is needed whatever the photo holds.
  let reader = detector ? null : await loadReader(win);
  if (!detector && !reader) throw unavailable(win, supported);
  let bitmap;
  try {
    bitmap = await win.createImageBitmap(file);
  } catch {
    throw new Error('Aucun QR lisible détecté sur cette photo.');
  }
  let raw = '';
  try {
    if (detector) {
      const found = await detector.detect(bitmap).catch(() => []);
      raw = found && found[0] && found[0].rawValue ? found[0].rawValue : '';
      if (!raw) reader = await loadReader(win);
    }
    if (!raw && reader) {
      const pixels = readPixels(win, bitmap);
      const found = reader(pixels.data, pixels.width, pixels.height, { inversionAttempts: 'attemptBoth' });
      raw = found && found.data ? found.data : '';
    }
  } finally {
    bitmap.close();
  }
  if (!raw) throw new Error('Aucun QR lisible détecté sur cette photo.');
  return parsePayload(raw);
}
