// The encrypted variant layout against node's own AES-GCM: format byte, iv, sealed bytes; the
// additional data binds a variant to its space, photo and variant name.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createDecipheriv, randomBytes } from 'node:crypto';
import { MALFORMED, epochOf, mediaContext, openVariant, sealVariant, unpack, variantMime } from '../../web/js/lib/photos/layout.js';
import { UNREADABLE } from '../../web/js/lib/sync/envelope.js';

const key = randomBytes(32);
const image = new Uint8Array(randomBytes(300));

function nodeOpen(k, packed, aad) {
  const buf = Buffer.from(packed);
  const d = createDecipheriv('aes-256-gcm', k, buf.subarray(1, 13));
  d.setAAD(Buffer.from(aad, 'utf8'));
  d.setAuthTag(buf.subarray(-16));
  return Buffer.concat([d.update(buf.subarray(13, -16)), d.final()]);
}

describe('encrypted variant layout', () => {
  it('packs format byte 1, a fresh iv and the sealed image under its own additional data', async () => {
    const context = mediaContext('VL-ABC', 'p-1', 'thumb');
    assert.equal(context, 'media-v75:VL-ABC:p-1:thumb');
    assert.equal(mediaContext('', 'p-1', 'display'), 'media-v75:local:p-1:display');
    const one = await sealVariant(key, image, context);
    const two = await sealVariant(key, image, context);
    assert.equal(one[0], 1);
    assert.equal(one.length, 1 + 12 + image.length + 16);
    assert.notDeepEqual(one.subarray(1, 13), two.subarray(1, 13));
    assert.deepEqual(nodeOpen(key, one, context), Buffer.from(image));
    assert.deepEqual(await openVariant(key, one, context), image);
  });

  it('opens only under its own space, photo id and variant, and with the right key', async () => {
    const sealed = await sealVariant(key, image, mediaContext('VL-ABC', 'p-1', 'display'));
    const cases = [
      { name: 'another photo id', key, context: mediaContext('VL-ABC', 'p-2', 'display') },
      { name: 'another variant', key, context: mediaContext('VL-ABC', 'p-1', 'thumb') },
      { name: 'another space', key, context: mediaContext('VL-XYZ', 'p-1', 'display') },
      { name: 'no account', key, context: mediaContext(undefined, 'p-1', 'display') },
      { name: 'another key', key: randomBytes(32), context: mediaContext('VL-ABC', 'p-1', 'display') },
    ];
    for (const c of cases) await assert.rejects(openVariant(c.key, sealed, c.context), { message: UNREADABLE }, c.name);
    const flipped = sealed.slice();
    flipped[20] ^= 1;
    await assert.rejects(openVariant(key, flipped, mediaContext('VL-ABC', 'p-1', 'display')), { message: UNREADABLE });
  });

  it('records a later key epoch in the layout and binds it into the additional data', async () => {
    const context = mediaContext('VL-ABC', 'p-1', 'thumb', 3);
    assert.equal(context, 'media-v75:VL-ABC:p-1:thumb:3');
    assert.equal(mediaContext('VL-ABC', 'p-1', 'thumb', 0), 'media-v75:VL-ABC:p-1:thumb');
    const sealed = await sealVariant(key, image, context, 3);
    assert.deepEqual([...sealed.subarray(0, 5)], [2, 0, 0, 0, 3]);
    assert.equal(sealed.length, 1 + 4 + 12 + image.length + 16);
    assert.equal(epochOf(sealed), 3);
    assert.deepEqual(await openVariant(key, sealed, context), image);
    await assert.rejects(openVariant(key, sealed, mediaContext('VL-ABC', 'p-1', 'thumb')), { message: UNREADABLE }, 'without its epoch');
    await assert.rejects(openVariant(key, sealed, mediaContext('VL-ABC', 'p-1', 'thumb', 2)), { message: UNREADABLE }, 'another epoch');
    assert.equal(epochOf(await sealVariant(key, image, mediaContext('VL-ABC', 'p-1', 'thumb'))), 0);
  });

  it('reads the layout or refuses it as malformed', () => {
    const table = [
      { name: 'empty', bytes: new Uint8Array(0), ok: false },
      { name: '13 bytes', bytes: Uint8Array.of(1, ...new Uint8Array(12)), ok: false },
      { name: '14 bytes', bytes: Uint8Array.of(1, ...new Uint8Array(13)), ok: true },
      { name: 'format byte 2', bytes: Uint8Array.of(2, ...new Uint8Array(40)), ok: false },
      { name: 'format byte 0', bytes: Uint8Array.of(0, ...new Uint8Array(40)), ok: false },
      { name: 'format byte 2, epoch 1, too short', bytes: Uint8Array.of(2, 0, 0, 0, 1, ...new Uint8Array(12)), ok: false },
      { name: 'format byte 3', bytes: Uint8Array.of(3, 0, 0, 0, 1, ...new Uint8Array(40)), ok: false },
      { name: 'not bytes', bytes: 'abc', ok: false },
    ];
    for (const t of table) {
      if (t.ok) {
        const { iv, sealed } = unpack(t.bytes);
        assert.equal(iv.length, 12, t.name);
        assert.equal(sealed.length, t.bytes.length - 13, t.name);
      } else assert.throws(() => unpack(t.bytes), { message: MALFORMED }, t.name);
    }
  });

  it('gives a decrypted variant the type its record names', () => {
    const table = [
      [{ mime: 'image/webp', thumbMime: 'image/jpeg' }, 'thumb', 'image/jpeg'],
      [{ mime: 'image/webp', thumbMime: 'image/jpeg' }, 'display', 'image/webp'],
      [{ mime: 'image/webp' }, 'thumb', 'image/webp'],
      [{}, 'thumb', 'image/jpeg'],
      [{ thumbMime: 'image/webp' }, 'display', 'image/jpeg'],
    ];
    for (const [record, variant, want] of table) assert.equal(variantMime(record, variant), want, JSON.stringify([record, variant]));
  });
});
