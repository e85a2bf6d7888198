// The encrypted form of a photo variant, the same in the local database and on the relay: one
// format byte, the 12-byte iv, then the AES-GCM ciphertext with its tag. The additional data binds
// a variant to its space, its photo and its variant name. A variant sealed under a later key epoch
// has format byte 2 and the epoch (4 bytes, big-endian) before the iv, and the epoch in its
// additional data too. DOM-free.
import { IV_BYTES, openBytes, sealBytes } from '../sync/envelope.js';

export const FORMAT_BYTE = 1;
export const EPOCH_FORMAT_BYTE = 2;
export const HEADER_BYTES = 1 + IV_BYTES;
export const MIN_BYTES = HEADER_BYTES + 1;
const EPOCH_BYTES = 4;
export const BLOB_TYPE = 'application/octet-stream';
export const MALFORMED = 'Photo chiffrée invalide.';

export const mediaContext = (veluneId, photoId, variant, epoch = 0) => {
  const context = `media-v75:${veluneId || 'local'}:${photoId}:${variant}`;
  return Number(epoch) > 0 ? `${context}:${Number(epoch)}` : context;
};

export function pack(iv, sealed, epoch = 0) {
  const extra = epoch > 0 ? EPOCH_BYTES : 0;
  const out = new Uint8Array(HEADER_BYTES + extra + sealed.length);
  out[0] = extra ? EPOCH_FORMAT_BYTE : FORMAT_BYTE;
  if (extra) new DataView(out.buffer).setUint32(1, epoch);
  out.set(iv, 1 + extra);
  out.set(sealed, HEADER_BYTES + extra);
  return out;
}

// Throws MALFORMED for bytes that cannot be this layout. Epoch 0 has only the first form.
export function unpack(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length < MIN_BYTES) throw new Error(MALFORMED);
  if (bytes[0] === FORMAT_BYTE) return { epoch: 0, iv: bytes.subarray(1, HEADER_BYTES), sealed: bytes.subarray(HEADER_BYTES) };
  if (bytes[0] !== EPOCH_FORMAT_BYTE || bytes.length < MIN_BYTES + EPOCH_BYTES) throw new Error(MALFORMED);
  const epoch = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(1);
  if (epoch === 0) throw new Error(MALFORMED);
  const start = 1 + EPOCH_BYTES;
  return { epoch, iv: bytes.subarray(start, start + IV_BYTES), sealed: bytes.subarray(start + IV_BYTES) };
}

// The epoch a packed variant was sealed under, so the right key can be taken before opening it.
export const epochOf = (packed) => unpack(packed).epoch;

// `context` is the variant's additional data under `epoch` (mediaContext with that epoch).
export async function sealVariant(keyBytes, plainBytes, context, epoch = 0) {
  const { iv, sealed } = await sealBytes(keyBytes, plainBytes, context);
  return pack(iv, sealed, epoch);
}

export async function openVariant(keyBytes, packed, context) {
  const { iv, sealed } = unpack(packed);
  return openBytes(keyBytes, iv, sealed, context);
}

// The media type a decrypted variant is given, from its photo's record.
export function variantMime(record, variant) {
  const r = record || {};
  if (variant === 'thumb') return r.thumbMime || r.mime || 'image/jpeg';
  return r.mime || 'image/jpeg';
}
