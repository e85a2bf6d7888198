// Default items copied from the built-in content, and conversions of legacy collections.

export const STORY_THEMES = Object.freeze([
  Object.freeze({ theme: 'letters', painting: 'assets/images/painting-story.webp' }),
  Object.freeze({ theme: 'reunion', painting: 'assets/images/painting-reunion.webp' }),
  Object.freeze({ theme: 'cocoon', painting: 'assets/images/painting-little-things.webp' }),
  Object.freeze({ theme: 'nature', painting: 'assets/images/painting-hero.webp' }),
  Object.freeze({ theme: 'promise', painting: 'assets/images/painting-gifts.webp' }),
  Object.freeze({ theme: 'journey', painting: 'assets/images/painting-divider.webp' }),
]);

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);
const or = (value, fallback) => (value != null && value !== '' ? value : fallback);

// Maps the object entries of a list, keeping each entry's position for positional ids.
function mapEntries(entries, build) {
  const out = [];
  list(entries).forEach((entry, i) => {
    if (isObject(entry)) out.push(build(entry, i));
  });
  return out;
}

export function defaultStoryItems(data) {
  return mapEntries(data && data.story, (e, i) => {
    const fallback = STORY_THEMES[i % STORY_THEMES.length];
    return {
      id: `story-default-${i}`,
      date: or(e.date, ''),
      isoDate: or(e.isoDate, ''),
      eyebrow: or(e.eyebrow, 'NOTRE HISTOIRE'),
      title: or(e.title, 'Un souvenir'),
      text: or(e.text, ''),
      image: or(e.image, fallback.painting),
      backdrop: or(e.backdrop, fallback.painting),
      theme: or(e.theme, fallback.theme),
      builtIn: true,
    };
  });
}

export function defaultWordSets(data) {
  return mapEntries(data && data.constellationMoments, (e, i) => ({ ...e, id: `word-default-${i}`, builtIn: true }));
}

export function defaultBookTextSets(data) {
  return mapEntries(data && data.longLetters, (e, i) => ({ ...e, id: `booktext-default-${i}`, builtIn: true }));
}

export function defaultIdeas(data) {
  return mapEntries(data && data.ideas, (e, i) => ({
    id: `idea-default-${i}`,
    icon: or(e.icon, '✦'),
    title: or(e.title, 'Idée'),
    text: or(e.text, ''),
    rhythm: or(e.rhythm, ''),
    tone: or(e.tone, 'letter'),
    builtIn: true,
  }));
}

export function defaultGiftSets(data) {
  return mapEntries(data && data.lingerie, (e, i) => ({
    id: `gift-default-${i}`,
    title: or(e.name, `Envie ${i + 1}`),
    category: 'Ensemble',
    detail: or(e.detail, ''),
    image: or(e.image, ''),
    secondImage: or(e.secondImage, ''),
    // Copied: the built-in content is frozen and the editor changes links in place.
    links: Array.isArray(e.links) ? e.links.map((link) => ({ ...link })) : [],
    builtIn: true,
  }));
}

export function defaultBookSets(data) {
  return mapEntries(data && data.books, (e, i) => {
    const links = [];
    if (e.cultura) links.push({ label: 'Cultura', url: e.cultura });
    if (e.amazon) links.push({ label: 'Amazon', url: e.amazon });
    return {
      id: `book-default-${i}`,
      title: or(e.title, `Livre ${i + 1}`),
      author: or(e.author, ''),
      image: or(e.cover, or(e.image, '')),
      links,
      builtIn: true,
    };
  });
}

export function migrateLegacyWords(legacy) {
  return mapEntries(legacy, (e, i) => ({ ...e, id: or(e.id, `word-legacy-${i}`), builtIn: false }));
}

export function migrateLegacyBookTexts(legacy) {
  return mapEntries(legacy, (e, i) => ({ ...e, id: or(e.id, `booktext-legacy-${i}`), builtIn: false }));
}

function legacyLinks(e, defaultLabel) {
  if (Array.isArray(e.links)) return e.links;
  if (e.url) return [{ label: or(e.linkLabel, defaultLabel), url: e.url }];
  return [];
}

export function migrateLegacyBooks(legacy, now = Date.now()) {
  return mapEntries(legacy, (e, i) => ({
    id: or(e.id, `book-legacy-${i}`),
    title: or(e.title, `Livre ${i + 1}`),
    author: or(e.author, ''),
    image: or(e.image, or(e.cover, '')),
    links: legacyLinks(e, 'Voir le livre'),
    builtIn: false,
    createdAt: or(e.createdAt, now),
    updatedAt: or(e.updatedAt, now),
  }));
}

export function migrateLegacyGifts(legacy, now = Date.now()) {
  return mapEntries(legacy, (e, i) => ({
    id: or(e.id, `gift-legacy-${i}`),
    title: or(e.title, 'Envie'),
    category: or(e.category, 'Envie'),
    detail: or(e.note, or(e.detail, '')),
    image: or(e.image, ''),
    secondImage: or(e.secondImage, ''),
    links: legacyLinks(e, 'Voir'),
    builtIn: false,
    createdAt: or(e.createdAt, now),
    updatedAt: or(e.updatedAt, now),
  }));
}
