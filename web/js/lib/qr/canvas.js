// Drawing an invitation's QR code on a canvas, and reading one back from a photo: the browser's
// barcode detector first, else the vendored jsQR reader in a worker (loaded only when a photo is read).
import { whenHostProven } from '../core/host-proof.js';
import { crispLayout, displaySizeFor, makeMatrix, parsePayload, pixelRatioFor } from './payload.js';
import { scanSides } from './scan-sides.js';

export const JSQR_SRC = 'assets/vendor/jsqr.js';
export const QR_WORKER_SRC = 'assets/js/qr-worker.js';
// How long a photo is read before it is taken as one without a readable code.
export const SCAN_BUDGET_MS = 5000;
const LIGHT = '#fffdfb';
const DARK = '#3f2f3a';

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

function readPixels(win, bitmap, side) {
  const scale = side / Math.max(bitmap.width, bitmap.height);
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

const NOT_FOUND = 'Aucun QR lisible détecté sur cette photo.';

const workerUsable = (win) => typeof win.Worker === 'function' && typeof win.OffscreenCanvas === 'function';

// The reader runs in a worker, stopped when the time is up: an unreadable photo is then answered
// as one without a code, and the page never waits on it.
async function readInWorker(win, file, supported) {
  // Under the host, a port that fails its proof is asked for no script: the host's end is the error.
  await whenHostProven(win);
  return new Promise((resolve, reject) => {
    const worker = new win.Worker(QR_WORKER_SRC);
    let timer = 0;
    const end = (settle, value) => {
      win.clearTimeout(timer);
      worker.terminate();
      settle(value);
    };
    timer = win.setTimeout(() => end(resolve, ''), SCAN_BUDGET_MS);
    worker.onmessage = (event) => {
      const answer = event.data || {};
      if (answer.ok) end(resolve, answer.raw || '');
      else end(reject, unavailable(win, supported));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      end(reject, unavailable(win, supported));
    };
    worker.postMessage({ file, readerUrl: new URL(JSQR_SRC, win.document.baseURI).href });
  });
}

// Without workers the page reads the photo itself, and stops between sizes once the time is up.
async function readOnPage(win, file, supported) {
  const reader = await loadReader(win);
  if (!reader) throw unavailable(win, supported);
  let bitmap;
  try {
    bitmap = await win.createImageBitmap(file);
  } catch {
    return '';
  }
  const until = Date.now() + SCAN_BUDGET_MS;
  try {
    for (const side of scanSides(bitmap.width, bitmap.height)) {
      if (Date.now() > until) break;
      const pixels = readPixels(win, bitmap, side);
      const found = reader(pixels.data, pixels.width, pixels.height, { inversionAttempts: 'attemptBoth' });
      if (found && found.data) return found.data;
    }
  } finally {
    bitmap.close();
  }
  return '';
}

async function detect(win, detector, file) {
  let bitmap;
  try {
    bitmap = await win.createImageBitmap(file);
  } catch {
    return '';
  }
  try {
    const found = await detector.detect(bitmap).catch(() => []);
    return found && found[0] && found[0].rawValue ? found[0].rawValue : '';
  } finally {
    bitmap.close();
  }
}

export async function scanImage(win, file) {
  if (!file) throw new Error('Choisis une photo du QR.');
  const { detector, supported } = await detectorFor(win);
  let raw = detector ? await detect(win, detector, file) : '';
  if (!raw) raw = await (workerUsable(win) ? readInWorker(win, file, supported) : readOnPage(win, file, supported));
  if (!raw) throw new Error(NOT_FOUND);
  return parsePayload(raw);
}
