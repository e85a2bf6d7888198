// What every effect asks of the browser: one pending animation frame per effect, and the user's
// motion and pointer preferences.

// Returns `request()`: asks for one frame that runs `fn`, unless one is already pending.
export function frameCoalescer(win, fn) {
  let pending = false;
  const raf =
    typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame.bind(win) : (cb) => win.setTimeout(() => cb(Date.now()), 16);
  return function request() {
    if (pending) return;
    pending = true;
    raf((time) => {
      pending = false;
      fn(time);
    });
  };
}

function matches(win, query) {
  try {
    return Boolean(win.matchMedia && win.matchMedia(query).matches);
  } catch {
    return false;
  }
}

export const prefersReducedMotion = (win) => matches(win, '(prefers-reduced-motion: reduce)');
export const finePointer = (win) => matches(win, '(pointer:fine)');
export const hasIntersectionObserver = (win) => typeof win.IntersectionObserver === 'function';

// The smooth scroll of anchors and jumps, or none when the user asked for less motion.
export const scrollBehaviour = (win) => (prefersReducedMotion(win) ? 'auto' : 'smooth');

// Replays a CSS animation carried by a class: the layout read between removal and addition is
// what makes the browser start it again.
export function restartClass(el, className) {
  el.classList.remove(className);
  void el.offsetWidth;
  el.classList.add(className);
}
