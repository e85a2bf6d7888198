// The QR payload of an invitation: "VL1|" + base64url of {v, r, c}. It carries only the relay
// address and the code; everything secret stays behind the code at the relay.
import { b64urlDecode, b64urlEncode, decoder, encoder } from '../core/encoding.js';
import { normalizeRelay } from '../sync/relay.js';

export const PAYLOAD_PREFIX = 'VL1|';

export function createPayload(relayUrl, code) {
  const json = JSON.stringify({ v: 1, r: normalizeRelay(relayUrl), c: String(code == null ? '' : code).trim() });
  return PAYLOAD_PREFIX + b64urlEncode(encoder.encode(json));
}

export function parsePayload(text) {
  const trimmed = String(text == null ? '' : text).trim();
  if (!trimmed.startsWith(PAYLOAD_PREFIX)) throw new Error('Ce QR ne correspond pas à Velune.');
  let data;
  try {
    data = JSON.parse(decoder.decode(b64urlDecode(trimmed.slice(PAYLOAD_PREFIX.length))));
  } catch {
    throw new Error('Invitation QR illisible.');
  }
  const filled = (value) => value != null && value !== '';
  if (!data || data.v !== 1 || !filled(data.r) || !filled(data.c)) throw new Error('Invitation QR incomplète.');
  return { relayUrl: normalizeRelay(data.r), code: String(data.c) };
}

// Level M, the smallest version that holds the text, byte mode.
export function makeMatrix(QRCode, text) {
  if (typeof QRCode !== 'function') throw new Error('Générateur QR local indisponible.');
  const qr = QRCode(0, 'M');
  qr.addData(String(text), 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  const rows = [];
  for (let r = 0; r < n; r += 1) {
    const row = [];
    for (let c = 0; c < n; c += 1) row.push(qr.isDark(r, c));
    rows.push(row);
  }
  return rows;
}

// Outward rounding keeps neighbouring modules free of hairline gaps.
export function moduleRects(matrix, displaySize, quiet) {
  const unit = displaySize / (matrix.length + 2 * quiet);
  const rects = [];
  matrix.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (!dark) return;
      const left = Math.floor((c + quiet) * unit);
      const top = Math.floor((r + quiet) * unit);
      rects.push([left, top, Math.ceil((c + quiet + 1) * unit) - left, Math.ceil((r + quiet + 1) * unit) - top]);
    }),
  );
  return rects;
}

// A square of `modules` modules in at most `cssSize` CSS pixels at pixel ratio `ratio`: whole
// device pixels per module (`unit`, at least one) and the bitmap's side in device pixels.
export function crispLayout(modules, cssSize, ratio) {
  const unit = Math.max(1, Math.floor((cssSize * ratio) / modules));
  return { unit, side: unit * modules };
}

export function displaySizeFor(size) {
  const wanted = typeof size === 'number' && Number.isFinite(size) && size !== 0 ? size : 260;
  return Math.max(180, wanted);
}

export function pixelRatioFor(ratio) {
  const r = typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  return Math.min(3, Math.max(1, r));
}
