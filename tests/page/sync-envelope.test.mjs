// The sync envelope against node's own AES-GCM: the context is the additional data (none when
// empty), every encryption draws a fresh iv, and anything altered or misplaced fails to open.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createDecipheriv, randomBytes } from 'node:crypto';
import { UNREADABLE, decryptBytes, encryptBytes } from '../../web/js/lib/sync/envelope.js';

const key = randomBytes(32);
const plain = new TextEncoder().encode('{"ideas":[{"title":"Pique-nique ✦"}]}');

// Opens an envelope with node's implementation, so ours is checked against another one.
function nodeOpen(k, env, aad) {
  const sealed = Buffer.from(env.ciphertext, 'base64url');
  const d = createDecipheriv('aes-256-gcm', k, Buffer.from(env.iv, 'base64url'));
  if (aad !== undefined) d.setAAD(Buffer.from(aad, 'utf8'));
  d.setAuthTag(sealed.subarray(-16));
  return Buffer.concat([d.update(sealed.subarray(0, -16)), d.final()]);
}

describe('sync envelope', () => {
  it('seals with a fresh 12-byte iv and the context as additional data', async () => {
    const one = await encryptBytes(key, plain, 'snapshot:VL-ABC');
    const two = await encryptBytes(key, plain, 'snapshot:VL-ABC');
    assert.match(one.iv, /^[A-Za-z0-9_-]{16}$/);
    assert.notEqual(one.iv, two.iv);
    assert.equal(Buffer.from(one.ciphertext, 'base64url').length, plain.length + 16);
    assert.deepEqual(nodeOpen(key, one, 'snapshot:VL-ABC'), Buffer.from(plain));
    assert.deepEqual(await decryptBytes(key, one, 'snapshot:VL-ABC'), plain);
    // No context: no additional data at all.
    const bare = await encryptBytes(key.buffer.slice(key.byteOffset, key.byteOffset + 32), plain, '');
    assert.deepEqual(nodeOpen(key, bare, undefined), Buffer.from(plain));
    assert.deepEqual(await decryptBytes(key, bare, ''), plain);
  });

  it('refuses whatever was altered, truncated, misplaced or is not an envelope', async () => {
    const env = await encryptBytes(key, plain, 'invite:abc');
    const flip = (text, at) => {
      const bytes = Buffer.from(text, 'base64url');
      bytes[at] ^= 1;
      return bytes.toString('base64url');
    };
    const cases = [
      ['ciphertext byte flipped', { ...env, ciphertext: flip(env.ciphertext, 3) }, key, 'invite:abc'],
      ['tag byte flipped', { ...env, ciphertext: flip(env.ciphertext, plain.length + 5) }, key, 'invite:abc'],
      ['iv flipped', { ...env, iv: flip(env.iv, 0) }, key, 'invite:abc'],
      ['truncated', { ...env, ciphertext: env.ciphertext.slice(0, 20) }, key, 'invite:abc'],
      ['other context', env, key, 'invite:abd'],
      ['context dropped', env, key, ''],
      ['other key', env, randomBytes(32), 'invite:abc'],
      ['short iv', { ...env, iv: env.iv.slice(0, 8) }, key, 'invite:abc'],
      ['not base64url', { ...env, ciphertext: '***' }, key, 'invite:abc'],
      ['missing member', { iv: env.iv }, key, 'invite:abc'],
      ['not an object', 'texte', key, 'invite:abc'],
      ['null', null, key, 'invite:abc'],
    ];
    for (const [name, envelope, k, context] of cases) {
      await assert.rejects(decryptBytes(k, envelope, context), { message: UNREADABLE }, name);
    }
  });
});
