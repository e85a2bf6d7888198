// Times that come from elsewhere (a backup file, a partner's snapshot) are bounded before a merge
// reads them: a clock far ahead would make a deletion beat every built-in item everywhere, or an
// edit beat every later one. DOM-free.
import { SNAPSHOT_CATEGORIES } from './categories.js';

// What two honest clocks may differ by.
export const CLOCK_SKEW_MS = 10 * 60 * 1000;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The times a merge compares: a tombstone's deletion, an item's last edit or, without one, its
// creation.
const TIME_FIELDS = ['deletedAt', 'updatedAt', 'createdAt'];

// Brings every such time later than now plus the skew back to now, in the content passed in (its
// tombstones and every collection a merge reads, legacy lists included). Answers how many entries
// were corrected.
export function boundFutureTimes(content, now) {
  if (!isObject(content)) return 0;
  const limit = now + CLOCK_SKEW_MS;
  const lists = [content.deletedItems];
  for (const cat of SNAPSHOT_CATEGORIES) lists.push(content[cat.key], cat.legacyKey && content[cat.legacyKey]);
  let corrected = 0;
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      if (!isObject(entry)) continue;
      let changed = false;
      for (const field of TIME_FIELDS) {
        const at = Number(entry[field]);
        if (entry[field] === undefined || entry[field] === null || entry[field] === '' || !(at > limit)) continue;
        entry[field] = now;
        changed = true;
      }
      if (changed) corrected += 1;
    }
  }
  return corrected;
}
