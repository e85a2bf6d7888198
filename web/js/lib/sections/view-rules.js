// Pure rules of the collection views: star positions, numbering, the readings' count in words and
// the paragraphs of the book reader.

export const pad2 = (n) => String(n).padStart(2, '0');

// The place of turn `i` of a golden-angle spiral on the map, in percent; `r` its distance from
// the centre (42 on even turns, 35 on odd ones unless given).
export function spiralPoint(i, r = i % 2 === 0 ? 42 : 35) {
  const a = ((-84 + 137.508 * i) * Math.PI) / 180;
  const x = Math.min(93, Math.max(7, 50 + Math.cos(a) * r));
  const y = Math.min(92, Math.max(8, 50 + Math.sin(a) * r * 0.86));
  return { x, y };
}

const hasPlace = (word) => Boolean(word) && Number.isFinite(word.x) && Number.isFinite(word.y);

// Two stars closer than this (percent of the map, either way) would cover each other's number.
export const STAR_GAP = 12;
// How many further turns of the spiral a new star may try for a free place, and the distances
// from the centre they go round at: inside the ring of the built-in stars as well as on it, never
// as near as the centre's medallion.
const SPIRAL_TRIES = 64;
const TRY_RADII = [42, 35, 27];

const ADD_NODE = { x: 92, y: 92 };

const gap = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

// Stored places stay; a word without one takes the first turn of the spiral, from its own index
// on, that keeps clear of every star placed so far, or else the turn farthest from them. The
// places depend on the list alone, so both devices draw the same sky.
export function starPositions(words) {
  // The "Ajouter" node sits in the bottom right corner.
  const placed = [ADD_NODE, ...words.filter(hasPlace).map((w) => ({ x: w.x, y: w.y }))];
  return words.map((word, i) => {
    if (hasPlace(word)) return { x: word.x, y: word.y };
    let best = null;
    let bestGap = -1;
    for (let t = 0; t < SPIRAL_TRIES; t += 1) {
      const point = t === 0 ? spiralPoint(i) : spiralPoint(i + t, TRY_RADII[t % TRY_RADII.length]);
      const nearest = placed.reduce((m, p) => Math.min(m, gap(point, p)), Infinity);
      if (nearest >= STAR_GAP) {
        best = point;
        break;
      }
      if (nearest > bestGap) {
        best = point;
        bestGap = nearest;
      }
    }
    placed.push(best);
    return best;
  });
}

export function constellationMoments(words) {
  const places = starPositions(words);
  return words.map((word, i) => ({
    ...word,
    ...places[i],
    category: word.category || 'NOTRE MOT',
    custom: !word.builtIn,
  }));
}

const COUNT_WORDS = [
  'Aucun livre',
  'Un livre',
  'Deux livres',
  'Trois livres',
  'Quatre livres',
  'Cinq livres',
  'Six livres',
  'Sept livres',
  'Huit livres',
  'Neuf livres',
  'Dix livres',
  'Onze livres',
  'Douze livres',
];

export function bookCountWords(n) {
  return n >= 0 && n <= 12 ? COUNT_WORDS[n] : `${n} livres`;
}

// Paragraphs at every run of two or more line feeds; the lines left inside stay as breaks.
export function splitParagraphs(text) {
  return String(text == null ? '' : text)
    .replace(/\r\n?/g, '\n')
    .split(/\n{2,}/)
    .filter((p) => p.trim() !== '');
}
