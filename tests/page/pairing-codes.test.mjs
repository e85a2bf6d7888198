// Invitation codes, their compact form, hash and key, the relay address rule, and QR payloads
// down to a drawn matrix that an independent QR reader decodes.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { CODE_ALPHABET, codeHash, codeKey, compactCode, randomPairCode, relayAddressAllowed } from '../../web/js/lib/sync/pairing.js';
import { createPayload, displaySizeFor, makeMatrix, moduleRects, parsePayload, pixelRatioFor } from '../../web/js/lib/qr/payload.js';

const require = createRequire(import.meta.url);
const QRCode = require('qrcode-generator');
const jsQR = require('jsqr');
const PREFIXES = { hash: 'vltest|', key: 'velune.test.pairing.k1|' };

describe('pairing codes', () => {
  it('maps every byte value evenly onto the 32 symbols', () => {
    const counts = new Map();
    for (let start = 0; start < 256; start += 24) {
      const bytes = Uint8Array.from({ length: 24 }, (_, i) => (start + i) % 256);
      for (const symbol of randomPairCode(bytes).replace(/-/g, '')) counts.set(symbol, (counts.get(symbol) || 0) + 1);
    }
    // 11 codes × 24 bytes cover 0..263: each symbol 8 times for 0..255, plus one for 256..263.
    assert.deepEqual([...counts.keys()].sort().join(''), [...CODE_ALPHABET].sort().join(''));
    for (const [symbol, n] of counts) assert.ok(n === 8 || n === 9, `${symbol}: ${n}`);
  });

  it('draws six groups of four from the alphabet only', () => {
    const seen = new Set();
    for (let i = 0; i < 2000; i += 1) {
      const code = randomPairCode();
      assert.match(code, /^([A-HJ-NP-Z2-9]{4}-){5}[A-HJ-NP-Z2-9]{4}$/);
      for (const c of code.replace(/-/g, '')) seen.add(c);
    }
    assert.equal(seen.size, 32);
  });

  it('compacts what people type', () => {
    const cases = [
      ['abcd-efgh-jklm-npqr-stuv-wxyz', 'ABCDEFGHJKLMNPQRSTUVWXYZ'],
      ['ABCD EFGH\nJKLM\r\nNPQR\tSTUV WXYZ', 'ABCDEFGHJKLMNPQRSTUVWXYZ'],
      ['  23-45 67 89  ', '23456789'],
      ['I0O1-iooi', 'IOIOOI'],
      ['é—ç😀', ''],
      [null, ''],
      [undefined, ''],
      [12345, '2345'],
    ];
    for (const [input, want] of cases) assert.equal(compactCode(input), want, JSON.stringify(input));
  });

  it('hashes and keys the compact code under their prefixes', async () => {
    const code = 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ';
    const want = createHash('sha256').update('vltest|ABCDEFGHJKLMNPQRSTUVWXYZ').digest('base64url');
    assert.equal(await codeHash(PREFIXES, code), want);
    assert.equal(await codeHash(PREFIXES, 'abcd efgh jklm npqr stuv wxyz'), want);
    const key = await codeKey(PREFIXES, code);
    assert.deepEqual(Buffer.from(key), createHash('sha256').update('velune.test.pairing.k1|ABCDEFGHJKLMNPQRSTUVWXYZ').digest());
    assert.notEqual(Buffer.from(key).toString('base64url'), want);
  });

  it('accepts HTTPS anywhere and plain HTTP only to this machine without a path', () => {
    const cases = [
      ['https://relais.example.org', true],
      ['HTTPS://Relais.example.org/velune', true],
      ['https://192.168.1.20:8443', true],
      ['http://localhost', true],
      ['http://127.0.0.1:8787', true],
      ['HTTP://LOCALHOST:3000', true],
      ['http://127.0.0.1:8787/velune', false],
      ['http://127.0.0.1:', false],
      ['http://192.168.1.20:8787', false],
      ['http://localhost.example.org', false],
      ['http://127.0.0.1:80x', false],
      ['ftp://relais.example.org', false],
      ['relais.example.org', false],
      ['', false],
    ];
    for (const [address, want] of cases) assert.equal(relayAddressAllowed(address), want, address);
  });
});

