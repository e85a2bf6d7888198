// The first reveal layer (blur and bob as targets come and go) and the glow that follows the
// pointer over the journeys card and the wish display.
import { all, each, setVars, trackPointer } from './dom.js';
import { hasIntersectionObserver, prefersReducedMotion } from './frame.js';
import { indexTargets, revealDelay } from './motion-rules.js';

export const REVEAL_V13_TARGETS = Object.freeze([
  '.section-title',
  '.memory-stage',
  '.constellation-universe',
  '.book30-library',
  '.gifts-grid > article',
  '.gifts-empty',
  '.envies-block',
  '.manage-summary > article',
  '.manage-backup-card',
  '.manage-browser',
  '.little-grid > article',
  '.calendar28-shell',
  '.idea-panel',
  '.real-book',
  '.intimate-picker',
  '.chapter-divider',
]);
const GLOW_TARGETS = '.journey-card, .intimate-display';
const POINTER_MIN_WIDTH = 760;

export function createV13Effects({ doc = document, win = window } = {}) {
  function reveal() {
    const order = indexTargets(
      REVEAL_V13_TARGETS.map((selector) => all(doc, selector)),
      true,
    );
    for (const [el, i] of order) {
      el.classList.add('reveal-v13');
      el.style.setProperty('--reveal-delay', revealDelay(i));
    }
    if (!hasIntersectionObserver(win) || prefersReducedMotion(win)) {
      for (const el of order.keys()) el.classList.add('is-visible');
      return;
    }
    const observer = new win.IntersectionObserver(
      (entries) => entries.forEach((entry) => entry.target.classList.toggle('is-visible', entry.isIntersecting)),
      { threshold: 0.12, rootMargin: '0px 0px -8% 0px' },
    );
    for (const el of order.keys()) observer.observe(el);
  }

  function glow() {
    for (const card of all(doc, GLOW_TARGETS)) {
      card.classList.add('v13-glow-card');
      trackPointer(win, card, (at) => at && setVars(card, { '--gx': `${(at.fx * 100).toFixed(1)}%`, '--gy': `${(at.fy * 100).toFixed(1)}%` }), {
        minWidth: POINTER_MIN_WIDTH,
      });
    }
  }

  function initV13Effects() {
    each('initV13Effects', { reveal, glow });
  }

  return { initV13Effects };
}
