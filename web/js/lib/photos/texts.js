// What the photo views write: sizes, dates, counts, captions, uses and the editor's table.
// DOM-free.

const plural = (n, word) => (n > 1 ? `${word}s` : word);

export function formatSize(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} o`;
  if (n < 1024 * 1024) return `${Math.round(n / 1024)} Ko`;
  return `${(n / (1024 * 1024)).toFixed(1)} Mo`;
}

const DATE_FORMAT = { day: 'numeric', month: 'short', year: 'numeric' };

// Making a formatter costs far more than using one, and every card of the library writes a date.
const formatters = new Map(); // "<locale>|<time zone>" → Intl.DateTimeFormat
function formatterOf(locale, timeZone) {
  const key = `${locale}|${timeZone || ''}`;
  if (!formatters.has(key)) formatters.set(key, new Intl.DateTimeFormat(locale, timeZone ? { ...DATE_FORMAT, timeZone } : DATE_FORMAT));
  return formatters.get(key);
}

// Makes the device's formatter ahead, in a task of its own: the first one costs tens of milliseconds.
export function readyDateFormat({ locale = 'fr-FR', timeZone } = {}) {
  formatterOf(locale, timeZone);
}

// `locale` and `timeZone` are the device's unless a caller pins them.
export function formatDate(value, { locale = 'fr-FR', timeZone } = {}) {
  if (value === undefined || value === null || value === '') return '';
  const date = new Date(typeof value === 'number' ? value : String(value));
  if (Number.isNaN(date.getTime())) return '';
  return formatterOf(locale, timeZone).format(date);
}

export const countText = (n) => `${n} ${plural(n, 'photo')}`;
export const photoDate = (photo, options) => formatDate(photo.capturedAt, options) || formatDate(photo.createdAt, options);
export const cardCaption = (photo, options) => photo.caption || photoDate(photo, options) || 'Notre photo';
export const usesText = (n) => (n > 0 ? `${n} ${plural(n, 'utilisation')}` : 'Pas encore utilisée');
export const viewerTitle = (photo) => photo.caption || 'Notre photo';

const sizePart = (v) => (v === undefined || v === null || v === '' ? '?' : String(v));

export function infoLine(photo, options) {
  const parts = [photoDate(photo, options), `${sizePart(photo.width)} × ${sizePart(photo.height)}`];
  if (photo.exifStripped === true) parts.push('GPS/EXIF retirés');
  return parts.filter(Boolean).join(' · ');
}

export function deleteQuestion(uses) {
  if (uses > 0) return `Cette photo est utilisée dans ${uses} ${plural(uses, 'endroit')}. La supprimer la retirera aussi de ces contenus.`;
  return 'Appuie encore pour supprimer cette photo du Velune.';
}

export const DELETE_LABEL = 'Supprimer la photo';
export const CONFIRM_DELETE_LABEL = 'Confirmer la suppression';
// How long the armed button waits for its second press, as every delete button of the page.
export const CONFIRM_MS = 3200;

export const pickerDoneText = (n) => (n > 0 ? `Choisir (${n})` : 'Choisir');
export const pickerLimitText = (max) => `Maximum ${max} ${plural(max, 'photo')} ici.`;
export const CAPTION_MAX = 140;
export const cleanCaption = (value) =>
  String(value == null ? '' : value)
    .trim()
    .slice(0, CAPTION_MAX);

// The lists whose items may use a photo, with their labels.
export const USE_LISTS = [
  ['storyItems', 'Histoire'],
  ['wordSets', 'Mots'],
  ['bookTextSets', 'Zuvez az Erez'],
  ['calendar', 'Calendrier'],
  ['bookSets', 'Lectures'],
  ['giftSets', 'Envies'],
  ['ideas', 'Idées'],
];

// Every use of `photoId` in a stored content record: {label, title}.
export function usesOf(record, photoId) {
  const out = [];
  if (!record || typeof record !== 'object') return out;
  for (const [key, label] of USE_LISTS) {
    const list = Array.isArray(record[key]) ? record[key] : [];
    for (const item of list) {
      if (!item || !Array.isArray(item.photoIds) || !item.photoIds.includes(photoId)) continue;
      out.push({ label, title: item.title || item.category || item.date || label });
    }
  }
  return out;
}

export const useLine = (use) => `${use.label} · ${use.title}`;

export const EDITOR_MEDIA = {
  story: { max: 1, title: 'Photo du souvenir', help: "Cette photo devient l'image principale du souvenir." },
  book: { max: 1, title: 'Couverture', help: 'Cette photo devient la couverture du livre.' },
  gift: { max: 2, title: 'Photos', help: "La première est l'image principale, la seconde complète l'ensemble." },
};

export const mediaOf = (kind) => (Object.prototype.hasOwnProperty.call(EDITOR_MEDIA, kind) ? EDITOR_MEDIA[kind] : null);

export function tileCaption(kind, index) {
  if (kind === 'gift') return index === 0 ? 'Principale' : 'Deuxième';
  if (kind === 'book') return 'Couverture';
  return 'Principale';
}

export const emptySelectionText = (kind) =>
  kind === 'gift' ? 'Aucune photo choisie. Tu peux en mettre une ou deux.' : 'Aucune nouvelle photo choisie.';

export const FORMER_IMAGE_NOTE = "L'image actuelle est conservée. Choisir une photo ci-dessus la remplacera dans l'affichage.";
