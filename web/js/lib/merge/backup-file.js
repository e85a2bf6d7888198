// The backup file: its payload per category, its wrapper, its name, and reading one back.
import { profileName } from '../store/profiles.js';
import { TRANSFER_CATEGORIES, TRANSFER_IDS, orderedTransferCategories } from './categories.js';

export const BACKUP_APP = 'Velune';
export const BACKUP_VERSION = 3;
export const UNKNOWN_SOURCE = "l'autre sauvegarde";
export const INVALID_BACKUP = "Ce fichier n'est pas une sauvegarde valide.";

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);

// The record's lists of the chosen categories, then the tombstones of those kinds. Photos, the
// profile, the sync bookkeeping and legacy lists never leave the device this way.
export function transferPayloadForCategories(record, categories) {
  const chosen = new Set(orderedTransferCategories(categories));
  const content = {};
  for (const cat of TRANSFER_CATEGORIES) {
    if (!chosen.has(cat.id)) continue;
    content[cat.key] = list(record[cat.key]);
    if (cat.id === 'calendar') content.hiddenCalendarBuiltIns = list(record.hiddenCalendarBuiltIns);
  }
  content.deletedItems = list(record.deletedItems).filter((t) => isObject(t) && chosen.has(t.kind));
  return content;
}

// `at`: export time in milliseconds.
export function buildBackup({ record, categories, profileId, deviceId, at }) {
  const selection = orderedTransferCategories(categories);
  return {
    app: BACKUP_APP,
    version: BACKUP_VERSION,
    exportedAt: new Date(at).toISOString(),
    sourceProfile: { id: profileId, name: profileName(profileId) },
    sourceDevice: (isObject(record.sync) && record.sync.deviceId) || deviceId,
    selection,
    content: transferPayloadForCategories(record, selection),
  };
}

export const backupText = (backup) => JSON.stringify(backup, null, 2);

// `today`: the local date as YYYY-MM-DD.
export function backupFileName(profileId, categories, today) {
  const all = orderedTransferCategories(categories).length === TRANSFER_IDS.length;
  return `velune-${profileId}-${all ? 'complet' : 'selection'}-${today}.json`;
}

// A backup file, or a bare user content record: the content to merge and whose it is.
// Throws INVALID_BACKUP for text that is not JSON or JSON that is not an object.
export function readBackupText(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(INVALID_BACKUP);
  }
  if (!isObject(parsed)) throw new Error(INVALID_BACKUP);
  const content = parsed.content !== undefined ? parsed.content : parsed;
  const profile = parsed.sourceProfile;
  const name = isObject(profile) && typeof profile.name === 'string' && profile.name !== '' ? profile.name : UNKNOWN_SOURCE;
  return { content, sourceName: name };
}
