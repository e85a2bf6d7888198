// The second group of motion: heart bursts, the current section and its scroll variables, the
// focus pulse of titles, the cursor aura, the book cover's tilt, magnetic controls, the counters,
// the train, the calendar's stagger, awake books and the dividers' hearts.
import {
  all,
  clickPoint,
  each,
  glyphElement,
  motionSections,
  onScrollFrames,
  pageBoxes,
  setVars,
  setVarsIfChanged,
  trackPointer,
  watchCurrentSection,
} from './dom.js';
import { finePointer, hasIntersectionObserver, prefersReducedMotion } from './frame.js';
import {
  CAL_POP_LIMIT,
  COUNTER_IDS,
  DIVIDER_HEART_GLYPHS,
  approach,
  burstHearts,
  calDelay,
  countValue,
  counterTarget,
  counterTiming,
  magnetVars,
  normalisedOffset,
  sectionScrollVars,
  tiltVars,
} from './motion-rules.js';

const BURST_LIFE_MS = 1150;
export const BURST_TARGETS = Object.freeze([
  '#wish-star',
  '.real-book__links a',
  '.intimate-links a',
  '.memory-date-btn',
  '.constellation-node',
  '.book30-entry',
  '#book30-open-cover',
  '#book30-reader-prev',
  '#book30-reader-next',
  '.hero__buttons .button',
]);
const PAPER_QUIET = 'button, a, .module-item-actions';
const POINTER_MIN_WIDTH = 760;
// The tilt stays off up to 760 px inclusive.
const TILT_MIN_WIDTH = 761;
const TRAIN_PHASE_MS = 2400;
const CAL_REDRAW_WAIT_MS = 20;
const CAL_TRIGGERS = '[data-cal28-view], #cal28-prev, #cal28-next, #cal28-today';
const CAL_CELLS = '.calendar28-day, .calendar28-week-row, .calendar28-agenda-day';

