// Offers the navigation and the effect starters to the boot, which calls them by name once the
// sections are drawn.
import { call, provide } from '../shell/hooks.js';
import { createNav } from '../shell/nav.js';

export function installMotion(win = window, doc = document) {
  const nav = createNav({ doc, win, openManageView: (filter) => call('openManageView', filter) });
  const entries = { initNav29: nav.initNav29 };
  for (const [name, fn] of Object.entries(entries)) provide(name, fn);
  return entries;
}
