// The sync envelope {iv, ciphertext}: AES-256-GCM under raw key bytes, with a context text bound as
// additional data so that an envelope opens only where it was meant to (one space, one invitation).
import { b64urlDecode, b64urlEncode, bytesOf, encoder, randomBytes } from '../core/encoding.js';

export const IV_BYTES = 12;
export const UNREADABLE = 'Données chiffrées illisibles ou altérées.';

function importKey(keyBytes, usage) {
  return crypto.subtle.importKey('raw', bytesOf(keyBytes), { name: 'AES-GCM' }, false, [usage]);
}

function params(iv, context) {
  const text = context == null ? '' : String(context);
  // An empty context means no additional data at all, not zero bytes of it.
  return text === '' ? { name: 'AES-GCM', iv } : { name: 'AES-GCM', iv, additionalData: encoder.encode(text) };
}

// The raw seal under a fresh iv: {iv, sealed} as bytes (ciphertext followed by its tag). Other
// containers (the photo variant layout) pack these bytes their own way.
export async function sealBytes(keyBytes, plainBytes, context) {
  const iv = randomBytes(IV_BYTES);
  const key = await importKey(keyBytes, 'encrypt');
  const sealed = new Uint8Array(await crypto.subtle.encrypt(params(iv, context), key, bytesOf(plainBytes)));
  return { iv, sealed };
}

// Opens raw bytes; any failure of the tag is UNREADABLE.
export async function openBytes(keyBytes, iv, sealed, context) {
  const key = await importKey(keyBytes, 'decrypt');
  try {
    return new Uint8Array(await crypto.subtle.decrypt(params(iv, context), key, sealed));
  } catch {
    throw new Error(UNREADABLE);
  }
}

export async function encryptBytes(keyBytes, plainBytes, context) {
  const { iv, sealed } = await sealBytes(keyBytes, plainBytes, context);
  return { iv: b64urlEncode(iv), ciphertext: b64urlEncode(sealed) };
}

// Throws UNREADABLE for anything that is not an envelope of this key and context: the browser's own
// decryption error carries no text a person could act on.
export async function decryptBytes(keyBytes, envelope, context) {
  let iv;
  let sealed;
  try {
    if (!envelope || typeof envelope.iv !== 'string' || typeof envelope.ciphertext !== 'string') throw new Error();
    iv = b64urlDecode(envelope.iv);
    sealed = b64urlDecode(envelope.ciphertext);
    if (iv.length !== IV_BYTES) throw new Error();
  } catch {
    throw new Error(UNREADABLE);
  }
  return openBytes(keyBytes, iv, sealed, context);
}

// Epoch 0 keeps the contexts the space began with, so what was sealed before epochs still opens;
// later epochs bind the epoch too.
const withEpoch = (context, epoch) => (Number(epoch) > 0 ? `${context}:${Number(epoch)}` : context);
export const snapshotContext = (veluneId, epoch = 0) => withEpoch(`snapshot:${veluneId}`, epoch);
export const invitationContext = (codeHash) => `invite:${codeHash}`;
