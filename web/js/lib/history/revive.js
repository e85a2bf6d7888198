// Bringing back a kept version or a deleted item into the record, as a new edit. DOM-free.
import { collectionOf } from '../store/record.js';
import { revivedItem } from './rules.js';

// Puts the item back at its place when its id is there, else at the end, and lifts its tombstone.
// Answers the item written into the record.
export function reviveIntoRecord(studio, kind, item, now) {
  const key = collectionOf(kind);
  if (!key) throw new Error('Cet élément ne peut pas être restauré.');
  const fresh = revivedItem(item, now, studio.activeProfileId());
  if (!Array.isArray(studio.userContent[key])) studio.userContent[key] = [];
  const list = studio.userContent[key];
  const at = list.findIndex((entry) => entry && entry.id === fresh.id);
  if (at >= 0) list[at] = fresh;
  else list.push(fresh);
  studio.clearDeletion(kind, fresh.id);
  return fresh;
}
