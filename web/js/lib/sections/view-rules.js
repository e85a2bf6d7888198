// Pure rules of the collection views: star positions, numbering, the readings' count in words and
// the paragraphs of the book reader.

export const pad2 = (n) => String(n).padStart(2, '0');

// A word without a stored place follows a golden-angle spiral by its index among all words.
export function starPosition(word, i) {
  if (word && Number.isFinite(word.x) && Number.isFinite(word.y)) return { x: word.x, y: word.y };
  const r = i % 2 === 0 ? 42 : 35;
  const a = ((-84 + 137.508 * i) * Math.PI) / 180;
  const x = Math.min(93, Math.max(7, 50 + Math.cos(a) * r));
  const y = Math.min(92, Math.max(8, 50 + Math.sin(a) * r * 0.86));
  return { x, y };
}

export function constellationMoments(words) {
  return words.map((word, i) => ({
    ...word,
    ...starPosition(word, i),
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
