// The symbols and emoji the page writes, as small font files of our own served with the page:
// many systems lack a face for ✦ ❧ ⌁ ◌ ▥ or for emoji, and would draw empty boxes. Each OFL
// font from npm is cut down at build time to the characters the page's sources use.
import fs from 'node:fs';
import path from 'node:path';
import fontverter from 'fontverter';
import subsetFont from 'subset-font';

export const SYMBOL_FAMILY = 'Velune Symbols';

// In order of preference: a character goes to the first font that covers it.
// Pictographs (U+1F000 up) go to the emoji font first: the symbols fonts claim some of them in
// their ranges without drawing them.
const PICTOGRAPH = (cp) => cp >= 0x1f000;
const SOURCES = [
  { pkg: '@fontsource/noto-emoji', out: 'emoji', only: PICTOGRAPH },
  { pkg: '@fontsource/noto-sans-symbols-2', out: 'symbols-2' },
  { pkg: '@fontsource/noto-sans-symbols', out: 'symbols' },
  { pkg: '@fontsource/noto-sans-math', out: 'math' },
  { pkg: '@fontsource/noto-emoji', out: 'emoji-text' },
];
const JOINERS = [0x200d, 0xfe0e, 0xfe0f];

// Code points from U+2100 up (letterlike symbols, arrows, shapes, dingbats, emoji…) that appear in
// the page's sources, CSS escapes included. Text faces cover what lies below.
export function usedSymbols(texts) {
  const found = new Set();
  for (const text of texts) {
    for (const ch of text) {
      const cp = ch.codePointAt(0);
      // Private use and variation selectors are not characters of their own.
      if (cp >= 0x2100 && !(cp >= 0xe000 && cp <= 0xf8ff) && !(cp >= 0xfe00 && cp <= 0xfe0f)) found.add(cp);
    }
    for (const m of text.matchAll(/\\([0-9a-fA-F]{4,6})/g)) {
      const cp = parseInt(m[1], 16);
      if (cp >= 0x2100) found.add(cp);
    }
  }
  return found;
}

function parseRanges(text) {
  return text.split(',').map((part) => {
    const [a, b] = part.trim().replace(/^U\+/i, '').split('-');
    return [parseInt(a, 16), parseInt(b || a, 16)];
  });
}

// Every woff2 face of a fontsource package at weight 400 with its unicode-range.
function faces(root, pkg) {
  const dir = path.join(root, 'node_modules', pkg);
  const css = fs.readFileSync(path.join(dir, '400.css'), 'utf8');
  const out = [];
  for (const block of css.split('@font-face').slice(1)) {
    const src = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(block);
    const range = /unicode-range:\s*([^;]+);/.exec(block);
    if (!src || !range) continue;
    out.push({ path: path.join(dir, 'files', src[1]), ranges: parseRanges(range[1]) });
  }
  return out;
}

// Each cmap subtable of an sfnt: its format and offset and, for format 4, where its segment
// arrays start.
function* cmapSubtables(sfnt) {
  let cmap = -1;
  for (let i = 0; i < sfnt.readUInt16BE(4); i += 1) {
    const at = 12 + i * 16;
    if (sfnt.toString('latin1', at, at + 4) === 'cmap') cmap = sfnt.readUInt32BE(at + 8);
  }
  if (cmap < 0) return;
  for (let i = 0; i < sfnt.readUInt16BE(cmap + 2); i += 1) {
    const at = cmap + sfnt.readUInt32BE(cmap + 4 + i * 8 + 4);
    const format = sfnt.readUInt16BE(at);
    if (format !== 4) {
      yield { format, at };
      continue;
    }
    const segs = sfnt.readUInt16BE(at + 6) / 2;
    const ends = at + 14;
    const starts = ends + segs * 2 + 2;
    const deltas = starts + segs * 2;
    yield { format, at, segs, ends, starts, deltas, offsets: deltas + segs * 2 };
  }
}

// The characters a font really draws, from its cmap (formats 4 and 12): the ranges fontsource
// declares are wider than what some faces hold.
export function cmapCodePoints(sfnt) {
  const found = new Set();
  for (const { format, at, segs, ends, starts, deltas, offsets } of cmapSubtables(sfnt)) {
    if (format === 4) {
      for (let k = 0; k < segs; k += 1) {
        const end = sfnt.readUInt16BE(ends + k * 2);
        const start = sfnt.readUInt16BE(starts + k * 2);
        const delta = sfnt.readInt16BE(deltas + k * 2);
        const offset = sfnt.readUInt16BE(offsets + k * 2);
        for (let cp = start; cp <= end && cp !== 0xffff; cp += 1) {
          let glyph;
          if (offset === 0) glyph = (cp + delta) & 0xffff;
          else {
            const g = sfnt.readUInt16BE(offsets + k * 2 + offset + (cp - start) * 2);
            glyph = g === 0 ? 0 : (g + delta) & 0xffff;
          }
          if (glyph) found.add(cp);
        }
      }
    } else if (format === 12) {
      const groups = sfnt.readUInt32BE(at + 12);
      for (let k = 0; k < groups; k += 1) {
        const g = at + 16 + k * 12;
        const end = sfnt.readUInt32BE(g + 4);
        for (let cp = sfnt.readUInt32BE(g); cp <= end; cp += 1) found.add(cp);
      }
    }
  }
  return found;
}