export function createV15Motion({ doc = document, win = window, random = Math.random } = {}) {
  const now = () => (win.performance && typeof win.performance.now === 'function' ? win.performance.now() : Date.now());
  const raf = (cb) => (typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame(cb) : win.setTimeout(() => cb(now()), 16));

  function burstHeartV15(x, y) {
    const host = doc.getElementById('floating-hearts-v15');
    if (!host) return;
    const made = burstHearts(random).map((shape) => {
      const el = glyphElement(doc, 'span', '', shape);
      el.style.left = `${x}px`;
      el.style.top = `${y}px`;
      host.append(el);
      return el;
    });
    win.setTimeout(() => made.forEach((el) => el.remove()), BURST_LIFE_MS);
  }

  // Counts the element's text from 0 up to `target`, one step per frame.
  function animateNumberV15(el, target, duration = 1100) {
    if (!el || !Number.isFinite(target)) return;
    const start = now();
    const span = Math.max(1, duration);
    const step = () => {
      const p = Math.min(1, (now() - start) / span);
      el.textContent = String(countValue(target, p));
      if (p < 1) raf(step);
    };
    raf(step);
  }

  function bindBursts() {
    const onClick = (event) => {
      if (prefersReducedMotion(win)) return;
      const { x, y } = clickPoint(event, event.currentTarget);
      burstHeartV15(x, y);
    };
    const targets = new Set(BURST_TARGETS.flatMap((selector) => all(doc, selector)));
    for (const el of targets) el.addEventListener('click', onClick);

    const paper = doc.getElementById('book30-reader-paper');
    if (!paper || paper.getAttribute('data-romantic-burst') === '1') return;
    paper.setAttribute('data-romantic-burst', '1');
    paper.addEventListener('click', (event) => {
      if (prefersReducedMotion(win)) return;
      if (event.target instanceof win.Element && event.target.closest(PAPER_QUIET)) return;
      if (event.clientX || event.clientY) {
        burstHeartV15(event.clientX, event.clientY);
        return;
      }
      const r = paper.getBoundingClientRect();
      burstHeartV15(r.left + r.width * 0.72, r.top + r.height * 0.46);
    });
  }

  // A section coming into view lifts its title once. Played as an animation of the title: restarting
  // a class forced a layout of the page in the observer's callback, once per section a jump passed.
  const TITLE_IN = [
    { opacity: 0.68, transform: 'translateY(8px)' },
    { opacity: 1, transform: 'none' },
  ];
  function watchFocusPulse(sections) {
    const observer = new win.IntersectionObserver(
      (entries) => {
        if (prefersReducedMotion(win)) return;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < 0.42) continue;
          const title = entry.target.querySelector('.section-title');
          if (title && typeof title.animate === 'function') title.animate(TITLE_IN, { duration: 520, easing: 'cubic-bezier(0.2, 0.75, 0.2, 1)' });
        }
      },
      { threshold: 0.42 },
    );
    sections.forEach((section) => observer.observe(section));
  }

  // Each section's glow follows the scroll. Its values go on the glow itself, an empty element:
  // written on the section, they restyled all it holds in every frame of a scroll.
  function watchScroll(sections) {
    const written = new WeakMap();
    const glowing = sections.filter((section) => section.classList.contains('section'));
    const glows = glowing.map((section) => {
      let glow = section.querySelector(':scope > .app50-section-glow');
      if (!glow) {
        glow = doc.createElement('div');
        glow.className = 'app50-section-glow';
        glow.setAttribute('aria-hidden', 'true');
        section.append(glow);
      }
      return glow;
    });
    const boxes = pageBoxes(win, doc, glowing);
    onScrollFrames(win, () => {
      const y = win.scrollY;
      boxes().forEach(({ top, height }, i) =>
        setVarsIfChanged(glows[i], sectionScrollVars(normalisedOffset(top - y, height, win.innerHeight)), written),
      );
    });
  }

  function cursorAura() {
    const aura = doc.getElementById('cursor-aura-v15');
    if (!aura) return;
    let x = win.innerWidth / 2;
    let y = win.innerHeight / 2;
    let tx = x;
    let ty = y;
    win.addEventListener(
      'pointermove',
      (event) => {
        tx = event.clientX;
        ty = event.clientY;
        aura.classList.add('is-visible');
      },
      { passive: true },
    );
    doc.addEventListener(
      'pointerout',
      (event) => {
        if (!event.relatedTarget) aura.classList.remove('is-visible');
      },
      { passive: true },
    );
    let written = '';
    const loop = () => {
      x = approach(x, tx);
      y = approach(y, ty);
      const transform = `translate3d(${x.toFixed(1)}px, ${y.toFixed(1)}px, 0)`;
      if (transform !== written) {
        written = transform;
        aura.style.transform = transform;
      }
      raf(loop);
    };
    raf(loop);
  }

  function tilt() {
    const cover = doc.getElementById('book30-open-cover');
    if (!cover) return;
    cover.classList.add('tilt-v15');
    trackPointer(win, cover, (at) => setVars(cover, at ? tiltVars(at.nx, at.ny) : tiltVars(0, 0)), { minWidth: TILT_MIN_WIDTH });
  }

  function magnets() {
    for (const control of all(doc, '.memory-arrow, .calendar28-navigation button')) {
      trackPointer(win, control, (at) => setVars(control, at ? magnetVars(at.fx, at.fy) : magnetVars(0.5, 0.5)), { minWidth: POINTER_MIN_WIDTH });
    }
  }

  function counters() {
    COUNTER_IDS.forEach((id, i) => {
      const el = doc.getElementById(id);
      const target = el ? counterTarget(el.textContent) : null;
      if (target === null) return;
      const { wait, duration } = counterTiming(i);
      el.textContent = '0';
      win.setTimeout(() => animateNumberV15(el, target, duration), wait);
    });
  }

  function train() {
    const el = doc.querySelector('.divider-train .tiny-train');
    if (!el || prefersReducedMotion(win)) return;
    let phase = 0;
    win.setInterval(() => {
      phase = 1 - phase;
      el.classList.toggle('is-moving', phase === 1);
    }, TRAIN_PHASE_MS);
  }

  function calendarStagger() {
    const section = doc.getElementById('calendrier');
    if (!section) return;
    section.addEventListener('click', (event) => {
      if (!(event.target instanceof win.Element) || !event.target.closest(CAL_TRIGGERS)) return;
      win.setTimeout(() => {
        const cells = all(section, CAL_CELLS).slice(0, CAL_POP_LIMIT);
        if (!cells.length) return;
        cells.forEach((cell, i) => {
          cell.style.setProperty('--cal-delay', calDelay(i));
          cell.classList.remove('cal28-pop');
        });
        void section.offsetWidth;
        cells.forEach((cell) => cell.classList.add('cal28-pop'));
      }, CAL_REDRAW_WAIT_MS);
    });
  }

  function booksAwake() {
    if (!hasIntersectionObserver(win)) return;
    const books = all(doc, '.real-book');
    const observer = new win.IntersectionObserver(
      (entries) => entries.forEach((entry) => entry.target.classList.toggle('book-awake-v15', entry.isIntersecting)),
      { threshold: 0.35 },
    );
    books.forEach((book) => observer.observe(book));
  }

  function dividerHearts() {
    for (const divider of all(doc, '.chapter-divider')) {
      if (divider.querySelector(':scope > .app51-divider-hearts')) continue;
      const strip = doc.createElement('div');
      strip.className = 'app51-divider-hearts';
      strip.setAttribute('aria-hidden', 'true');
      strip.append(...DIVIDER_HEART_GLYPHS.map((glyph) => glyphElement(doc, 'i', '', { glyph })));
      divider.append(strip);
    }
  }

  function initV15Motion() {
    const sections = motionSections(doc);
    const observing = hasIntersectionObserver(win);
    const lively = !prefersReducedMotion(win);
    const pointerEffects = lively && finePointer(win);
    each('initV15Motion', {
      bursts: bindBursts,
      current: () => observing && watchCurrentSection(win, sections, 'is-current-section', '-18% 0px -52% 0px'),
      pulse: () => observing && watchFocusPulse(sections),
      scroll: () => watchScroll(sections),
      aura: () => pointerEffects && cursorAura(),
      tilt: () => pointerEffects && tilt(),
      magnets: () => pointerEffects && magnets(),
      counters,
      train,
      calendar: calendarStagger,
      books: booksAwake,
      dividers: dividerHearts,
    });
  }

  return { initV15Motion, animateNumberV15, burstHeartV15 };
}
