// The gate's access password exists only as a salted PBKDF2-SHA256 hash: the build hashes it,
// the gate hashes what was typed with the same salt and compares.
import { b64urlDecode, b64urlEncode, encoder } from '../core/encoding.js';

export const ACCESS_KDF = 'PBKDF2-SHA256';
export const ACCESS_ITERATIONS = 310000;

export async function hashAccessPassword(password, salt, iterations) {
  const material = await crypto.subtle.importKey('raw', encoder.encode(String(password)), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: b64urlDecode(salt), iterations }, material, 256);
  return b64urlEncode(new Uint8Array(bits));
}

// The hashed access setting of a build: { kdf, iterations, salt, hash }.
export async function makeAccess(password, saltBytes, iterations = ACCESS_ITERATIONS) {
  const salt = b64urlEncode(saltBytes);
  return { kdf: ACCESS_KDF, iterations, salt, hash: await hashAccessPassword(password, salt, iterations) };
}

function sameText(a, b) {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i += 1) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

// Exact comparison: no trimming, no case folding; only the hashes meet.
export async function accessPasswordMatches(typed, access) {
  if (!access || access.kdf !== ACCESS_KDF || !access.salt || !access.hash) return false;
  const hash = await hashAccessPassword(typed, access.salt, access.iterations);
  return sameText(hash, access.hash);
}
