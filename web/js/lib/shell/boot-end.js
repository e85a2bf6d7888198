// The end of the main page script's boot: a performance mark (read by late scripts and the boot
// benchmark) and a window event. The sections are drawn in slices after the gate, so a script that
// reads them waits for this rather than for DOM ready alone.
export const BOOT_END = 'velune:boot-end';

export function bootEnded(win) {
  const perf = win.performance;
  return Boolean(perf && typeof perf.getEntriesByName === 'function' && perf.getEntriesByName(BOOT_END, 'mark').length);
}

export function markBootEnd(win) {
  if (win.performance && typeof win.performance.mark === 'function') win.performance.mark(BOOT_END);
  if (typeof win.dispatchEvent === 'function') win.dispatchEvent(new win.Event(BOOT_END));
}

// Runs `fn` once the document is parsed and the boot has ended, whichever comes last. Scripts that
// used to start at DOM ready keep their order among themselves: each one waits in turn.
export function whenBooted(doc, win, fn) {
  const go = () => {
    if (bootEnded(win)) fn();
    else win.addEventListener(BOOT_END, () => fn(), { once: true });
  };
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', go, { once: true });
  else go();
}
