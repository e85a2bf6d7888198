// Browser back end of the secret store (development mode): each secret is sealed with AES-GCM
// under a key derived in memory from the unlock password and the device id.
import { b64urlDecode, b64urlEncode, decoder, encoder, randomBytes } from './encoding.js';
import { BROWSER_SECRET_ITERATIONS, BROWSER_SECRET_SALT_PREFIX, DEV_SECRETS_KEY } from './settings.js';

const SEALED_PREFIX = 'v1.';

export async function deriveBrowserKey(password, deviceId, iterations = BROWSER_SECRET_ITERATIONS) {
  const material = await crypto.subtle.importKey('raw', encoder.encode(String(password)), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: encoder.encode(BROWSER_SECRET_SALT_PREFIX + deviceId), iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

// Stored form: "v1." + iv + "." + ciphertext, both unpadded base64url; the key name is bound as
// additional data so a value moved under another key does not open.
export async function sealSecret(key, name, text) {
  const iv = randomBytes(12);
  const ciphertext = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: encoder.encode(name) }, key, encoder.encode(String(text)));
  return `${SEALED_PREFIX}${b64urlEncode(iv)}.${b64urlEncode(new Uint8Array(ciphertext))}`;
}

export async function openSecret(key, name, stored) {
  if (typeof stored !== 'string' || !stored.startsWith(SEALED_PREFIX)) throw new Error('Secret illisible.');
  const [iv, ciphertext] = stored.slice(SEALED_PREFIX.length).split('.');
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: b64urlDecode(iv), additionalData: encoder.encode(name) },
    key,
    b64urlDecode(ciphertext || ''),
  );
  return decoder.decode(plain);
}

function readMap(storage) {
  try {
    const map = JSON.parse(storage.getItem(DEV_SECRETS_KEY));
    return map && typeof map === 'object' && !Array.isArray(map) ? map : {};
  } catch {
    return {};
  }
}

export function createBrowserBackend(storage, key) {
  return {
    async get(name) {
      const map = readMap(storage);
      if (!Object.prototype.hasOwnProperty.call(map, name)) return null;
      try {
        return await openSecret(key, name, map[name]);
      } catch (error) {
        // Sealed under another password or device id: as good as absent.
        console.warn('Secret illisible dans le coffre du navigateur', name, error);
        return null;
      }
    },
    async set(name, value) {
      const map = readMap(storage);
      map[name] = await sealSecret(key, name, value);
      storage.setItem(DEV_SECRETS_KEY, JSON.stringify(map));
    },
    async remove(name) {
      const map = readMap(storage);
      delete map[name];
      storage.setItem(DEV_SECRETS_KEY, JSON.stringify(map));
    },
  };
}
