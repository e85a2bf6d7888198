// The navigation and the effect starters of the main page script, which the boot runs once the
// sections are drawn, and the two routines the effects share.
import { needs } from '../shell/needs.js';
import { createNav } from '../shell/nav.js';
import { createDecor } from './decor.js';
import { createV13Effects } from './effects-v13.js';
import { createLittleScene } from './little-scene.js';
import { createV15Motion } from './motion-v15.js';

// `deps`: { doc, win, openManageView(filter) } — the dock's manage button opens the panel.
export function createMotion(deps) {
  needs('createMotion', deps, ['openManageView']);
  const { doc, win } = deps;
  const nav = createNav({ doc, win, openManageView: deps.openManageView });
  const decor = createDecor({ doc, win });
  const scene = createLittleScene({ doc, win });
  const v13 = createV13Effects({ doc, win });
  const v15 = createV15Motion({ doc, win });
  return {
    initNav29: nav.initNav29,
    initApp53Decor: decor.initApp53Decor,
    initApp60LittleScene: scene.initApp60LittleScene,
    initV13Effects: v13.initV13Effects,
    initV15Motion: v15.initV15Motion,
    animateNumberV15: v15.animateNumberV15,
    burstHeartV15: v15.burstHeartV15,
  };
}
