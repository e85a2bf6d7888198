// Publishes the app sync bridge and its applying flag from the main page script, before the sync
// and photo scripts look for it. The store is read when an operation runs, so the bridge may
// exist before the boot has loaded the record.
import { publish } from '../core/publish.js';
import { needs } from '../shell/needs.js';
import { createAppSync } from './app-sync.js';

// `deps`: { win, studio, storage, refreshViews(), updateProfileUI(), noteMerge (optional) }.
export function installAppSync(deps) {
  needs('installAppSync', deps, ['refreshViews', 'updateProfileUI']);
  const { win } = deps;
  win.VELUNE_SYNC_APPLYING = false;
  const bridge = createAppSync({
    studio: deps.studio,
    storage: deps.storage,
    setApplying: (on) => {
      win.VELUNE_SYNC_APPLYING = on;
    },
    refreshViews: deps.refreshViews,
    updateProfileUI: deps.updateProfileUI,
    noteMerge: deps.noteMerge,
  });
  publish('VELUNE_APP_SYNC', bridge);
  return bridge;
}
