// The romance layer's drifting glyphs, the click hearts of meaningful buttons and the one-time
// charm beside each section title.
import { clickPoint, each, glyphElement, motionSections, spawnAt } from './dom.js';
import { hasIntersectionObserver, prefersReducedMotion } from './frame.js';
import { CHARM_GLYPHS, clickHearts, floatCount, floatGlyph } from './motion-rules.js';

const CLICK_HEART_TARGETS = '.hero__buttons .button, .module-manage-button, .idea-panel, .real-book';
const CLICK_HEART_LIFE_MS = 900;
const CHARM_THRESHOLD = 0.36;
const CHARM_ALIVE_AFTER_MS = 40;
const CHARM_LIFE_MS = 4200;

export function createDecor({ doc = document, win = window, random = Math.random } = {}) {
  function fillRomanceLayer(layer) {
    const count = floatCount(win.innerWidth);
    const glyphs = Array.from({ length: count }, (_, i) => {
      const shape = floatGlyph(i, random);
      return glyphElement(doc, 'span', shape.className, shape);
    });
    layer.replaceChildren(...glyphs);
  }

  function bindClickHearts() {
    doc.addEventListener('click', (event) => {
      const target = event.target instanceof win.Element ? event.target.closest(CLICK_HEART_TARGETS) : null;
      if (!target) return;
      const { x, y } = clickPoint(event, target);
      spawnAt(win, doc, doc.body, { className: 'app53-click-heart', shapes: clickHearts(random), x, y, lifeMs: CLICK_HEART_LIFE_MS });
    });
  }

  function charm(section) {
    const title = section.querySelector('.section-title');
    if (!title || title.getAttribute('data-charmed') === '1') return;
    title.setAttribute('data-charmed', '1');
    const el = doc.createElement('div');
    el.className = 'app53-section-charm';
    el.setAttribute('aria-hidden', 'true');
    el.append(...CHARM_GLYPHS.map((glyph) => glyphElement(doc, 'i', '', { glyph })));
    title.append(el);
    win.setTimeout(() => el.classList.add('is-alive'), CHARM_ALIVE_AFTER_MS);
    win.setTimeout(() => el.remove(), CHARM_LIFE_MS);
  }

  function watchCharms() {
    if (!hasIntersectionObserver(win)) return;
    const observer = new win.IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < CHARM_THRESHOLD) continue;
          charm(entry.target);
          observer.unobserve(entry.target);
        }
      },
      { threshold: CHARM_THRESHOLD },
    );
    motionSections(doc).forEach((section) => observer.observe(section));
  }

  function initApp53Decor() {
    const layer = doc.getElementById('app53-romance-layer');
    if (!layer || prefersReducedMotion(win)) return;
    each('initApp53Decor', { glyphs: () => fillRomanceLayer(layer), hearts: bindClickHearts, charms: watchCharms });
  }

  return { initApp53Decor };
}
