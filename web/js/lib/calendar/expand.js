// Expansion of the couple's calendar items into occurrences {startDate, endDate} (ISO, inclusive),
// and the French label of their schedule.
import { CAL28_DAY, cal28Date, cal28Key, cal28ParseDate } from './time.js';
import { ISO_UNITS, isoAdd, isoDayDiff } from './iso.js';
import { cal28Fmt } from './format.js';

export const CAL28_MAX_STEPS = 400;
const DEFAULT_COUNT = 24;
const MAX_INTERVAL = 365;

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
const text = (value) => (value === undefined || value === null ? '' : String(value));

// The repetition rule as the expansion reads it, fallbacks applied.
export function repeatRule(item) {
  const repeat = item && item.repeat && typeof item.repeat === 'object' ? item.repeat : {};
  const rawInterval = Math.trunc(Number(repeat.interval));
  const interval = Number.isFinite(rawInterval) && rawInterval !== 0 ? clamp(rawInterval, 1, MAX_INTERVAL) : 1;
  const unit = ISO_UNITS.includes(repeat.unit) ? repeat.unit : 'week';
  const until = text(repeat.until);
  const endMode = repeat.endMode || (until ? 'until' : 'count');
  const rawCount = Math.trunc(Number(repeat.count));
  const count = Number.isFinite(rawCount) && rawCount !== 0 ? clamp(rawCount, 1, CAL28_MAX_STEPS) : DEFAULT_COUNT;
  const limit = endMode === 'until' && until ? CAL28_MAX_STEPS : count;
  return { interval, unit, until, endMode, count, limit };
}

const CANONICAL = /^\d{4}-\d{2}-\d{2}$/;
const canonical = (iso) => CANONICAL.test(iso) && cal28Key(cal28ParseDate(iso)) === iso;
const serialOf = (iso) => Math.floor(cal28ParseDate(iso) / CAL28_DAY);

// Walks the repetition one step at a time on ISO strings: exact for any input, malformed included.
function walkRepeat(start, rule, occurrence, overlaps, last) {
  const out = [];
  let cursor = start;
  for (let i = 0; i < rule.limit; i += 1) {
    if (rule.until && cursor > rule.until) break;
    const occ = occurrence(cursor);
    if (overlaps(occ)) out.push(occ);
    if (!rule.until && cursor > last) break;
    const next = isoAdd(cursor, rule.interval, rule.unit);
    if (next === cursor) break;
    cursor = next;
  }
  return out;
}

// The same walk on day serials for well-formed dates: days and weeks jump straight to the
// window, months and years step on integers (a clamped day stays clamped).
function repeatSerials(start, rule, duration, firstS, lastS) {
  const untilS = rule.until ? serialOf(rule.until) : Infinity;
  const startS = serialOf(start);
  const out = [];
  if (rule.unit === 'day' || rule.unit === 'week') {
    const step = rule.interval * (rule.unit === 'week' ? 7 : 1);
    const from = Math.max(0, Math.ceil((firstS - duration - startS) / step));
    // Without an until date the walk stops on the first cursor past the window: nothing after it.
    const to = Math.min(rule.limit - 1, Math.floor((Math.min(lastS, untilS) - startS) / step));
    for (let k = from; k <= to; k += 1) out.push(startS + k * step);
    return out;
  }
  let [y, m, d] = start.split('-').map(Number);
  m -= 1;
  for (let i = 0; i < rule.limit; i += 1) {
    const s = Math.floor(cal28Date(y, m, d) / CAL28_DAY);
    if (s > untilS) break;
    if (s + duration >= firstS && s <= lastS) out.push(s);
    if (!rule.until && s > lastS) break;
    const index = rule.unit === 'month' ? m + rule.interval : m;
    y = (rule.unit === 'year' ? y + rule.interval : y) + Math.floor(index / 12);
    m = ((index % 12) + 12) % 12;
    d = Math.min(d, new Date(cal28Date(y, m + 1, 0)).getUTCDate());
  }
  return out;
}

function durationOf(item, start) {
  const diff = isoDayDiff(start, text(item.endDate) || start);
  return Number.isFinite(diff) && diff > 0 ? diff : 0;
}

