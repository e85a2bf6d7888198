// The two secrets every relay client needs, read from the core's secret store with the user's
// message when they are missing. Shared by the snapshot sync and the photo store.
import { b64urlDecode } from '../core/encoding.js';

export const KEY_MISSING = 'Clé du Velune absente.';
export const TOKEN_MISSING = "Identité de l'appareil absente.";

// `core`: { secretGet(name) }.
export async function masterKeyBytes(core) {
  const secret = await core.secretGet('masterKey');
  if (!secret) throw new Error(KEY_MISSING);
  return b64urlDecode(secret);
}

export async function deviceToken(core) {
  const token = await core.secretGet('deviceToken');
  if (!token) throw new Error(TOKEN_MISSING);
  return token;
}
