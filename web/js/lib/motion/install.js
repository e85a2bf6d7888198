// Offers the navigation and the effect starters to the boot, which calls them by name once the
// sections are drawn.
import { call, provide } from '../shell/hooks.js';
import { createNav } from '../shell/nav.js';
import { createDecor } from './decor.js';
import { createV13Effects } from './effects-v13.js';
import { createLittleScene } from './little-scene.js';
import { createV15Motion } from './motion-v15.js';

export function installMotion(win = window, doc = document) {
  const nav = createNav({ doc, win, openManageView: (filter) => call('openManageView', filter) });
  const decor = createDecor({ doc, win });
  const scene = createLittleScene({ doc, win });
  const v13 = createV13Effects({ doc, win });
  const v15 = createV15Motion({ doc, win });
  const entries = {
    initNav29: nav.initNav29,
    initApp53Decor: decor.initApp53Decor,
    initApp60LittleScene: scene.initApp60LittleScene,
    initV13Effects: v13.initV13Effects,
    initV15Motion: v15.initV15Motion,
    animateNumberV15: v15.animateNumberV15,
    burstHeartV15: v15.burstHeartV15,
  };
  for (const [name, fn] of Object.entries(entries)) provide(name, fn);
  return entries;
}
