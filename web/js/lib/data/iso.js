// Calendar-day arithmetic on ISO dates (YYYY-MM-DD), in UTC so no time zone moves a day.

export function isoToDate(iso) {
  const [y, m, d] = iso.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d));
}

export function dateToIso(date) {
  return date.toISOString().slice(0, 10);
}

export function addDays(iso, days) {
  const date = isoToDate(iso);
  date.setUTCDate(date.getUTCDate() + days);
  return dateToIso(date);
}

// Weekday 0 = Sunday … 6 = Saturday.
export function weekday(iso) {
  return isoToDate(iso).getUTCDay();
}

export function nextWeekday(iso, day) {
  return addDays(iso, (day - weekday(iso) + 7) % 7);
}

export function previousWeekday(iso, day) {
  return addDays(iso, -((weekday(iso) - day + 7) % 7));
}

// The n-th (1-based) given weekday of a month.
export function nthWeekday(year, month, day, n) {
  const first = nextWeekday(`${year}-${String(month).padStart(2, '0')}-01`, day);
  return addDays(first, 7 * (n - 1));
}
