// The encrypted form of a photo variant, the same in the local database and on the relay: one
// format byte, the 12-byte iv, then the AES-GCM ciphertext with its tag. The additional data binds
// a variant to its space, its photo and its variant name. DOM-free.
import { IV_BYTES, openBytes, sealBytes } from '../sync/envelope.js';

export const FORMAT_BYTE = 1;
export const HEADER_BYTES = 1 + IV_BYTES;
export const MIN_BYTES = HEADER_BYTES + 1;
export const BLOB_TYPE = 'application/octet-stream';
export const MALFORMED = 'Photo chiffrée invalide.';

export const mediaContext = (veluneId, photoId, variant) => `media-v75:${veluneId || 'local'}:${photoId}:${variant}`;

export function pack(iv, sealed) {
  const out = new Uint8Array(HEADER_BYTES + sealed.length);
  out[0] = FORMAT_BYTE;
  out.set(iv, 1);
  out.set(sealed, HEADER_BYTES);
  return out;
}

// Throws MALFORMED for bytes that cannot be this layout.
export function unpack(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length < MIN_BYTES || bytes[0] !== FORMAT_BYTE) throw new Error(MALFORMED);
  return { iv: bytes.subarray(1, HEADER_BYTES), sealed: bytes.subarray(HEADER_BYTES) };
}

export async function sealVariant(keyBytes, plainBytes, context) {
  const { iv, sealed } = await sealBytes(keyBytes, plainBytes, context);
  return pack(iv, sealed);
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
