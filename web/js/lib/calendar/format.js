// French texts of calendar dates and times, shared by matching and the views.
import { FRENCH_MONTHS } from '../store/dates.js';

export const cal28Months = Object.freeze([...FRENCH_MONTHS]);
// Indexed by the UTC weekday, Sunday first.
export const cal28Weekdays = Object.freeze(['dimanche', 'lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi']);
// Monday first.
export const cal28ShortDays = Object.freeze(['Lun', 'Mar', 'Mer', 'Jeu', 'Ven', 'Sam', 'Dim']);

const pad2 = (n) => String(n).padStart(2, '0');

export function cal28Fmt(t, withYear = false) {
  const d = new Date(t);
  const text = `${d.getUTCDate()} ${cal28Months[d.getUTCMonth()]}`;
  return withYear ? `${text} ${d.getUTCFullYear()}` : text;
}

export function cal28Time(t) {
  const d = new Date(t);
  return `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
}

export function cal28DateTimeLabel(t, withYear = false) {
  return `${cal28Fmt(t, withYear)} · ${cal28Time(t)}`;
}

export function cal28Range(a, b) {
  const da = new Date(a);
  const db = new Date(b);
  const sameYear = da.getUTCFullYear() === db.getUTCFullYear();
  const sameMonth = sameYear && da.getUTCMonth() === db.getUTCMonth();
  if (sameMonth && da.getUTCDate() === db.getUTCDate()) return cal28Fmt(a);
  if (sameMonth) return `${da.getUTCDate()}–${db.getUTCDate()} ${cal28Months[da.getUTCMonth()]}`;
  return `${cal28Fmt(a)} → ${cal28Fmt(b)}`;
}

// Lower case by French rules; no accent folding.
export const cal28Lower = (text) => String(text ?? '').toLocaleLowerCase('fr');
