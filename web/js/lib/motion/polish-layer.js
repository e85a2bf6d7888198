// The polish layer, started once the boot has drawn the sections: the site's fade-in, its own particles,
// title ornaments, section auras, a reveal that happens once, the current section's aura, the
// auras' and backdrops' parallax, and the lift and sheen of cards.
import { all, each, glyphElement, motionSections, onScrollFrames, pageBoxes, setVarsIfChanged, watchCurrentSection } from './dom.js';
import { hasIntersectionObserver, prefersReducedMotion } from './frame.js';
import { whenBooted } from '../shell/boot-end.js';
import {
  ORNAMENT_GLYPHS,
  indexTargets,
  normalisedOffset,
  polishParticle,
  polishParticleCount,
  polishRevealDelay,
  polishShift,
} from './motion-rules.js';

export const POLISH_REVEAL_TARGETS = Object.freeze([
  '.section-title',
  '.memory-stage',
  '.constellation-universe',
  '.little-grid > article',
  '.calendar28-shell',
  '.idea-panel',
  '.real-book',
  '.intimate-display',
  '.book30-library',
  '.chapter-divider',
]);
export const POLISH_CARDS = Object.freeze([
  '.memory-main',
  '.idea-panel',
  '.real-book',
  '.book30-entry',
  '.journey-card',
  '.game-card',
  '.flip-note',
  '.wish-card',
  '.intimate-display',
  '.little-live-scene',
]);
export const POLISH_STEPS = Object.freeze([
  'initReadyState',
  'initAmbient',
  'initTitleOrnaments',
  'initSectionAuras',
  'initReveal',
  'initCurrentSection',
  'initParallax',
  'initCards',
]);

// Reveal targets restyled per task.
const REVEAL_SLICE = 12;
// Where the painted backdrops follow the scroll (polish.css).
const BACKDROP_SHIFT_MEDIA = '(min-width: 760px) and (prefers-reduced-motion: no-preference)';

export function createPolish({ doc = document, win = window, random = Math.random } = {}) {
  const raf = (cb) => (typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame(cb) : win.setTimeout(cb, 16));
  const reduced = prefersReducedMotion(win);

  const steps = {
    // The site rises once every other step has restyled it (see `init`).
    initReadyState() {
      doc.body.classList.add('vl-polish');
    },

    initAmbient() {
      if (reduced || doc.getElementById('vl-polish-ambient')) return;
      const layer = doc.createElement('div');
      layer.id = 'vl-polish-ambient';
      layer.setAttribute('aria-hidden', 'true');
      const count = polishParticleCount(win.innerWidth);
      for (let i = 0; i < count; i += 1) {
        const shape = polishParticle(i, random);
        layer.append(glyphElement(doc, 'span', shape.className, shape));
      }
      doc.body.append(layer);
    },

    initTitleOrnaments() {
      for (const title of all(doc, '.section-title')) {
        if (title.querySelector(':scope > .vl-title-ornament')) continue;
        const ornament = doc.createElement('span');
        ornament.className = 'vl-title-ornament';
        ornament.setAttribute('aria-hidden', 'true');
        ornament.append(...ORNAMENT_GLYPHS.map((glyph) => glyphElement(doc, 'i', '', { glyph })));
        title.append(ornament);
      }
    },

    initSectionAuras() {
      for (const section of motionSections(doc)) {
        if (section.querySelector(':scope > .vl-section-aura')) continue;
        const aura = doc.createElement('div');
        aura.className = 'vl-section-aura';
        aura.setAttribute('aria-hidden', 'true');
        section.prepend(aura);
      }
    },

    // Returns its targets in slices, each restyled on its own: a delay set on a large card
    // restyles all it holds.
    initReveal() {
      const order = [
        ...indexTargets(
          POLISH_REVEAL_TARGETS.map((selector) => all(doc, selector)),
          false,
        ),
      ];
      const still = reduced || !hasIntersectionObserver(win);
      const observer = still
        ? null
        : new win.IntersectionObserver(
            (entries) => {
              for (const entry of entries) {
                if (!entry.isIntersecting) continue;
                entry.target.classList.add('vl-visible');
                observer.unobserve(entry.target);
              }
            },
            { threshold: 0.1, rootMargin: '0px 0px -6% 0px' },
          );
      const slices = [];
      for (let at = 0; at < order.length; at += REVEAL_SLICE) {
        slices.push(() => {
          for (const [el, i] of order.slice(at, at + REVEAL_SLICE)) {
            el.classList.add('vl-reveal');
            el.style.setProperty('--vl-delay', polishRevealDelay(i));
            if (still) el.classList.add('vl-visible');
            else observer.observe(el);
          }
        });
      }
      return slices;
    },

    initCurrentSection() {
      if (hasIntersectionObserver(win)) watchCurrentSection(win, motionSections(doc), 'vl-current-section', '-15% 0px -48% 0px');
    },

    // The first shift restyles all a section holds (it is inherited by its aura): one section per
    // slice, then the scroll takes over.
    initParallax() {
      if (reduced) return [];
      const sections = motionSections(doc);
      const written = new WeakMap();
      const boxes = pageBoxes(win, doc, sections);
      // The aura's shift goes on the aura, an empty element; the backdrop's on the section, as a
      // property that is not inherited (registered in polish.css). Either, written as an inherited
      // one on the section, restyled all it holds in every frame of a scroll.
      const backdrops = win.matchMedia ? win.matchMedia(BACKDROP_SHIFT_MEDIA) : null;
      const shift = (i) => {
        const { top, height } = boxes()[i];
        const value = polishShift(normalisedOffset(top - win.scrollY, height, win.innerHeight));
        const aura = sections[i].querySelector(':scope > .vl-section-aura');
        if (aura) setVarsIfChanged(aura, { '--polish-aura-shift': value }, written);
        if (backdrops && backdrops.matches) setVarsIfChanged(sections[i], { '--polish-section-shift': value }, written);
      };
      return [...sections.map((_, i) => () => shift(i)), () => onScrollFrames(win, () => sections.forEach((_, i) => shift(i)))];
    },

    initCards() {
      for (const card of all(doc, POLISH_CARDS.join(', '))) card.classList.add('vl-polish-card');
    },
  };

  // One step (or one slice of a step) per task, each restyled and laid out in its own task, so that
  // no single frame after the boot restyles the whole site; the site rises after the last.
  function init() {
    const queue = POLISH_STEPS.map((name) => [name, steps[name]]);
    const next = () => {
      if (!queue.length) {
        raf(() => raf(() => doc.body.classList.add('vl-polish-ready')));
        return;
      }
      const [name, fn] = queue.shift();
      let more = [];
      each('polish', {
        [name]: () => {
          more = fn() || [];
        },
      });
      queue.unshift(...more.map((slice, i) => [`${name} ${i + 1}`, slice]));
      doc.body.getBoundingClientRect();
      win.setTimeout(next, 0);
    };
    next();
  }

  // Once the document is parsed and the boot has drawn the sections.
  function start() {
    whenBooted(doc, win, init);
  }

  return { init, start, steps };
}
