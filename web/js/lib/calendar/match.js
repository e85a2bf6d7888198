// Which events touch a day, which pass the active filters and search, and the part of a timed
// event inside one day on the 24-hour scale.
import { CAL28_DAY, CAL28_DAY_MINUTES, CAL28_MINUTE, cal28DayEnd, cal28DayStart, cal28Serial } from './time.js';
import { cal28DateTimeLabel, cal28Lower, cal28Range } from './format.js';

export const cal28EventStart = (ev) => (ev.allDay ? ev.start : ev.startAt);

// First and last day serials the event touches, or null when it touches none (dates that are
// not numbers). A timed event ending exactly at midnight does not touch the next day.
export function cal28TouchedSerials(ev) {
  if (ev.allDay) {
    const a = cal28Serial(ev.start);
    const b = cal28Serial(ev.end);
    return Number.isFinite(a) && Number.isFinite(b) && a <= b ? [a, b] : null;
  }
  if (!Number.isFinite(ev.startAt) || !Number.isFinite(ev.endAt)) return null;
  const a = Math.floor(ev.startAt / CAL28_DAY);
  const b = Math.ceil(ev.endAt / CAL28_DAY) - 1;
  return a <= b ? [a, b] : null;
}

export function cal28TouchesDay(ev, day) {
  if (ev.allDay) {
    const s = cal28Serial(day);
    return cal28Serial(ev.start) <= s && s <= cal28Serial(ev.end);
  }
  return ev.startAt < cal28DayEnd(day) && ev.endAt > cal28DayStart(day);
}

// Entities back to characters, so a search for « l'ami » finds an escaped user title.
const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#039;': "'" };
export const cal28Plain = (text) => String(text).replace(/&(?:amp|lt|gt|quot|#039);/g, (m) => ENTITIES[m]);

export function cal28Haystack(ev) {
  const parts = [ev.title, ev.route, ev.role, ev.note].filter((p) => p !== undefined && p !== null && p !== '').map(cal28Plain);
  parts.push(ev.allDay ? cal28Range(ev.start, ev.end) : `${cal28DateTimeLabel(ev.startAt, true)} ${cal28DateTimeLabel(ev.endAt, true)}`);
  return cal28Lower(parts.join(' '));
}

// `state`: { filters: Set of active groups, search: term already trimmed and lower-cased }.
export function cal28Match(ev, state) {
  if (!state.filters.has(ev.group)) return false;
  if (!state.search) return true;
  return cal28Haystack(ev).includes(state.search);
}

export function cal28OnDay(day, list, state) {
  return list.filter((ev) => cal28TouchesDay(ev, day) && cal28Match(ev, state));
}

export function cal28TimedSegment(ev, day) {
  if (ev.allDay) return null;
  const dayStart = cal28DayStart(day);
  const start = Math.max(ev.startAt, dayStart);
  const end = Math.min(ev.endAt, dayStart + CAL28_DAY);
  if (!(end > start)) return null;
  const startMin = (start - dayStart) / CAL28_MINUTE;
  const endMin = (end - dayStart) / CAL28_MINUTE;
  return {
    start,
    end,
    startMin,
    endMin,
    left: (startMin / CAL28_DAY_MINUTES) * 100,
    width: ((endMin - startMin) / CAL28_DAY_MINUTES) * 100,
  };
}
