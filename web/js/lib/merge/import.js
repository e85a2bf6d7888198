// Merging the content of a backup into a record, for the ticked categories. Works on the record
// passed in; the caller decides whether and when to write it.
import { orderedTransferCategories } from './categories.js';
import { boundFutureTimes } from './future-times.js';
import { mergeSelectedCategory, mergeTombstones } from './merge.js';

export const NOTHING_SELECTED_IN_FILE = 'La sauvegarde ne contient aucune des catégories sélectionnées.';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);

// `deviceId`: called only when the record has none. Result: { ok, applied, added, updated,
// deleted, corrected }; ok is false when the content holds nothing of the ticked categories;
// corrected counts the entries whose times lay in the future and were brought back to now.
// The content's far-future times are corrected in place.
export function mergeBackupContent(record, content, categories, { now = Date.now(), deviceId } = {}) {
  const ticked = orderedTransferCategories(categories);
  const source = isObject(content) ? content : {};
  const corrected = boundFutureTimes(source, now);
  const tombstones = list(source.deletedItems).filter(
    (t) => isObject(t) && ticked.includes(t.kind) && t.id !== undefined && t.id !== null && t.id !== '',
  );
  mergeTombstones(record, tombstones);
  const totals = { applied: 0, added: 0, updated: 0, deleted: 0, corrected };
  for (const category of ticked) {
    const result = mergeSelectedCategory(record, source, category, now);
    if (!result.applied) continue;
    totals.applied += 1;
    totals.added += result.added;
    totals.updated += result.updated;
    totals.deleted += result.deleted;
  }
  if (totals.applied === 0 && tombstones.length === 0) return { ok: false, ...totals };
  const own = isObject(record.sync) && record.sync.deviceId;
  record.sync = { deviceId: own || deviceId(), lastMergeAt: new Date(now).toISOString() };
  return { ok: true, ...totals };
}
