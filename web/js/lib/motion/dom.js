// Small DOM helpers shared by the effects: writing custom properties, making short-lived glyphs,
// finding where a click happened, following the pointer and the scroll.
import { frameCoalescer } from './frame.js';
import { mostVisible, pointerFractions } from './motion-rules.js';

export function setVars(el, vars) {
  for (const [name, value] of Object.entries(vars)) el.style.setProperty(name, value);
}

// Writes only the properties whose text changed since the last write on this element.
export function setVarsIfChanged(el, vars, cache) {
  let last = cache.get(el);
  if (!last) cache.set(el, (last = {}));
  for (const [name, value] of Object.entries(vars)) {
    if (last[name] === value) continue;
    last[name] = value;
    el.style.setProperty(name, value);
  }
}

export function glyphElement(doc, tag, className, shape) {
  const el = doc.createElement(tag);
  el.className = className;
  el.textContent = shape.glyph;
  if (shape.vars) setVars(el, shape.vars);
  return el;
}

// Glyphs placed at a viewport point, appended to `parent` and removed after `lifeMs`.
export function spawnAt(win, doc, parent, { tag = 'span', className, shapes, x, y, lifeMs }) {
  const made = shapes.map((shape) => {
    const el = glyphElement(doc, tag, className, shape);
    el.setAttribute('aria-hidden', 'true');
    el.style.left = `${x}px`;
    el.style.top = `${y}px`;
    parent.append(el);
    return el;
  });
  win.setTimeout(() => made.forEach((el) => el.remove()), lifeMs);
  return made;
}

export function centreOf(el) {
  const r = el.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

// A keyboard click carries no coordinates: the element's centre stands in for them.
export function clickPoint(event, el) {
  if (event && (event.clientX || event.clientY)) return { x: event.clientX, y: event.clientY };
  return centreOf(el);
}

export const all = (doc, selector) => Array.from(doc.querySelectorAll(selector));
export const motionSections = (doc) => all(doc, '[data-motion-section]');

// Runs each part of an effect on its own, so one missing piece leaves the others running.
export function each(name, parts) {
  for (const [part, fn] of Object.entries(parts)) {
    try {
      fn();
    } catch (error) {
      console.warn(`Décor : ${name} (${part})`, error);
    }
  }
}

// Follows the pointer over `el`: `apply` gets its fractions (pointerFractions) once per frame,
// or null once it has left or while the viewport is narrower than `minWidth`.
export function trackPointer(win, el, apply, { minWidth = 0, passive = false } = {}) {
  let pointer = null;
  const write = frameCoalescer(win, () => {
    apply(pointer && win.innerWidth >= minWidth ? pointerFractions(pointer.x, pointer.y, el.getBoundingClientRect()) : null);
  });
  el.addEventListener(
    'pointermove',
    (event) => {
      pointer = { x: event.clientX, y: event.clientY };
      write();
    },
    { passive },
  );
  el.addEventListener(
    'pointerleave',
    () => {
      pointer = null;
      write();
    },
    { passive },
  );
}

// Runs `update` in the next frame and then at most once per frame while the page scrolls or
// resizes. The first one waits for the frame: run at once, its measures would force a layout of the
// whole page in the middle of the boot.
export function onScrollFrames(win, update) {
  const request = frameCoalescer(win, update);
  win.addEventListener('scroll', request, { passive: true });
  win.addEventListener('resize', request, { passive: true });
  request();
}

// Keeps `className` on the one section of `sections` that an observer sees most of.
export function watchCurrentSection(win, sections, className, rootMargin) {
  const observer = new win.IntersectionObserver(
    (entries) => {
      const best = mostVisible(entries);
      if (!best) return;
      for (const section of sections) section.classList.toggle(className, section === best.target);
    },
    { threshold: [0.18, 0.35, 0.55], rootMargin },
  );
  sections.forEach((section) => observer.observe(section));
}

// The page-coordinate top and height of each element, measured again only after the window
// resizes or something in main changes size: scroll frames then compute offsets from scrollY
// alone and never force a layout after another effect's writes.
export function pageBoxes(win, doc, elements) {
  let boxes = null;
  const invalidate = () => {
    boxes = null;
  };
  if (typeof win.ResizeObserver === 'function') {
    const observer = new win.ResizeObserver(invalidate);
    const main = doc.querySelector('main');
    for (const child of main ? Array.from(main.children) : elements) observer.observe(child);
  }
  win.addEventListener('resize', invalidate, { passive: true });
  return () => {
    if (!boxes) {
      boxes = elements.map((el) => {
        const r = el.getBoundingClientRect();
        return { top: r.top + win.scrollY, height: r.height };
      });
    }
    return boxes;
  };
}
