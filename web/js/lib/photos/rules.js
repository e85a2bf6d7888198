// How a photo is prepared on the device: which files are taken, the two variants with their bounds
// and qualities, and the status texts of an import. DOM-free.

export const MAX_FILE_BYTES = 40 * 1024 * 1024;

// Display first: it is prepared, encrypted and stored before the thumbnail.
export const VARIANTS = [
  { name: 'display', longest: 2560, quality: 0.88 },
  { name: 'thumb', longest: 640, quality: 0.78 },
];
export const VARIANT_NAMES = VARIANTS.map((v) => v.name);

export const MESSAGES = {
  notImage: 'Choisis une image.',
  tooLarge: 'Cette photo dépasse 40 Mo.',
  unreadable: "Ce format d'image n'est pas lisible sur cet appareil.",
  notEncoded: 'Impossible de préparer cette photo.',
  importFailed: "Impossible d'ajouter une photo.",
  noneAdded: 'Aucune photo ajoutée.',
  synced: 'Photos synchronisées.',
};

// Throws the user's message for a file that is not taken; the size limit itself is allowed.
export function checkFile(file) {
  const type = file && typeof file.type === 'string' ? file.type : '';
  if (!type.startsWith('image/')) throw new Error(MESSAGES.notImage);
  if (Number(file.size) > MAX_FILE_BYTES) throw new Error(MESSAGES.tooLarge);
}

// Never enlarges; at least one pixel each way.
export function scaledSize(width, height, longest) {
  const ratio = Math.min(1, longest / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * ratio)),
    height: Math.max(1, Math.round(height * ratio)),
  };
}

// The file's last-modified time as ISO 8601, or empty when it has none.
export function captureTime(file) {
  const at = file ? Number(file.lastModified) : NaN;
  if (!Number.isFinite(at) || at <= 0) return '';
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

const plural = (n, word) => (n > 1 ? `${word}s` : word);

export const preparingText = (count) => `Préparation de ${count} ${plural(count, 'photo')}…`;

export const addedText = (count) => (count > 0 ? `${count} ${plural(count, 'photo')} ${plural(count, 'ajoutée')}.` : MESSAGES.noneAdded);

// The uploads' own line: what a flush sends, and what still waits for the relay after it.
export const sendingText = (count) => (count > 0 ? `Envoi de ${count} ${plural(count, 'photo')} au relais…` : 'Mise à jour du relais…');

export const pendingText = (count) =>
  count > 0
    ? `${count} ${plural(count, 'photo')} en attente d'envoi : nouvel essai bientôt.`
    : 'Suppression en attente du relais : nouvel essai bientôt.';

// A deleted photo can be brought back from « Supprimés récemment » for as long as any deleted
// item: its encrypted variants stay here and at the relay until then.
export const PHOTO_KEEP_MS = 30 * 24 * 60 * 60 * 1000;

// Ids of the photos deleted more than `keepMs` ago and not brought back since: their variants go.
export function expiredPhotoDeletions(record, now, keepMs = PHOTO_KEEP_MS) {
  const present = new Set((Array.isArray(record && record.photos) ? record.photos : []).map((p) => p && p.id));
  const tombstones = Array.isArray(record && record.deletedItems) ? record.deletedItems : [];
  return tombstones
    .filter((t) => t && t.kind === 'photo' && typeof t.id === 'string' && !present.has(t.id))
    .filter((t) => {
      const at = Number.isFinite(Number(t.deletedAt)) ? Number(t.deletedAt) : Date.parse(t.deletedAt);
      return Number.isFinite(at) && now - at > keepMs;
    })
    .map((t) => t.id);
}
