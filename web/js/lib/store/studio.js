// The in-memory user content record and its operations: load, persist with its event, ids,
// profiles, tombstones, hidden built-in calendar entries and collection lookup.
// DOM-free: messages, events and the profile displays come in through `env`.
import { randomId, storedDeviceId } from '../core/ids.js';
import { StorageRefused, storageRefused } from '../core/page-storage.js';
import { DEVICE_ID_KEY, PROFILE_CHOSEN_KEY } from '../core/settings.js';
import { CONTENT_KEY, collectionOf, emptyRecord, loadRecord } from './record.js';
import { isProfileId, profileName, resolveActiveProfile } from './profiles.js';
import * as tombstones from './tombstones.js';

export const STORAGE_FULL_MESSAGE = 'Le stockage local est plein. Exporte une sauvegarde puis utilise des images plus légères.';

// `env`: { data, storage, dispatch(name, detail), message(text, tone), syncApplying(),
//          now(), onProfileChange(), onWrite(text, source) (optional, told after each write) }
export function createStudio(env) {
  const now = () => (env.now ? env.now() : Date.now());
  let userContent = null;

  const studioDeviceId = () => storedDeviceId(env.storage, DEVICE_ID_KEY);

  function deviceChoice() {
    try {
      return env.storage.getItem(PROFILE_CHOSEN_KEY);
    } catch {
      return null;
    }
  }

  function studioLoad() {
    let text;
    try {
      text = env.storage.getItem(CONTENT_KEY);
    } catch {
      text = null;
    }
    userContent = loadRecord(text, env.data, studioDeviceId, now());
    return userContent;
  }

  const studioEmptyStore = () => emptyRecord(env.data, studioDeviceId());

  const activeProfileId = () => resolveActiveProfile(deviceChoice(), userContent && userContent.profile);

  // Storage that already holds this very text needs no write: a large record costs most in the
  // write. The refused stand-in is always written to, so it keeps refusing.
  function writeRecord(text) {
    if (!storageRefused(env.storage) && env.storage.getItem(CONTENT_KEY) === text) return;
    env.storage.setItem(CONTENT_KEY, text);
  }

  // The snapshot is parsed from the stored text when a listener first reads it: the app's own
  // listeners read only the source, and a large record is not copied on every save.
  function persistDetail(text) {
    let snapshot;
    let parsed = false;
    return {
      get snapshot() {
        if (!parsed) {
          snapshot = JSON.parse(text);
          parsed = true;
        }
        return snapshot;
      },
      set snapshot(value) {
        snapshot = value;
        parsed = true;
      },
      source: env.syncApplying() ? 'sync' : 'local',
      profile: activeProfileId(),
      at: now(),
    };
  }

  function studioPersist(message = 'Ajout enregistré.') {
    let text;
    try {
      text = JSON.stringify(userContent);
      writeRecord(text);
      env.message(message, 'ok');
    } catch (error) {
      console.warn('Écriture du contenu local impossible', error);
      env.message(error instanceof StorageRefused ? error.message : STORAGE_FULL_MESSAGE, 'error');
      return false;
    }
    try {
      env.dispatch('velune:content-persist', persistDetail(text));
    } catch (error) {
      // A failing listener must not turn a stored change into a failure.
      console.warn('Événement de sauvegarde non transmis', error);
    }
    if (env.onWrite) {
      try {
        env.onWrite(text, env.syncApplying() ? 'sync' : 'local');
      } catch (error) {
        console.warn('Historique local non prévenu', error);
      }
    }
    return true;
  }

  // Answers whether the record was written, so a caller never covers the storage message.
  function setActiveProfile(id) {
    if (!isProfileId(id)) return false;
    userContent.profile = { active: id };
    try {
      env.storage.setItem(PROFILE_CHOSEN_KEY, id);
    } catch {
      // The record below still carries the choice.
    }
    const stored = studioPersist(`Profil actif : ${profileName(id)}.`);
    env.onProfileChange();
    return stored;
  }

  function studioCurrentList(kind) {
    const key = collectionOf(kind);
    const list = key && userContent ? userContent[key] : null;
    return Array.isArray(list) ? list : [];
  }

  return {
    get userContent() {
      return userContent;
    },
    set userContent(record) {
      userContent = record;
    },
    studioLoad,
    profileName,
    studioEmptyStore,
    studioPersist,
    studioId: () => randomId('velune', now()),
    studioDeviceId,
    deviceChoice,
    activeProfileId,
    setActiveProfile,
    rememberDeletion: (kind, id) => tombstones.rememberDeletion(userContent, kind, id, now(), activeProfileId()),
    clearDeletion: (kind, id) => tombstones.clearDeletion(userContent, kind, id),
    calendarBuiltinHidden: (key) => Array.isArray(userContent.hiddenCalendarBuiltIns) && userContent.hiddenCalendarBuiltIns.includes(key),
    calendarBuiltinHide(key) {
      if (!key) return;
      if (!Array.isArray(userContent.hiddenCalendarBuiltIns)) userContent.hiddenCalendarBuiltIns = [];
      if (!userContent.hiddenCalendarBuiltIns.includes(key)) userContent.hiddenCalendarBuiltIns.push(key);
    },
    studioCurrentList,
    studioFind: (kind, id) => studioCurrentList(kind).find((item) => item && item.id === id),
  };
}
