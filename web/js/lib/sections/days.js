// Calendar-day arithmetic of the home counters. Days are compared at local noon, so a
// daylight-saving change between two dates never shifts a count.
import { FRENCH_MONTHS } from '../store/dates.js';

export const DAY_MS = 86400000;

export const localNoon = (date) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 12);

// An ISO date (YYYY-MM-DD) at local noon of that day.
export function isoNoon(iso) {
  const [y, m, d] = String(iso || '')
    .split('-')
    .map(Number);
  return new Date(y, m - 1, d, 12);
}

export const daysBetween = (from, to) => Math.round((localNoon(to) - localNoon(from)) / DAY_MS);

// Days from today to an ISO date: negative once it is past.
export const daysUntil = (iso, now = new Date()) => Math.round((isoNoon(iso) - localNoon(now)) / DAY_MS);

// Whole months between two moments; the time of day plays no part.
export function monthsTogether(from, to) {
  const [a, b] = from <= to ? [from, to] : [to, from];
  let months = (b.getFullYear() - a.getFullYear()) * 12 + (b.getMonth() - a.getMonth());
  if (b.getDate() < a.getDate()) months -= 1;
  return Math.max(0, months);
}

// "22 avril" from an ISO date.
export function dayMonthText(iso) {
  const [, m, d] = String(iso || '')
    .split('-')
    .map(Number);
  if (!m || !d) return '';
  return `${d} ${FRENCH_MONTHS[m - 1]}`;
}
