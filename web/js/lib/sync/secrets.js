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

// The space's keys by epoch. Epoch 0 is "masterKey" itself; the keys that came with later epochs
// live in the secret "spaceKeys" as {current, keys: {"<epoch>": base64url}}. The current one seals;
// every one opens what was sealed under it.
export const SPACE_KEYS = 'spaceKeys';
export const EPOCH_KEY_MISSING = "Cet appareil n'a pas la clé du Velune qui a servi ici. Synchronise-le pour la recevoir.";

// What a space that never rotated keeps, so the secret is found rather than asked for in vain.
export const FIRST_EPOCH_ONLY = '{"current":0,"keys":{}}';

export function parseSpaceKeys(text) {
  try {
    const parsed = JSON.parse(text);
    if (parsed && Number.isSafeInteger(parsed.current) && parsed.current >= 0 && parsed.keys && typeof parsed.keys === 'object') {
      return { current: parsed.current, keys: { ...parsed.keys } };
    }
  } catch {
    // Unreadable counts as no later epoch.
  }
  return { current: 0, keys: {} };
}

// `core`: { secretGet(name) }. Answers { current, keys, keyFor(epoch) → bytes }.
export async function spaceKeyring(core) {
  const first = await masterKeyBytes(core);
  const { current, keys } = parseSpaceKeys(await core.secretGet(SPACE_KEYS));
  function keyFor(epoch) {
    const e = Number(epoch) || 0;
    if (e === 0) return first;
    const key = keys[String(e)];
    if (!key) throw new Error(EPOCH_KEY_MISSING);
    return b64urlDecode(key);
  }
  return { current, keys, keyFor };
}
