// The end of the main page script's boot: an attribute on the root (the state, which a faked
// clock's `performance` cannot hide), a performance mark (read by the boot benchmark) and a window
// event. The sections are drawn in slices after the gate, so a script that reads them waits for
// this rather than for DOM ready alone.
export const BOOT_END = 'velune:boot-end';
export const BOOT_ATTRIBUTE = 'data-velune-boot';

export const bootEnded = (doc) => doc.documentElement.getAttribute(BOOT_ATTRIBUTE) === 'ended';

export function markBootEnd(doc, win) {
  if (doc.documentElement) doc.documentElement.setAttribute(BOOT_ATTRIBUTE, 'ended');
  if (win.performance && typeof win.performance.mark === 'function') win.performance.mark(BOOT_END);
  if (typeof win.dispatchEvent === 'function') win.dispatchEvent(new win.Event(BOOT_END));
}

// Runs `fn` once the document is parsed and the boot has ended, whichever comes last. Scripts that
// used to start at DOM ready keep their order among themselves: each one waits in turn.
export function whenBooted(doc, win, fn) {
  const go = () => {
    if (bootEnded(doc)) fn();
    else win.addEventListener(BOOT_END, () => fn(), { once: true });
  };
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', go, { once: true });
  else go();
}
