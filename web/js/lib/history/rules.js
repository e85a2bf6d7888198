// What the local history keeps: the version an item had before something replaced it, the item a
// deletion took away, and how both are bounded. DOM-free; the store and the views build on it.
import { KIND_COLLECTIONS } from '../store/record.js';

export const HISTORY_KINDS = Object.freeze(['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea', 'photo']);
// Kinds kept only when deleted: a photo's caption has no versions to go back to.
const DELETIONS_ONLY = new Set(['photo']);
export const CAUSES = Object.freeze(['edit', 'partner', 'import', 'restore']);

const DAY_MS = 24 * 60 * 60 * 1000;
export const HISTORY_LIMITS = Object.freeze({
  perItem: 30,
  versionAgeMs: 60 * DAY_MS,
  deletedAgeMs: 30 * DAY_MS,
  // Characters of stored item text, versions and deleted items together.
  totalChars: 16 * 1024 * 1024,
});

// Who signs and when: an edit of these alone (a save without a change) is no new version.
const SIGNATURE = new Set(['createdAt', 'updatedAt', 'createdBy', 'updatedBy']);

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const asTime = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

export const itemKey = (kind, id) => `${kind}:${id}`;

// Key order never makes two equal contents differ: a partner's copy may list fields otherwise.
function stable(value) {
  if (Array.isArray(value)) return `[${value.map(stable).join(',')}]`;
  if (isObject(value)) {
    const keys = Object.keys(value)
      .filter((k) => value[k] !== undefined)
      .sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${stable(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value === undefined ? null : value);
}

export function contentText(item) {
  const content = {};
  for (const [k, v] of Object.entries(item)) if (!SIGNATURE.has(k)) content[k] = v;
  return stable(content);
}

// key → { kind, id, item, raw } for every item of the seven kinds that has an id. The content
// text is worked out only for items whose raw text changed: most of a record never does.
export function indexRecord(record) {
  const index = new Map();
  if (!isObject(record)) return index;
  for (const kind of HISTORY_KINDS) {
    const list = record[KIND_COLLECTIONS[kind]];
    if (!Array.isArray(list)) continue;
    for (const item of list) {
      if (!isObject(item) || item.id === undefined || item.id === null || item.id === '') continue;
      const key = itemKey(kind, item.id);
      if (!index.has(key)) index.set(key, { kind, id: String(item.id), item, raw: JSON.stringify(item) });
    }
  }
  return index;
}

// A kept index holds only raw texts (see slimIndex); the item is read back when needed.
const itemOf = (entry) => entry.item || JSON.parse(entry.raw);

// The index as kept between two writes: texts only, no object graph for the collector to walk.
export function slimIndex(index) {
  const slim = new Map();
  for (const [key, entry] of index) slim.set(key, { kind: entry.kind, id: entry.id, raw: entry.raw });
  return slim;
}

const madeBy = (item) => item.updatedBy || item.createdBy || '';
const madeAt = (item) => asTime(item.updatedAt || item.createdAt || 0);

// One write of the record, compared with the one before it. `ctx`: { cause, at, profile, device,
// origins (key → device that made the current version), tombstones (the new record's) }.
// Answers the replaced versions and the deleted items to keep, and the origins to note.
export function captureChanges(before, after, ctx) {
  const cause = CAUSES.includes(ctx.cause) ? ctx.cause : 'edit';
  const origins = ctx.origins || new Map();
  const versions = [];
  const deletions = [];
  const madeHere = [];
  // What a kept version and a kept deletion both say of the item they keep.
  const kept = (key, was) => {
    const item = itemOf(was);
    return {
      key,
      kind: was.kind,
      itemId: was.id,
      item,
      by: madeBy(item),
      madeAt: madeAt(item),
      device: origins.get(key) || '',
      cause,
      size: was.raw.length,
    };
  };
  const content = (entry) => {
    if (entry.content === undefined) entry.content = contentText(itemOf(entry));
    return entry.content;
  };
  for (const [key, now] of after) {
    const was = before.get(key);
    if (was && (was.raw === now.raw || content(was) === content(now))) continue;
    madeHere.push(key);
    if (!was || DELETIONS_ONLY.has(was.kind)) continue;
    versions.push({ ...kept(key, was), at: ctx.at, replacedBy: madeBy(now.item) || ctx.profile || '' });
  }
  const tombstones = new Map();
  for (const t of Array.isArray(ctx.tombstones) ? ctx.tombstones : []) if (isObject(t)) tombstones.set(itemKey(t.kind, t.id), t);
  for (const [key, was] of before) {
    if (after.has(key)) continue;
    const t = tombstones.get(key);
    deletions.push({ ...kept(key, was), at: t ? asTime(t.deletedAt) || ctx.at : ctx.at, deletedBy: (t && t.deletedBy) || ctx.profile || '' });
  }
  return { versions, deletions, origins: madeHere.map((key) => [key, ctx.device || '']) };
}

// A partner's version made at the same time as ours, which lost to ours in a merge: kept like a
// replaced version, from the partner's device, replaced by ours.
export function passedOverVersion({ kind, item, kept }, { at, device }) {
  return {
    key: itemKey(kind, item.id),
    kind,
    itemId: String(item.id),
    item,
    by: madeBy(item),
    madeAt: madeAt(item),
    device: device || '',
    cause: 'partner',
    size: JSON.stringify(item).length,
    at,
    replacedBy: madeBy(kept),
  };
}

// A partner's version replaced ours: was it made without ever seeing ours? Ours must come from
// this device, and the partner must not have merged anything since ours was made. The partner's
// last merge is the sign, not our last push: a run pushes right before it pulls, so the two
// conflicting versions always meet just after a successful push.
export function simultaneous(version, { thisDevice, profile, partnerLastMergeAt }) {
  if (version.cause !== 'partner') return false;
  const ours = version.device ? version.device === thisDevice : version.by === profile;
  if (!ours) return false;
  const merged = Date.parse(partnerLastMergeAt || '');
  return !Number.isFinite(merged) || merged < version.madeAt;
}

// Entries { id, key, at, size }: which to drop, oldest going first. Versions older than their age
// limit go, then all but the newest `perItem` of an item, then the oldest of all until the whole
// fits the size cap (`kept` counts what deleted items already take).
export function pruneVersions(entries, now, limits = HISTORY_LIMITS, kept = 0) {
  const drop = new Set();
  const newestFirst = [...entries].sort((a, b) => b.at - a.at);
  const perKey = new Map();
  for (const entry of newestFirst) {
    if (now - entry.at > limits.versionAgeMs) {
      drop.add(entry.id);
      continue;
    }
    const n = (perKey.get(entry.key) || 0) + 1;
    perKey.set(entry.key, n);
    if (n > limits.perItem) drop.add(entry.id);
  }
  let total = kept;
  for (const entry of newestFirst) if (!drop.has(entry.id)) total += entry.size || 0;
  for (let i = newestFirst.length - 1; i >= 0 && total > limits.totalChars; i -= 1) {
    const entry = newestFirst[i];
    if (drop.has(entry.id)) continue;
    drop.add(entry.id);
    total -= entry.size || 0;
  }
  return [...drop];
}

export function pruneDeleted(entries, now, limits = HISTORY_LIMITS) {
  return entries.filter((entry) => now - entry.at > limits.deletedAgeMs).map((entry) => entry.key);
}

// The "recently deleted" list: items still gone, deleted within the limit, newest first.
export function recentlyDeleted(entries, present, now, limits = HISTORY_LIMITS) {
  return entries.filter((entry) => !present.has(entry.key) && now - entry.at <= limits.deletedAgeMs).sort((a, b) => b.at - a.at);
}

// An older version or a deleted item brought back: a new edit, newer than any tombstone, so it
// wins the merge on every device.
export function revivedItem(item, now, profile) {
  const copy = JSON.parse(JSON.stringify(item));
  copy.createdAt = copy.createdAt || now;
  copy.createdBy = copy.createdBy || profile;
  copy.updatedAt = now;
  copy.updatedBy = profile;
  return copy;
}
