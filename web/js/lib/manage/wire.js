// The main page script's part for the manage panel, backups and the app sync bridge: installed
// before the boot, so the bridge exists before the sync and photo scripts look for it.
import { installAppSync } from '../bridge/install.js';
import { installManage } from './install.js';

export function installManageAndBridge(win = window, doc = document) {
  installManage(win, doc);
  installAppSync(win);
}
