// Publishes the app sync bridge and its applying flag from the main page script. The store is
// read when an operation runs, so the bridge exists before the boot has loaded the record.
import { pageStorage } from '../core/page-storage.js';
import { publish } from '../core/publish.js';
import { refreshAllViews } from '../manage/refresh.js';
import { app } from '../shell/app-context.js';
import { call } from '../shell/hooks.js';
import { createAppSync } from './app-sync.js';

export function installAppSync(win = window) {
  win.VELUNE_SYNC_APPLYING = false;
  const bridge = createAppSync({
    get studio() {
      return app.studio;
    },
    get storage() {
      return pageStorage(win);
    },
    setApplying: (on) => {
      win.VELUNE_SYNC_APPLYING = on;
    },
    refreshViews: refreshAllViews,
    updateProfileUI: () => call('updateProfileUI'),
  });
  publish('VELUNE_APP_SYNC', bridge);
  return bridge;
}
