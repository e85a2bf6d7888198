// The navigation's arithmetic, free of the DOM: its list of sections and their labels, which
// section is current for a scroll position, where the tab bar scrolls to centre an item, and how
// full the reading progress bar is.

// Dock order; the header names each with its own, longer label.
export const NAV_ITEMS = Object.freeze([
  { id: 'velune', glyph: '⌂', dock: 'Velune', label: 'Velune' },
  { id: 'histoire', glyph: '❦', dock: 'Histoire', label: 'Notre histoire' },
  { id: 'calendrier', glyph: '◌', dock: 'Dates', label: 'Calendrier' },
  { id: 'ensemble', glyph: '✦', dock: 'Idées', label: 'À deux' },
  { id: 'livres', glyph: '▥', dock: 'Lectures', label: 'Lectures' },
  { id: 'envies', glyph: '♡', dock: 'Envies', label: 'Envies' },
  { id: 'livre-nous', glyph: '❧', dock: 'Livre', label: 'Zuvez az Erez' },
]);

export const mainTargets = Object.freeze(NAV_ITEMS.map((item) => item.id));
export const sectionLabels = Object.freeze(Object.fromEntries(NAV_ITEMS.map((item) => [item.id, item.label])));

export const FIRST_SECTION = 'velune';
export const RAIL_MIN_WIDTH = 1100;
export const SCROLLED_AFTER_PX = 80;
const MARKER_SHARE = 0.34;
const MARKER_MAX_PX = 290;

export function sectionLabel(id) {
  return Object.prototype.hasOwnProperty.call(sectionLabels, id) ? sectionLabels[id] : sectionLabels[FIRST_SECTION];
}

// How far below the top of the viewport a section's top must pass to become current.
export function markerDepth(viewportHeight) {
  return Math.min(viewportHeight * MARKER_SHARE, MARKER_MAX_PX);
}

// `topOf(id)`: the section's top in page coordinates, or null when the page lacks it. The last
// section at or above the marker wins; the first entry holds when none has passed it.
export function currentSection(topOf, marker, targets = mainTargets) {
  let candidate = FIRST_SECTION;
  for (const id of targets) {
    const top = topOf(id);
    if (top === null || top === undefined || !Number.isFinite(top)) continue;
    if (top <= marker) candidate = id;
  }
  return candidate;
}

// Horizontal scroll of the tab bar that puts a link in its middle.
export function centredScrollLeft(linkLeft, linkWidth, dockInnerWidth) {
  return Math.max(0, linkLeft - (dockInnerWidth - linkWidth) / 2);
}

// Share of the page scrolled, 0 … 1; a page that cannot scroll is at 0.
export function progressScale(scrollY, scrollHeight, viewportHeight) {
  const max = scrollHeight - viewportHeight;
  if (!(max > 0)) return 0;
  return Math.min(1, Math.max(0, scrollY / max));
}

export const isRail = (viewportWidth) => viewportWidth >= RAIL_MIN_WIDTH;
