// When runs happen: after local changes (one shared 900 ms timer), after the vault opens, on coming
// online or visible, and every 30 s while the page is visible.

export const CHANGE_DELAY_MS = 900;
export const VAULT_READY_DELAY_MS = 700;
export const PERIOD_MS = 30000;

// `engine` from createSyncEngine; `win` the window (or a stand-in with the same members).
export function createTriggers(win, engine) {
  let changeTimer = null;

  function afterChange() {
    win.clearTimeout(changeTimer);
    changeTimer = win.setTimeout(() => {
      changeTimer = null;
      engine.syncNow();
    }, CHANGE_DELAY_MS);
  }

  const visible = () => win.document.visibilityState === 'visible';

  function install() {
    win.addEventListener('velune:content-persist', (event) => {
      if (event.detail && event.detail.source === 'sync') return;
      try {
        engine.markDirty();
      } catch (error) {
        win.console.warn('Synchronisation Velune', error);
      }
      afterChange();
    });
    win.addEventListener('velune:vault-ready', () => win.setTimeout(() => engine.syncNow(), VAULT_READY_DELAY_MS));
    win.addEventListener('online', () => engine.syncNow());
    win.document.addEventListener('visibilitychange', () => {
      if (visible()) engine.syncNow();
    });
    win.setInterval(() => {
      if (visible()) engine.syncNow();
    }, PERIOD_MS);
  }

  return { install, afterChange };
}