describe('QR payloads', () => {
  it('carries only the relay address and the code', () => {
    const text = createPayload(' https://relais.example.org/// ', '  ABCD-EFGH-JKLM-NPQR-STUV-WXYZ ');
    assert.match(text, /^VL1\|[A-Za-z0-9_-]+$/);
    const inside = JSON.parse(Buffer.from(text.slice(4), 'base64url').toString('utf8'));
    assert.deepEqual(Object.entries(inside), [
      ['v', 1],
      ['r', 'https://relais.example.org'],
      ['c', 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ'],
    ]);
  });

  it('parses its own payloads and refuses others with their messages', () => {
    const enc = (value) => 'VL1|' + Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');
    const cases = [
      [`  ${createPayload('https://r.example/', 'ABCD')}\n`, { relayUrl: 'https://r.example', code: 'ABCD' }],
      [enc({ v: 1, r: 'https://r.example//', c: 'X' }), { relayUrl: 'https://r.example', code: 'X' }],
      ['https://velune.example', 'Ce QR ne correspond pas à Velune.'],
      ['vl1|abc', 'Ce QR ne correspond pas à Velune.'],
      ['VL1|***', 'Invitation QR illisible.'],
      [enc('pas du json'), 'Invitation QR illisible.'],
      [enc({ v: 2, r: 'https://r.example', c: 'X' }), 'Invitation QR incomplète.'],
      [enc({ v: '1', r: 'https://r.example', c: 'X' }), 'Invitation QR incomplète.'],
      [enc({ v: 1, r: '', c: 'X' }), 'Invitation QR incomplète.'],
      [enc({ v: 1, r: 'https://r.example' }), 'Invitation QR incomplète.'],
      [enc(null), 'Invitation QR incomplète.'],
    ];
    for (const [text, want] of cases) {
      if (typeof want === 'string') assert.throws(() => parsePayload(text), { message: want }, text);
      else assert.deepEqual(parsePayload(text), want, text);
    }
  });

  it('builds a matrix that another QR reader decodes back to the payload', () => {
    const payload = createPayload('https://relais.example.org', randomPairCode());
    const matrix = makeMatrix(QRCode, payload);
    const n = matrix.length;
    assert.ok(matrix.every((row) => row.length === n));
    // Render with the drawing's own rectangles, as the canvas would, and read it back.
    const size = 4 * (n + 8);
    const rgba = new Uint8ClampedArray(size * size * 4).fill(255);
    for (const [x, y, w, h] of moduleRects(matrix, size, 4)) {
      for (let yy = y; yy < y + h; yy += 1) for (let xx = x; xx < x + w; xx += 1) rgba.fill(0, (yy * size + xx) * 4, (yy * size + xx) * 4 + 3);
    }
    assert.equal(jsQR(rgba, size, size).data, payload);
    assert.throws(() => makeMatrix(undefined, payload), { message: 'Générateur QR local indisponible.' });
  });

  it('rounds modules outward so neighbours leave no gap, at the sizes the drawing allows', () => {
    const matrix = [
      [true, true, true],
      [true, false, true],
      [true, true, true],
    ];
    const rects = moduleRects(matrix, 181, 4);
    // Modules of one row touch or overlap: each starts no later than the previous one ends.
    const top = rects.filter(([, y]) => y === rects[0][1]).sort((p, q) => p[0] - q[0]);
    for (let i = 1; i < top.length; i += 1) assert.ok(top[i][0] <= top[i - 1][0] + top[i - 1][2]);
    const sizes = [
      [100, 180],
      [undefined, 260],
      [0, 260],
      [Number.NaN, 260],
      ['300', 260],
      [238, 238],
      [400, 400],
    ];
    for (const [size, want] of sizes) assert.equal(displaySizeFor(size), want, String(size));
    const ratios = [
      [undefined, 1],
      [0.5, 1],
      [2, 2],
      [4, 3],
    ];
    for (const [ratio, want] of ratios) assert.equal(pixelRatioFor(ratio), want, String(ratio));
  });
});
