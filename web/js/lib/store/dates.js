// French dates and today's local date.

export const FRENCH_MONTHS = [
  'janvier',
  'février',
  'mars',
  'avril',
  'mai',
  'juin',
  'juillet',
  'août',
  'septembre',
  'octobre',
  'novembre',
  'décembre',
];

// "2026-05-01" → "1 mai 2026"; the day is read at noon UTC so no time zone shifts it.
export function studioFrenchDate(iso) {
  if (iso == null || iso === '') return '';
  const text = String(iso);
  const date = new Date(`${text}T12:00:00Z`);
  if (Number.isNaN(date.getTime())) return text;
  return `${date.getUTCDate()} ${FRENCH_MONTHS[date.getUTCMonth()]} ${date.getUTCFullYear()}`;
}

const pad2 = (n) => String(n).padStart(2, '0');

export function studioTodayIso(now = new Date()) {
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}
