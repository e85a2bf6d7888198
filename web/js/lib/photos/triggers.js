// When the photo script acts on its own: the vault opening, merges from sync, coming online, a new
// space key and a 45 s timer while the page is visible.

export const FLUSH_PERIOD_MS = 45000;

// `actions`: { redraw(), flush(), cleanupOrphans(), refreshDecorations() }.
export function installPhotoTriggers(win, actions) {
  const visible = () => win.document.visibilityState === 'visible';
  win.addEventListener('velune:vault-ready', () => {
    actions.redraw();
    actions.purgeExpired();
    actions.flush();
    actions.cleanupOrphans();
    actions.refreshDecorations();
  });
  win.addEventListener('velune:content-persist', (event) => {
    if (!event.detail || event.detail.source !== 'sync') return;
    actions.redraw();
    actions.cleanupOrphans();
    actions.refreshDecorations();
  });
  win.addEventListener('online', () => actions.flush());
  // Uploads refused while this device lacked the space's new key go as soon as it has it: after the
  // flush under way, if any, whose refusal ends its own round.
  win.addEventListener('velune:space-key', () => Promise.resolve(actions.flush()).then(() => actions.flush()));
  return win.setInterval(() => {
    if (visible()) actions.flush();
  }, FLUSH_PERIOD_MS);
}