const covers = (ranges, cp) => ranges.some(([a, b]) => cp >= a && cp <= b);

function rangeText(cps) {
  const sorted = [...cps].sort((a, b) => a - b);
  const parts = [];
  for (let i = 0; i < sorted.length;) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j += 1;
    const hex = (n) => n.toString(16).toUpperCase();
    parts.push(i === j ? `U+${hex(sorted[i])}` : `U+${hex(sorted[i])}-${hex(sorted[j])}`);
    i = j + 1;
  }
  return parts.join(', ');
}

// One face of the family, for exactly the given characters; URLs are relative to the sheets.
const faceRule = (file, cps) =>
  `@font-face { font-family: "${SYMBOL_FAMILY}"; font-style: normal; font-weight: 100 900; font-display: block; ` +
  `src: url("../fonts/${file}") format("woff2"); unicode-range: ${rangeText(cps)}; }`;

// Moves the cmap entries of `from` to `to` in an sfnt that maps only `from` (besides the 0xFFFF
// terminator), so one glyph serves another code point. Formats 4 and 12.
export function remapSingle(sfnt, from, to) {
  const out = Buffer.from(sfnt);
  let moved = 0;
  for (const { format, at, segs, ends, starts, deltas, offsets } of cmapSubtables(out)) {
    if (format === 4) {
      for (let k = 0; k < segs; k += 1) {
        if (out.readUInt16BE(starts + k * 2) !== from || out.readUInt16BE(ends + k * 2) !== from) continue;
        out.writeUInt16BE(to, starts + k * 2);
        out.writeUInt16BE(to, ends + k * 2);
        if (out.readUInt16BE(offsets + k * 2) === 0) {
          const glyph = (from + out.readInt16BE(deltas + k * 2)) & 0xffff;
          out.writeUInt16BE((glyph - to) & 0xffff, deltas + k * 2);
        }
        moved += 1;
      }
    } else if (format === 12) {
      const groups = out.readUInt32BE(at + 12);
      for (let k = 0; k < groups; k += 1) {
        const g = at + 16 + k * 12;
        if (out.readUInt32BE(g) !== from || out.readUInt32BE(g + 4) !== from) continue;
        out.writeUInt32BE(to, g);
        out.writeUInt32BE(to, g + 4);
        moved += 1;
      }
    }
  }
  if (!moved) throw new Error(`no cmap entry for U+${from.toString(16)}`);
  return out;
}

// The full-width plus "＋" is drawn only by CJK faces, far too large to carry: it borrows the plain
// plus of the symbols font.
const BORROWED = [{ cp: 0xff0b, from: 0x2b, pkg: '@fontsource/noto-sans-symbols-2', file: 'noto-sans-symbols-2-latin-400-normal.woff2' }];

async function borrowedFaces(root, wanted, fontsDir) {
  const rules = [];
  for (const b of BORROWED) {
    if (!wanted.has(b.cp)) continue;
    const original = fs.readFileSync(path.join(root, 'node_modules', b.pkg, 'files', b.file));
    const cut = await subsetFont(original, String.fromCodePoint(b.from), { targetFormat: 'sfnt' });
    const bytes = await fontverter.convert(remapSingle(cut, b.from, b.cp), 'woff2');
    const name = `velune-borrowed-${b.cp.toString(16)}.woff2`;
    fs.writeFileSync(path.join(fontsDir, name), bytes);
    wanted.delete(b.cp);
    rules.push(faceRule(name, [b.cp]));
  }
  return rules;
}

// Writes the cut fonts into `fontsDir` and answers the @font-face rules, with URLs relative to
// the style sheets' folder.
export async function buildSymbolFonts(root, texts, fontsDir) {
  const wanted = usedSymbols(texts);
  const left = new Set(wanted);
  fs.mkdirSync(fontsDir, { recursive: true });
  const rules = await borrowedFaces(root, left, fontsDir);
  for (const source of SOURCES) {
    for (const [n, face] of faces(root, source.pkg).entries()) {
      const candidates = [...left].filter((cp) => covers(face.ranges, cp) && (!source.only || source.only(cp)));
      if (!candidates.length) continue;
      const original = fs.readFileSync(face.path);
      const drawn = cmapCodePoints(await fontverter.convert(original, 'sfnt'));
      const mine = candidates.filter((cp) => drawn.has(cp));
      if (!mine.length) continue;
      const text = String.fromCodePoint(...mine, ...JOINERS);
      const bytes = await subsetFont(original, text, { targetFormat: 'woff2' });
      const name = `velune-${source.out}-${n}.woff2`;
      fs.writeFileSync(path.join(fontsDir, name), bytes);
      for (const cp of mine) left.delete(cp);
      rules.push(faceRule(name, mine));
    }
  }
  return { css: `${rules.join('\n')}\n`, covered: [...wanted].filter((cp) => !left.has(cp)), missing: [...left] };
}
