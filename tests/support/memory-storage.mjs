// localStorage stand-in; `failWrites` makes every write throw like a full quota.
export function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    failWrites: false,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem(k, v) {
      if (this.failWrites) throw new DOMException('quota', 'QuotaExceededError');
      map.set(k, String(v));
    },
    removeItem: (k) => map.delete(k),
    keys: () => [...map.keys()],
  };
}
