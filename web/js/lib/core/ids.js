// Random identifiers, with a fallback for engines without crypto.randomUUID.

function randomHex() {
  return Math.random().toString(16).slice(2);
}

export function randomId(prefix, now = Date.now()) {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${prefix}-${now}-${randomHex()}`;
}

// This browser profile's device id: created once, then read back. Shared with the content store.
export function storedDeviceId(storage, key) {
  let id;
  try {
    id = storage.getItem(key);
  } catch {
    id = null;
  }
  if (id) return id;
  id = randomId('device');
  try {
    storage.setItem(key, id);
  } catch {
    // Storage refused: the id still serves this page's life.
  }
  return id;
}
