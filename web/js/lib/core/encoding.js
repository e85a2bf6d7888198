// Byte encodings and hashes shared by every page script that does cryptography.
// Bytes travel as unpadded base64url; text is UTF-8.

export const encoder = new TextEncoder();
export const decoder = new TextDecoder();

export function randomBytes(n) {
  const out = new Uint8Array(n);
  // getRandomValues refuses more than 65 536 bytes per call.
  for (let i = 0; i < n; i += 65536) crypto.getRandomValues(out.subarray(i, Math.min(n, i + 65536)));
  return out;
}

export function b64urlEncode(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function b64urlDecode(text) {
  let b64 = String(text).replace(/-/g, '+').replace(/_/g, '/');
  while (b64.length % 4) b64 += '=';
  const binary = atob(b64); // throws on invalid input
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
  return out;
}

// Every buffer source (ArrayBuffer, any typed array, DataView) is hashed as its bytes; anything
// else as the UTF-8 of its text.
export function bytesOf(value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  return null;
}

export async function sha256Bytes(value) {
  const bytes = bytesOf(value) ?? encoder.encode(String(value));
  return new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
}

export async function sha256Text(value) {
  return b64urlEncode(await sha256Bytes(value));
}
