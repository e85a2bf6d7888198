// ISO date strings (YYYY-MM-DD) for user items and their expansion. Well-formed strings compare
// chronologically as plain strings, which the expansion relies on.
import { CAL28_DAY, cal28Date, cal28Key } from './time.js';

export const ISO_UNITS = Object.freeze(['day', 'week', 'month', 'year']);

// Numeric year, month (1–12) and day; `hasYear` is false when the year part is empty or not a number.
export function isoParts(iso) {
  const [y = '', m = '', d = ''] = String(iso ?? '').split('-');
  const year = y.trim() === '' ? NaN : Number(y);
  return { year, month: m === '' ? NaN : Number(m), day: d === '' ? NaN : Number(d), hasYear: Number.isFinite(year) };
}

export function isoFromUTCDate(date) {
  return cal28Key(date instanceof Date ? date.getTime() : date);
}

const daysInMonth = (year, month0) => new Date(cal28Date(year, month0 + 1, 0)).getUTCDate();

export function isoDayDiff(a, b) {
  const pa = isoParts(a);
  const pb = isoParts(b);
  if (!pa.hasYear || !pb.hasYear) return 0;
  return Math.round((cal28Date(pb.year, pb.month - 1, pb.day) - cal28Date(pa.year, pa.month - 1, pa.day)) / CAL28_DAY);
}

// Days and weeks roll over; months and years clamp the day to the target month's last day.
// Unknown units, strings without a year and results that are not dates leave `iso` unchanged.
export function isoAdd(iso, amount, unit = 'day') {
  const { year, month, day, hasYear } = isoParts(iso);
  if (!hasYear) return iso;
  const n = Number(amount);
  let t;
  if (unit === 'day' || unit === 'week') {
    t = cal28Date(year, month - 1, day + n * (unit === 'week' ? 7 : 1));
  } else if (unit === 'month' || unit === 'year') {
    const index = unit === 'month' ? month - 1 + n : month - 1;
    const targetYear = (unit === 'year' ? year + n : year) + Math.floor(index / 12);
    const targetMonth = ((index % 12) + 12) % 12;
    t = cal28Date(targetYear, targetMonth, Math.min(day, daysInMonth(targetYear, targetMonth)));
  } else {
    return iso;
  }
  return Number.isFinite(t) ? cal28Key(t) : iso;
}
