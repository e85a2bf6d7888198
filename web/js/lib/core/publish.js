// Each page script publishes at most one global, frozen and set once.
export function publish(name, value) {
  Object.defineProperty(window, name, {
    value: Object.freeze(value),
    writable: false,
    configurable: false,
    enumerable: true,
  });
}
