// Device pairs and key bundles: a bundle opens only for its recipient, signed by a device the
// recipient knows and does not hold as revoked, untouched, and newer than what it holds.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { b64urlDecode, b64urlEncode, decoder, encoder } from '../../web/js/lib/core/encoding.js';
import { BUNDLE_REFUSED, makeBundle, makeDevicePairs, openBundle, publicKeys } from '../../web/js/lib/sync/keys.js';

const veluneId = 'VL-TEST';
const key1 = b64urlEncode(crypto.getRandomValues(new Uint8Array(32)));
const key2 = b64urlEncode(crypto.getRandomValues(new Uint8Array(32)));

// Rewrites one member of a bundle's JSON, leaving the signature as it was.
function altered(text, change) {
  const b = JSON.parse(decoder.decode(b64urlDecode(text)));
  change(b);
  return b64urlEncode(encoder.encode(JSON.stringify(b)));
}

describe('key bundles', async () => {
  const [owner, partner, revoked, stranger] = await Promise.all([makeDevicePairs(), makeDevicePairs(), makeDevicePairs(), makeDevicePairs()]);
  const keys = { 1: key1, 2: key2 };
  const bundle = (over = {}) =>
    makeBundle({ veluneId, epoch: 2, from: 'owner', signer: owner, to: 'partner', recipient: publicKeys(partner), keys, revoked: ['old'], ...over });
  const knownKeys = { owner: publicKeys(owner), revoked: publicKeys(revoked), partner: publicKeys(partner) };
  const opening = (over = {}) => ({
    veluneId,
    me: 'partner',
    pairs: partner,
    heldEpoch: 1,
    known: (id) => knownKeys[id] || null,
    revoked: new Set(['old', 'revoked']),
    ...over,
  });

  it('keeps private keys out of what a device publishes', () => {
    const published = publicKeys(owner);
    assert.deepEqual(Object.keys(published).sort(), ['ecdh', 'ecdsa']);
    assert.equal(b64urlDecode(published.ecdh).length, 65);
    assert.ok(owner.ecdh.private.d && owner.ecdsa.private.d);
  });

  it('opens for the right recipient with every epoch key and the revoked list', async () => {
    const opened = await openBundle(await bundle(), opening());
    assert.deepEqual(opened, { epoch: 2, keys: { 1: key1, 2: key2 }, revoked: ['old'], from: 'owner' });
  });

  const refused = [
    { name: 'another recipient opens it', make: () => bundle(), open: { me: 'stranger', pairs: stranger } },
    { name: 'wrapped to another device’s key', make: () => bundle({ recipient: publicKeys(stranger) }), open: {} },
    { name: 'signed by a revoked device', make: () => bundle({ from: 'revoked', signer: revoked }), open: {} },
    { name: 'signed by an unknown device', make: () => bundle({ from: 'stranger', signer: stranger }), open: {} },
    { name: 'signed with a key not the named signer’s', make: () => bundle({ signer: stranger }), open: {} },
    { name: 'no signature', make: async () => altered(await bundle(), (b) => delete b.sig), open: {} },
    {
      name: 'ciphertext altered',
      make: async () => altered(await bundle(), (b) => (b.ciphertext = b.ciphertext.replace(/^./, (c) => (c === 'A' ? 'B' : 'A')))),
      open: {},
    },
    { name: 'epoch rewritten', make: async () => altered(await bundle(), (b) => (b.epoch = 3)), open: {} },
    { name: 'revoked list emptied', make: async () => altered(await bundle(), (b) => (b.revoked = [])), open: {} },
    { name: 'an epoch already held', make: () => bundle(), open: { heldEpoch: 2 } },
    { name: 'an older epoch', make: () => bundle({ epoch: 1, keys: { 1: key1 } }), open: { heldEpoch: 1 } },
    { name: 'another space', make: () => bundle(), open: { veluneId: 'VL-OTHER' } },
    { name: 'revokes its own recipient', make: () => bundle({ revoked: ['partner'] }), open: {} },
    { name: 'a key missing for an epoch', make: () => bundle({ keys: { 2: key2 } }), open: {} },
    { name: 'not a bundle', make: async () => 'bm90IGEgYnVuZGxl', open: {} },
  ];
  for (const c of refused) {
    it(`refuses a bundle: ${c.name}`, async () => {
      await assert.rejects(openBundle(await c.make(), opening(c.open)), { message: BUNDLE_REFUSED });
    });
  }
});
