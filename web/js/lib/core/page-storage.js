// The page's local storage. When the browser refuses it (site data blocked), a stand-in keeps
// values for this page life only and refuses every write with a message the couple can act on,
// so no save is ever reported as done when nothing reached the disk.

export const STORAGE_REFUSED_MESSAGE =
  'Ce navigateur refuse le stockage local : rien ne peut être enregistré sur cet appareil. Autorise les données de ce site puis rouvre le Velune.';

export class StorageRefused extends Error {
  constructor() {
    super(STORAGE_REFUSED_MESSAGE);
    this.name = 'StorageRefused';
  }
}

function refusedStorage() {
  const values = new Map();
  return {
    refused: true,
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem(key, value) {
      values.set(key, String(value));
      throw new StorageRefused();
    },
    removeItem: (key) => values.delete(key),
  };
}

// Every page script is its own bundle: the stand-in hangs on the window under a registry symbol,
// so all of them see the same values.
const STAND_IN = Symbol.for('velune.refused-storage');

export function pageStorage(win) {
  try {
    if (win.localStorage) return win.localStorage;
  } catch {
    // SecurityError: storage disabled for this site.
  }
  if (!win[STAND_IN]) Object.defineProperty(win, STAND_IN, { value: refusedStorage() });
  return win[STAND_IN];
}

export const storageRefused = (storage) => Boolean(storage && storage.refused);
