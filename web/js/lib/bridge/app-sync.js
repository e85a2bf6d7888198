// The app sync bridge: how the sync and photo scripts reach the content record. Reads hand out
// deep copies; every change goes through the store's persistence, so it raises the persist event.
// DOM-free: the store, the view refresh and the applying flag come in through `env`.
import { PROFILE_CHOSEN_KEY } from '../core/settings.js';
import { SNAPSHOT_IDS } from '../merge/categories.js';
import { boundFutureTimes } from '../merge/future-times.js';
import { applyCategoryTombstones, mergeSelectedCategory, mergeTombstones } from '../merge/merge.js';
import { isProfileId, profileName } from '../store/profiles.js';
import { collectionOf } from '../store/record.js';
import { itemTime } from '../store/tombstones.js';

export const DEFAULT_SOURCE_NAME = 'un autre appareil';

// Collections whose items may point at photos.
const PHOTO_HOLDERS = ['storyItems', 'wordSets', 'bookTextSets', 'calendar', 'bookSets', 'giftSets', 'ideas'];

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const emptyId = (id) => id === undefined || id === null || id === '';
const timeOf = (iso) => {
  const at = Date.parse(iso || '');
  return Number.isFinite(at) ? at : 0;
};

/*
 * Of the partner's versions that lost to ours in a merge, those made at the same time as ours: ours
 * made on this profile after the partner last merged anything (so the partner never saw it), theirs
 * made by the other profile after this device last merged (so this device never saw it either). A
 * stale copy the partner merely kept from before is older than our last merge and is left out.
 */
export function passedOverAtOnce(passed, { profile, ownLastMergeAt, partnerLastMergeAt }) {
  const ours = timeOf(ownLastMergeAt);
  const theirs = timeOf(partnerLastMergeAt);
  return passed.filter(({ item, kept }) => {
    const partner = item.updatedBy || item.createdBy || '';
    if (!partner || partner === profile || (kept.updatedBy || kept.createdBy) !== profile) return false;
    return itemTime(item) > ours && itemTime(kept) > theirs;
  });
}

// `env`: { studio, storage, setApplying(on), refreshViews(), updateProfileUI(), now(),
//         noteMerge({ device, lastMergeAt, passedOver }) (optional: tells the local history whose
//         merge it is, and the partner's versions that lost to ours although made without seeing them) }.
export function createAppSync(env) {
  const now = () => (env.now ? env.now() : Date.now());
  const record = () => env.studio.userContent;
  const photos = () => {
    const r = record();
    if (!Array.isArray(r.photos)) r.photos = [];
    return r.photos;
  };

  function rememberDeviceChoice(id) {
    try {
      env.storage.setItem(PROFILE_CHOSEN_KEY, id);
    } catch {
      // The record still carries the profile; only the device choice is lost.
    }
  }

  function exportSnapshot() {
    return copy(record());
  }

  function activeProfile() {
    return env.studio.activeProfileId();
  }

  function listPhotos() {
    const list = record().photos;
    return Array.isArray(list) ? copy(list) : [];
  }

  function getPhoto(id) {
    const list = record().photos;
    const found = Array.isArray(list) ? list.find((p) => isObject(p) && p.id === id) : undefined;
    return found ? copy(found) : null;
  }

  function upsertPhoto(meta) {
    if (!isObject(meta) || emptyId(meta.id)) return false;
    // A copy, so the caller's object never becomes part of the record.
    const entry = copy(meta);
    const list = photos();
    const at = list.findIndex((p) => isObject(p) && p.id === entry.id);
    if (at >= 0) list[at] = { ...list[at], ...entry };
    else list.push(entry);
    env.studio.clearDeletion('photo', entry.id);
    env.studio.studioPersist(at >= 0 ? 'Photo mise à jour.' : 'Photo ajoutée.');
    return true;
  }

  function deletePhoto(id) {
    if (emptyId(id)) return false;
    env.studio.rememberDeletion('photo', id);
    const r = record();
    r.photos = photos().filter((p) => !(isObject(p) && p.id === id));
    const profile = env.studio.activeProfileId();
    for (const key of PHOTO_HOLDERS) {
      if (!Array.isArray(r[key])) continue;
      for (const item of r[key]) {
        if (!isObject(item) || !Array.isArray(item.photoIds) || !item.photoIds.includes(id)) continue;
        item.photoIds = item.photoIds.filter((p) => p !== id);
        // A fresh change time makes the removal win over older copies on other devices.
        item.updatedAt = now();
        item.updatedBy = profile;
      }
    }
    env.studio.studioPersist('Photo supprimée du Velune.');
    env.refreshViews();
    return true;
  }

  function findContent(kind, id) {
    if (kind === 'photo' || !collectionOf(kind)) return null;
    const found = env.studio.studioFind(kind, id);
    return found ? copy(found) : null;
  }

  function setDeviceProfile(id) {
    if (!isProfileId(id)) return false;
    rememberDeviceChoice(id);
    record().profile = { active: id };
    env.studio.studioPersist(`Profil de cet appareil : ${profileName(id)}.`);
    env.updateProfileUI();
    return true;
  }

  function applySnapshot(imported, sourceName = DEFAULT_SOURCE_NAME) {
    if (!isObject(imported)) return { ok: false };
    const name = sourceName === undefined || sourceName === null || sourceName === '' ? DEFAULT_SOURCE_NAME : String(sourceName);
    const localProfile = env.studio.activeProfileId();
    const before = record().sync;
    const localDevice = (isObject(before) && before.deviceId) || env.studio.studioDeviceId();
    const totals = { added: 0, updated: 0, deleted: 0 };
    const passed = [];
    let stored;
    env.setApplying(true);
    try {
      // The caller keeps its object: nothing of it is shared with the record.
      const snapshot = copy(imported);
      const r = record();
      const at = now();
      // A partner's clock far ahead must not freeze or delete our items.
      boundFutureTimes(snapshot, at);
      mergeTombstones(r, Array.isArray(snapshot.deletedItems) ? snapshot.deletedItems : []);
      for (const category of SNAPSHOT_IDS) {
        const result = mergeSelectedCategory(r, snapshot, category, at);
        if (!result.applied) {
          totals.deleted += applyCategoryTombstones(r, category);
          continue;
        }
        totals.added += result.added;
        totals.updated += result.updated;
        totals.deleted += result.deleted;
        for (const one of result.passed) passed.push({ kind: category, ...one });
      }
      r.profile = { active: localProfile };
      r.sync = { deviceId: localDevice, lastMergeAt: new Date(at).toISOString() };
      rememberDeviceChoice(localProfile);
      if (env.noteMerge) {
        const from = isObject(snapshot.sync) ? snapshot.sync : {};
        const lastMergeAt = String(from.lastMergeAt || '');
        const ownLastMergeAt = isObject(before) ? before.lastMergeAt : '';
        const passedOver = passedOverAtOnce(passed, { profile: localProfile, ownLastMergeAt, partnerLastMergeAt: lastMergeAt });
        env.noteMerge({ device: String(from.deviceId || ''), lastMergeAt, passedOver });
      }
      stored = env.studio.studioPersist(`Synchronisé avec ${name}.`) !== false;
      env.refreshViews();
      env.updateProfileUI();
    } finally {
      env.setApplying(false);
    }
    // A merge the device could not save is not done: the sync asks for it again.
    return { ok: stored, stored, ...totals };
  }

  return {
    exportSnapshot,
    activeProfile,
    listPhotos,
    getPhoto,
    upsertPhoto,
    deletePhoto,
    findContent,
    setDeviceProfile,
    applySnapshot,
  };
}
