// The user content record: its shape, the empty record and loading with legacy migrations.
import {
  defaultBookSets,
  defaultBookTextSets,
  defaultGiftSets,
  defaultIdeas,
  defaultStoryItems,
  defaultWordSets,
  migrateLegacyBookTexts,
  migrateLegacyBooks,
  migrateLegacyGifts,
  migrateLegacyWords,
} from './defaults.js';

export const CONTENT_KEY = 'velune-user-content-v1';

export const KIND_COLLECTIONS = Object.freeze({
  story: 'storyItems',
  word: 'wordSets',
  bookText: 'bookTextSets',
  calendar: 'calendar',
  book: 'bookSets',
  gift: 'giftSets',
  idea: 'ideas',
  photo: 'photos',
});

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
// Entries that are not objects cannot be items: drop them so no view trips on them.
const objects = (value) => (Array.isArray(value) ? value.filter(isObject) : []);
const strings = (value) => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : []);

// Current collections: the stored list if the property exists at all, else the defaults
// (followed by the conversion of the legacy list where one exists).
const CURRENT = [
  ['wordSets', defaultWordSets, 'words', migrateLegacyWords],
  ['bookTextSets', defaultBookTextSets, 'bookTexts', migrateLegacyBookTexts],
  ['ideas', defaultIdeas, null, null],
  ['giftSets', defaultGiftSets, 'gifts', migrateLegacyGifts],
  ['storyItems', defaultStoryItems, null, null],
  ['bookSets', defaultBookSets, 'books', migrateLegacyBooks],
];

function assemble(parts) {
  // Field order is the order the record is written in.
  return {
    words: parts.words,
    bookTexts: parts.bookTexts,
    calendar: parts.calendar,
    books: parts.books,
    gifts: parts.gifts,
    wordSets: parts.wordSets,
    bookTextSets: parts.bookTextSets,
    ideas: parts.ideas,
    giftSets: parts.giftSets,
    storyItems: parts.storyItems,
    bookSets: parts.bookSets,
    hiddenCalendarBuiltIns: parts.hiddenCalendarBuiltIns,
    profile: { active: parts.active },
    photos: parts.photos,
    deletedItems: parts.deletedItems,
    sync: { deviceId: parts.deviceId, lastMergeAt: parts.lastMergeAt },
  };
}

export function emptyRecord(data, deviceId) {
  return assemble({
    words: [],
    bookTexts: [],
    calendar: [],
    books: [],
    gifts: [],
    wordSets: defaultWordSets(data),
    bookTextSets: defaultBookTextSets(data),
    ideas: defaultIdeas(data),
    giftSets: defaultGiftSets(data),
    storyItems: defaultStoryItems(data),
    bookSets: defaultBookSets(data),
    hiddenCalendarBuiltIns: [],
    active: 'tavrin',
    photos: [],
    deletedItems: [],
    deviceId,
    lastMergeAt: '',
  });
}

// `text` is the stored JSON (or null); `deviceId` a function called only when needed.
export function loadRecord(text, data, deviceId, now = Date.now()) {
  try {
    if (text == null) return emptyRecord(data, deviceId());
    const stored = JSON.parse(text);
    if (!isObject(stored)) return emptyRecord(data, deviceId());
    const parts = {
      words: objects(stored.words),
      bookTexts: objects(stored.bookTexts),
      gifts: objects(stored.gifts),
      books: objects(stored.books),
      calendar: objects(stored.calendar),
      hiddenCalendarBuiltIns: strings(stored.hiddenCalendarBuiltIns),
      photos: objects(stored.photos),
      deletedItems: objects(stored.deletedItems),
    };
    for (const [key, defaults, legacyKey, migrate] of CURRENT) {
      if (Object.prototype.hasOwnProperty.call(stored, key)) {
        parts[key] = objects(stored[key]);
      } else {
        parts[key] = defaults(data);
        if (legacyKey) parts[key] = parts[key].concat(migrate(stored[legacyKey], now));
      }
    }
    parts.active = isObject(stored.profile) && stored.profile.active === 'quenda' ? 'quenda' : 'tavrin';
    const sync = isObject(stored.sync) ? stored.sync : {};
    parts.deviceId = sync.deviceId ? String(sync.deviceId) : deviceId();
    parts.lastMergeAt = sync.lastMergeAt ? String(sync.lastMergeAt) : '';
    return assemble(parts);
  } catch (error) {
    console.warn('Contenu local illisible, contenu de départ utilisé', error);
    return emptyRecord(data, deviceId());
  }
}

export function collectionOf(kind) {
  return Object.prototype.hasOwnProperty.call(KIND_COLLECTIONS, kind) ? KIND_COLLECTIONS[kind] : null;
}
