// The merge rules shared by backup import and snapshot sync: per item the later edit wins, and a
// tombstone removes every copy that is not newer than the deletion. Works on a record passed in;
// touches no DOM and no storage.
import { migrateLegacyBookTexts, migrateLegacyBooks, migrateLegacyGifts, migrateLegacyWords } from '../store/defaults.js';
import { itemTime, tombstoneTime } from '../store/tombstones.js';
import { categoryOf } from './categories.js';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);
const hasId = (item) => isObject(item) && item.id !== undefined && item.id !== null && item.id !== '';

const validTombstone = (t) => isObject(t) && Boolean(t.kind) && t.id !== undefined && t.id !== null && t.id !== '';

// One tombstone per kind and id, the latest deletion winning; on equal times the one seen first
// (the local one) stays. Order: first appearance of each kind and id.
export function mergeTombstones(record, incoming = []) {
  const byKind = new Map();
  const kept = [];
  for (const t of [...list(record.deletedItems), ...list(incoming)]) {
    if (!validTombstone(t)) continue;
    if (!byKind.has(t.kind)) byKind.set(t.kind, new Map());
    const positions = byKind.get(t.kind);
    const at = positions.get(t.id);
    if (at === undefined) {
      positions.set(t.id, kept.length);
      kept.push(t);
    } else if (tombstoneTime(t) > tombstoneTime(kept[at])) {
      kept[at] = t;
    }
  }
  record.deletedItems = kept;
}

export function latestTombstone(record, kind, id) {
  let latest;
  for (const t of list(record.deletedItems)) {
    if (!isObject(t) || t.kind !== kind || t.id !== id) continue;
    if (!latest || tombstoneTime(t) > tombstoneTime(latest)) latest = t;
  }
  return latest;
}

// Deletion time per id for one kind, the newest when a record carries several.
function deletionTimes(record, kind) {
  const times = new Map();
  for (const t of list(record.deletedItems)) {
    if (!isObject(t) || t.kind !== kind) continue;
    const at = tombstoneTime(t);
    if (!times.has(t.id) || at > times.get(t.id)) times.set(t.id, at);
  }
  return times;
}

export function mergeCollection(record, local, incoming, kind) {
  const items = list(local).filter(hasId);
  const index = new Map();
  items.forEach((item, i) => {
    if (!index.has(item.id)) index.set(item.id, i);
  });
  let added = 0;
  let updated = 0;
  let kept = 0;
  // Incoming versions older than ours that differ from it: the sync asks which were made at once.
  const passed = [];
  for (const item of list(incoming)) {
    if (!hasId(item)) continue;
    const at = index.get(item.id);
    if (at === undefined) {
      // Indexed too, so a second incoming copy of the same id merges instead of duplicating.
      index.set(item.id, items.length);
      items.push(item);
      added += 1;
    } else if (itemTime(item) > itemTime(items[at])) {
      items[at] = item;
      updated += 1;
    } else {
      kept += 1;
      if (itemTime(item) < itemTime(items[at]) && JSON.stringify(item) !== JSON.stringify(items[at])) passed.push({ item, kept: items[at] });
    }
  }
  const deletions = deletionTimes(record, kind);
  let deleted = 0;
  const survivors = items.filter((item) => {
    const at = deletions.get(item.id);
    if (at !== undefined && at >= itemTime(item)) {
      deleted += 1;
      return false;
    }
    return true;
  });
  return { items: survivors, added, updated, kept, deleted, passed };
}

const LEGACY_CONVERSIONS = {
  word: migrateLegacyWords,
  bookText: migrateLegacyBookTexts,
  book: migrateLegacyBooks,
  gift: migrateLegacyGifts,
};

// The incoming items of a category; an older export's legacy list is converted, and converted
// books and gifts without times get `now`, so they replace local items of the same id.
export function incomingCollection(content, category, now = Date.now()) {
  const cat = categoryOf(category);
  if (!cat || !isObject(content)) return [];
  if (Array.isArray(content[cat.key])) return content[cat.key];
  if (cat.legacyKey && Array.isArray(content[cat.legacyKey])) return LEGACY_CONVERSIONS[category](content[cat.legacyKey], now);
  return [];
}

function uniteHiddenKeys(own, incoming) {
  const keys = new Set();
  for (const key of [...list(own), ...list(incoming)]) {
    if (typeof key === 'string' && key !== '') keys.add(key);
  }
  return [...keys];
}

const NOT_APPLIED = Object.freeze({ applied: false, added: 0, updated: 0, deleted: 0 });

// Removes the local items of a category that its tombstones outdate, with nothing incoming: a
// partner's snapshot whose list is empty because the last item was deleted still carries that
// deletion.
export function applyCategoryTombstones(record, category) {
  const cat = categoryOf(category);
  if (!cat || !Array.isArray(record[cat.key])) return 0;
  const result = mergeCollection(record, record[cat.key], [], category);
  const deleted = record[cat.key].length - result.items.length;
  if (deleted > 0) record[cat.key] = result.items;
  return deleted;
}

// A category whose incoming list is empty is left alone: its tombstones wait in the record for
// the next merge that brings items of that kind. Hidden built-in calendar keys only accumulate.
export function mergeSelectedCategory(record, content, category, now = Date.now()) {
  const cat = categoryOf(category);
  if (!cat) return { ...NOT_APPLIED };
  const source = isObject(content) ? content : {};
  const incoming = incomingCollection(source, category, now);
  const calendarPresent = category === 'calendar' && (Array.isArray(source.calendar) || Array.isArray(source.hiddenCalendarBuiltIns));
  if (incoming.length === 0 && !calendarPresent) return { ...NOT_APPLIED };
  const result = mergeCollection(record, record[cat.key], incoming, category);
  record[cat.key] = result.items;
  if (category === 'calendar' && Array.isArray(source.hiddenCalendarBuiltIns)) {
    record.hiddenCalendarBuiltIns = uniteHiddenKeys(record.hiddenCalendarBuiltIns, source.hiddenCalendarBuiltIns);
  }
  return {
    applied: true,
    added: result.added,
    updated: result.updated,
    deleted: result.deleted,
    items: result.items,
    kept: result.kept,
    passed: result.passed,
  };
}
