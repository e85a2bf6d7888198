// Page script qr-v76: invitation QR payloads, their drawing and their reading from a photo
// (VELUNE_QR). The generator is the vendored script loaded just before this one.
import { publish } from '../lib/core/publish.js';
import { drawMatrix, scanImage } from '../lib/qr/canvas.js';
import { createPayload, makeMatrix, parsePayload } from '../lib/qr/payload.js';

publish('VELUNE_QR', {
  createPayload,
  parsePayload,
  makeMatrix: (text) => makeMatrix(window.VeluneQRCode, text),
  draw: (canvas, text, options) => drawMatrix(window, canvas, text, options),
  scanImageFile: (file) => scanImage(window, file),
  canScan: () => typeof window.BarcodeDetector === 'function',
});
