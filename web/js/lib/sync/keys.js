// Device keys and the bundle that carries a new space key to one device. Each device holds an ECDH
// and an ECDSA P-256 pair; a bundle is the space's keys sealed to one device's ECDH key (ephemeral
// ECDH → HKDF-SHA-256 → AES-GCM, the space, the recipient and the epoch as additional data) and
// signed with the ECDSA key of the device that made it. DOM-free: Web Crypto only.
import { b64urlDecode, b64urlEncode, decoder, encoder } from '../core/encoding.js';
import { IV_BYTES, openBytes, sealBytes } from './envelope.js';

export const BUNDLE_REFUSED = "Nouvelle clé du Velune refusée : elle ne vient pas d'un appareil de confiance de ce Velune.";

const ECDH = { name: 'ECDH', namedCurve: 'P-256' };
const ECDSA = { name: 'ECDSA', namedCurve: 'P-256' };
const SIGN = { name: 'ECDSA', hash: 'SHA-256' };
const KEY_BYTES = 32;

const subtle = () => crypto.subtle;

async function exportPair(pair) {
  return {
    public: b64urlEncode(new Uint8Array(await subtle().exportKey('raw', pair.publicKey))),
    private: await subtle().exportKey('jwk', pair.privateKey),
  };
}

// The device's two pairs as kept in its secret store: public keys as raw points, private keys as JWK.
export async function makeDevicePairs() {
  const ecdh = await subtle().generateKey(ECDH, true, ['deriveBits']);
  const ecdsa = await subtle().generateKey(ECDSA, true, ['sign', 'verify']);
  return { v: 1, ecdh: await exportPair(ecdh), ecdsa: await exportPair(ecdsa) };
}

// What a device publishes of its pairs (inside its snapshot, under the space key).
export const publicKeys = (pairs) => ({ ecdh: pairs.ecdh.public, ecdsa: pairs.ecdsa.public });

export function validPairs(pairs) {
  return Boolean(pairs && pairs.v === 1 && pairs.ecdh && pairs.ecdsa && pairs.ecdh.private && pairs.ecdsa.private);
}

const isText = (value) => typeof value === 'string' && value !== '';
export const wrapContext = (veluneId, to, epoch) => `keys:${veluneId}:${to}:${epoch}`;

// The AES key both sides reach: HKDF over the ECDH secret, salted with the ephemeral point.
async function wrappingKey(privateKey, publicRaw, ephRaw, to, epoch) {
  const peer = await subtle().importKey('raw', publicRaw, ECDH, false, []);
  const shared = await subtle().deriveBits({ name: 'ECDH', public: peer }, privateKey, 256);
  const base = await subtle().importKey('raw', shared, 'HKDF', false, ['deriveBits']);
  const info = encoder.encode(`velune-key-wrap:${to}:${epoch}`);
  return new Uint8Array(await subtle().deriveBits({ name: 'HKDF', hash: 'SHA-256', salt: ephRaw, info }, base, 256));
}

const signedBytes = (b) => encoder.encode(JSON.stringify([b.v, b.veluneId, b.epoch, b.from, b.to, b.revoked, b.eph, b.iv, b.ciphertext]));

/*
 * One bundle, as the text the relay keeps (unpadded base64url of its JSON).
 *   veluneId, epoch     the space and the epoch of the newest key carried
 *   from, signer        the making device's id and its pairs (the ECDSA private key signs)
 *   to, recipient       the recipient's id and its public keys ({ecdh})
 *   keys                { "<epoch>": base64url key } for every epoch from 1 to `epoch`
 *   revoked             the device ids this rotation revokes
 */
export async function makeBundle({ veluneId, epoch, from, signer, to, recipient, keys, revoked }) {
  const eph = await subtle().generateKey(ECDH, true, ['deriveBits']);
  const ephRaw = new Uint8Array(await subtle().exportKey('raw', eph.publicKey));
  const wrapKey = await wrappingKey(eph.privateKey, b64urlDecode(recipient.ecdh), ephRaw, to, epoch);
  const plain = encoder.encode(JSON.stringify({ keys }));
  const { iv, sealed } = await sealBytes(wrapKey, plain, wrapContext(veluneId, to, epoch));
  const bundle = {
    v: 1,
    veluneId,
    epoch,
    from,
    to,
    revoked: [...revoked],
    eph: b64urlEncode(ephRaw),
    iv: b64urlEncode(iv),
    ciphertext: b64urlEncode(sealed),
  };
  const signing = await subtle().importKey('jwk', signer.ecdsa.private, ECDSA, false, ['sign']);
  bundle.sig = b64urlEncode(new Uint8Array(await subtle().sign(SIGN, signing, signedBytes(bundle))));
  return b64urlEncode(encoder.encode(JSON.stringify(bundle)));
}

function parseBundle(text) {
  const b = JSON.parse(decoder.decode(b64urlDecode(text)));
  const shaped =
    b &&
    b.v === 1 &&
    Number.isSafeInteger(b.epoch) &&
    b.epoch >= 1 &&
    ['veluneId', 'from', 'to', 'eph', 'iv', 'ciphertext', 'sig'].every((name) => isText(b[name])) &&
    Array.isArray(b.revoked) &&
    b.revoked.every(isText);
  if (!shaped) throw new Error('shape');
  return b;
}

function validKeys(keys, epoch) {
  if (!keys || typeof keys !== 'object') return false;
  for (let e = 1; e <= epoch; e += 1) {
    const key = keys[String(e)];
    if (!isText(key) || b64urlDecode(key).length !== KEY_BYTES) return false;
  }
  return true;
}

/*
 * Opens a bundle for this device, or throws BUNDLE_REFUSED: not for this space or this device, not
 * newer than `heldEpoch`, signed by a device this one does not know (`known(deviceId)` answers its
 * public keys) or holds as revoked, a signature or a seal that does not verify, or this device
 * among those it revokes. Answers { epoch, keys, revoked, from }.
 */
export async function openBundle(text, { veluneId, me, pairs, heldEpoch, known, revoked }) {
  try {
    const b = parseBundle(text);
    if (b.veluneId !== veluneId || b.to !== me || b.epoch <= heldEpoch) throw new Error('not for this device');
    if (revoked.has(b.from) || b.revoked.includes(me) || b.revoked.includes(b.from)) throw new Error('revoked');
    const signer = known(b.from);
    if (!signer || !isText(signer.ecdsa)) throw new Error('unknown signer');
    const verifying = await subtle().importKey('raw', b64urlDecode(signer.ecdsa), ECDSA, false, ['verify']);
    if (!(await subtle().verify(SIGN, verifying, b64urlDecode(b.sig), signedBytes(b)))) throw new Error('signature');
    const mine = await subtle().importKey('jwk', pairs.ecdh.private, ECDH, false, ['deriveBits']);
    const ephRaw = b64urlDecode(b.eph);
    const iv = b64urlDecode(b.iv);
    if (iv.length !== IV_BYTES) throw new Error('iv');
    const wrapKey = await wrappingKey(mine, ephRaw, ephRaw, me, b.epoch);
    const plain = await openBytes(wrapKey, iv, b64urlDecode(b.ciphertext), wrapContext(veluneId, me, b.epoch));
    const { keys } = JSON.parse(decoder.decode(plain));
    if (!validKeys(keys, b.epoch)) throw new Error('keys');
    return { epoch: b.epoch, keys, revoked: b.revoked, from: b.from };
  } catch {
    // Which check failed is no help to the couple, and none of it may change a key.
    throw new Error(BUNDLE_REFUSED);
  }
}
