// Bringing back built-in items: what is missing, and the restore itself. Works on the record
// passed in; DOM-free.
import { defaultBookSets, defaultBookTextSets, defaultGiftSets, defaultIdeas, defaultStoryItems, defaultWordSets } from '../store/defaults.js';
import { collectionOf } from '../store/record.js';

export const DEFAULT_BUILDERS = Object.freeze({
  story: defaultStoryItems,
  word: defaultWordSets,
  bookText: defaultBookTextSets,
  book: defaultBookSets,
  gift: defaultGiftSets,
  idea: defaultIdeas,
});
const RESTORABLE = Object.keys(DEFAULT_BUILDERS);

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);
const ids = (items) => new Set(items.filter(isObject).map((item) => item.id));

export function mergeMissingDefaults(current, defaults) {
  const present = ids(list(current));
  return [...list(current), ...list(defaults).filter((item) => !present.has(item.id))];
}

// Per kind and "all": what a restore would bring back. Built-in dates count as hidden keys.
export function manageMissingDefaults(record, data) {
  const missing = {};
  let all = 0;
  for (const kind of RESTORABLE) {
    const present = ids(list(record[collectionOf(kind)]));
    missing[kind] = DEFAULT_BUILDERS[kind](data).filter((item) => !present.has(item.id)).length;
    all += missing[kind];
  }
  missing.calendar = list(record.hiddenCalendarBuiltIns).length;
  missing.all = all + missing.calendar;
  return missing;
}

export const RESTORED_ALL = "Contenu d'origine restauré.";
export const RESTORED_KIND = "Éléments d'origine restaurés.";

// Restores in place and answers the message to persist with, or null for a kind that is neither
// "all" nor one of the seven. Restored items are the built-in versions, and their tombstones go.
export function restoreDefaultsInRecord(record, data, kind = 'all') {
  const kinds = kind === 'all' ? RESTORABLE : RESTORABLE.filter((k) => k === kind);
  if (kind !== 'all' && kind !== 'calendar' && kinds.length === 0) return null;
  const restored = new Map();
  for (const k of kinds) {
    const key = collectionOf(k);
    const defaults = DEFAULT_BUILDERS[k](data);
    record[key] = mergeMissingDefaults(record[key], defaults);
    restored.set(k, ids(defaults));
  }
  if (kind === 'all' || kind === 'calendar') record.hiddenCalendarBuiltIns = [];
  record.deletedItems = list(record.deletedItems).filter((t) => !(isObject(t) && restored.has(t.kind) && restored.get(t.kind).has(t.id)));
  return kind === 'all' ? RESTORED_ALL : RESTORED_KIND;
}
