// Categories of a backup or a merge: an item kind, its record lists and the legacy list an older
// export may carry instead.

// In checkbox order; the order of a backup's `selection` and of an import's merges.
export const TRANSFER_CATEGORIES = Object.freeze([
  Object.freeze({ id: 'story', label: 'Histoire', key: 'storyItems', legacyKey: null }),
  Object.freeze({ id: 'word', label: 'Mots', key: 'wordSets', legacyKey: 'words' }),
  Object.freeze({ id: 'bookText', label: 'Zuvez az Erez', key: 'bookTextSets', legacyKey: 'bookTexts' }),
  Object.freeze({ id: 'calendar', label: 'Calendrier', key: 'calendar', legacyKey: null }),
  Object.freeze({ id: 'book', label: 'Lectures', key: 'bookSets', legacyKey: 'books' }),
  Object.freeze({ id: 'gift', label: 'Envies', key: 'giftSets', legacyKey: 'gifts' }),
  Object.freeze({ id: 'idea', label: 'Idées', key: 'ideas', legacyKey: null }),
]);

// Photos have no checkbox: only the sync bridge merges them, last.
export const PHOTO_CATEGORY = Object.freeze({ id: 'photo', label: 'Photos', key: 'photos', legacyKey: null });

export const SNAPSHOT_CATEGORIES = Object.freeze([...TRANSFER_CATEGORIES, PHOTO_CATEGORY]);

export const TRANSFER_IDS = Object.freeze(TRANSFER_CATEGORIES.map((c) => c.id));
export const SNAPSHOT_IDS = Object.freeze(SNAPSHOT_CATEGORIES.map((c) => c.id));

export function categoryOf(id) {
  return SNAPSHOT_CATEGORIES.find((c) => c.id === id) || null;
}

// The ticked categories in checkbox order, each once; anything else is dropped.
export function orderedTransferCategories(ids) {
  const wanted = new Set(Array.isArray(ids) ? ids : []);
  return TRANSFER_IDS.filter((id) => wanted.has(id));
}