const multipleDates = (item, start) => {
  const extra = Array.isArray(item.multiDates) ? item.multiDates : [];
  return [...new Set([start, ...extra].filter((d) => typeof d === 'string' && d !== ''))].sort();
};

// Occurrences as day serials { duration, starts } when every date involved is a well-formed ISO
// date (the common case, and the cheap one); null when the string walk must decide.
export function occurrenceSerials(item, first, last) {
  const start = text(item && item.startDate);
  if (!start) return { duration: 0, starts: [] };
  if (!canonical(start) || !canonical(first) || !canonical(last)) return null;
  const duration = durationOf(item, start);
  const firstS = serialOf(first);
  const lastS = serialOf(last);
  const mode = item.scheduleMode || 'single';
  if (mode === 'multiple') {
    const dates = multipleDates(item, start);
    if (!dates.every(canonical)) return null;
    return { duration, starts: dates.map(serialOf).filter((s) => s + duration >= firstS && s <= lastS) };
  }
  if (mode === 'repeat') {
    const rule = repeatRule(item);
    if (rule.until && !canonical(rule.until)) return null;
    return { duration, starts: repeatSerials(start, rule, duration, firstS, lastS) };
  }
  const s = serialOf(start);
  return { duration, starts: s + duration >= firstS && s <= lastS ? [s] : [] };
}

// Occurrences of `item` overlapping the window [first, last] (ISO strings), in date order.
export function expandCalendarItemDates(item, first = '1900-01-01', last = '2100-12-31') {
  const start = text(item && item.startDate);
  if (!start) return [];
  const fast = occurrenceSerials(item, first, last);
  if (fast) {
    const iso = (s) => cal28Key(s * CAL28_DAY);
    return fast.starts.map((s) => ({ startDate: iso(s), endDate: iso(s + fast.duration) }));
  }
  const duration = durationOf(item, start);
  const occurrence = (s) => ({ startDate: s, endDate: isoAdd(s, duration, 'day') });
  const overlaps = (occ) => occ.endDate >= first && occ.startDate <= last;
  const mode = item.scheduleMode || 'single';
  if (mode === 'multiple') return multipleDates(item, start).map(occurrence).filter(overlaps);
  if (mode === 'repeat') return walkRepeat(start, repeatRule(item), occurrence, overlaps, last);
  const single = occurrence(start);
  return overlaps(single) ? [single] : [];
}

const BASE_ONE = { day: 'Chaque jour', week: 'Chaque semaine', month: 'Chaque mois', year: 'Chaque année' };
const BASE_MANY = { day: 'jours', week: 'semaines', month: 'mois', year: 'ans' };

function frenchLongDate(iso) {
  const t = cal28ParseDate(iso);
  return CANONICAL.test(iso.slice(0, 10)) && Number.isFinite(t) ? cal28Fmt(t, true) : iso;
}

// Plain text; callers escape it where it goes into markup.
export function calendarScheduleLabel(item) {
  if (!item) return '';
  if (item.scheduleMode === 'multiple') {
    const extra = Array.isArray(item.multiDates) ? item.multiDates : [];
    const distinct = new Set([item.startDate, ...extra].filter((d) => typeof d === 'string' && d !== ''));
    return `${distinct.size} dates`;
  }
  if (item.scheduleMode !== 'repeat') return '';
  const repeat = item.repeat && typeof item.repeat === 'object' ? item.repeat : {};
  const stored = Number(repeat.interval);
  const n = Number.isFinite(stored) && stored > 1 ? stored : 1;
  const unit = repeat.unit === undefined || repeat.unit === null || repeat.unit === '' ? 'week' : String(repeat.unit);
  const base = n === 1 ? BASE_ONE[unit] || 'Répétition' : `Tous les ${n} ${BASE_MANY[unit] || unit}`;
  const rule = repeatRule(item);
  let ending;
  if (rule.endMode === 'until' && rule.until) ending = `jusqu'au ${frenchLongDate(rule.until)}`;
  else if (rule.endMode === 'forever') ending = 'sans fin';
  // The count the expansion really uses, so the label never promises more or fewer dates.
  else ending = `${rule.count} fois`;
  return `${base} · ${ending}`;
}
