// Month grids and clock arithmetic of the date and time pickers. DOM-free; dates are UTC.
const DAY_MS = 86400000;
const pad2 = (n) => String(n).padStart(2, '0');

export const isoOfUTC = (date) => `${date.getUTCFullYear()}-${pad2(date.getUTCMonth() + 1)}-${pad2(date.getUTCDate())}`;

// First of the month of an ISO date, or null when the value does not read as a date.
export function monthCursor(value) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(value || '').trim());
  if (!m) return null;
  const date = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, 1));
  return Number.isNaN(date.getTime()) || Number(m[2]) < 1 || Number(m[2]) > 12 ? null : date;
}

export const shiftMonth = (cursor, step) => new Date(Date.UTC(cursor.getUTCFullYear(), cursor.getUTCMonth() + step, 1));

// 42 days, six weeks from the Monday on or before the first of the month.
export function monthGrid(cursor) {
  const first = Date.UTC(cursor.getUTCFullYear(), cursor.getUTCMonth(), 1);
  const back = (new Date(first).getUTCDay() + 6) % 7;
  const start = first - back * DAY_MS;
  return Array.from({ length: 42 }, (_, i) => {
    const date = new Date(start + i * DAY_MS);
    return { iso: isoOfUTC(date), day: date.getUTCDate(), outside: date.getUTCMonth() !== cursor.getUTCMonth() };
  });
}

// Hour and minute of "HH:MM"; an empty value is noon, an unreadable part 12 or 0.
export function readTime(value) {
  const text = String(value || '').trim() || '12:00';
  const [h, m] = text.split(':');
  const hour = Number.parseInt(h, 10);
  const minute = Number.parseInt(m, 10);
  return {
    hour: Number.isFinite(hour) ? Math.min(23, Math.max(0, hour)) : 12,
    minute: Number.isFinite(minute) ? Math.min(59, Math.max(0, minute)) : 0,
  };
}

export function stepMinute(hour, minute, step) {
  const total = (((hour * 60 + minute + step) % 1440) + 1440) % 1440;
  return { hour: Math.floor(total / 60), minute: total % 60 };
}

export const clockText = (hour, minute) => `${pad2(hour)}:${pad2(minute)}`;

function dayOf(iso) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso || ''));
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

// The same day number `step` months on, held to the last day of a shorter month.
function monthsOn(time, step) {
  const d = new Date(time);
  const year = d.getUTCFullYear();
  const month = d.getUTCMonth() + step;
  const last = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  return Date.UTC(year, month, Math.min(d.getUTCDate(), last));
}

// The day a key moves the grid's focus to from `iso`, or null for a key the grid leaves alone:
// arrows by day and week, Page Up/Down by month (with Shift by year), Home/End to the week's Monday
// and Sunday.
export function dayAfterKey(iso, key, shift = false) {
  const time = dayOf(iso);
  if (time === null) return null;
  const weekday = (new Date(time).getUTCDay() + 6) % 7;
  const moves = {
    ArrowLeft: () => time - DAY_MS,
    ArrowRight: () => time + DAY_MS,
    ArrowUp: () => time - 7 * DAY_MS,
    ArrowDown: () => time + 7 * DAY_MS,
    Home: () => time - weekday * DAY_MS,
    End: () => time + (6 - weekday) * DAY_MS,
    PageUp: () => monthsOn(time, shift ? -12 : -1),
    PageDown: () => monthsOn(time, shift ? 12 : 1),
  };
  return moves[key] ? isoOfUTC(new Date(moves[key]())) : null;
}

// The day that holds the grid's one Tab stop: the day last moved to when it is in the month on
// screen, else the chosen day, else today, else the first of the month.
export function focusDay(cursor, { moved, selected, today }) {
  const month = isoOfUTC(cursor).slice(0, 7);
  return [moved, selected, today].find((iso) => typeof iso === 'string' && iso.slice(0, 7) === month) || isoOfUTC(cursor);
}
