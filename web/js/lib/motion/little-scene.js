// The wish star's sparks and the little live scene's depth, which follows the pointer.
import { centreOf, each, setVars, spawnAt, trackPointer } from './dom.js';
import { prefersReducedMotion } from './frame.js';
import { littleSceneVars, wishSparks } from './motion-rules.js';

const SPARK_LIFE_MS = 1000;
const POINTER_MIN_WIDTH = 760;

export function createLittleScene({ doc = document, win = window, random = Math.random } = {}) {
  function bindWishStar() {
    const star = doc.getElementById('wish-star');
    if (!star || star.getAttribute('data-app60-burst') === '1') return;
    star.setAttribute('data-app60-burst', '1');
    star.addEventListener('click', () => {
      const { x, y } = centreOf(star);
      spawnAt(win, doc, doc.body, { tag: 'i', className: 'app60-wish-burst', shapes: wishSparks(random), x, y, lifeMs: SPARK_LIFE_MS });
    });
  }

  function bindDepth() {
    const scene = doc.querySelector('.little-live-scene');
    if (!scene || prefersReducedMotion(win)) return;
    trackPointer(win, scene, (at) => setVars(scene, at ? littleSceneVars(at.nx, at.ny) : littleSceneVars(0, 0)), {
      minWidth: POINTER_MIN_WIDTH,
      passive: true,
    });
  }

  function initApp60LittleScene() {
    each('initApp60LittleScene', { wish: bindWishStar, depth: bindDepth });
  }

  return { initApp60LittleScene };
}
