// Named entry points that the section, editor and panel modules provide to the shell. The shell
// calls them by name, so a module that is not there yet leaves its step empty instead of
// breaking the page.

const provided = new Map();

export function provide(name, fn) {
  provided.set(name, fn);
}

export function has(name) {
  return provided.has(name);
}

export function call(name, ...args) {
  const fn = provided.get(name);
  return fn ? fn(...args) : undefined;
}
