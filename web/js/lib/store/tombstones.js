// Deletion records: at most one per kind and id, so a merge can tell a deletion from an absence.

export function rememberDeletion(record, kind, id, deletedAt, deletedBy) {
  if (!kind || !id) return;
  if (!Array.isArray(record.deletedItems)) record.deletedItems = [];
  const tombstone = { kind, id, deletedAt, deletedBy };
  const index = record.deletedItems.findIndex((t) => t && t.kind === kind && t.id === id);
  if (index >= 0) record.deletedItems[index] = tombstone;
  else record.deletedItems.push(tombstone);
}

export function clearDeletion(record, kind, id) {
  if (!Array.isArray(record.deletedItems)) return;
  record.deletedItems = record.deletedItems.filter((t) => !(t && t.kind === kind && t.id === id));
}

function asTime(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function tombstoneTime(tombstone) {
  return asTime(tombstone && tombstone.deletedAt);
}

export function itemTime(item) {
  if (!item) return 0;
  return asTime(item.updatedAt || item.createdAt || 0);
}
