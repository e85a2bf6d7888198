// Collection of a window of days: every source turned into calendar event records, built-ins
// the couple hid left out, sorted. Reads the built-in content and the user content record
// afresh on every call; keeps no state.
import { studioEscape } from '../store/text.js';
import { cal28Annual } from './annual.js';
import { CAL28_CUSTODY_KEY, cal28CustodyRanges } from './custody.js';
import { calendarScheduleLabel, expandCalendarItemDates, occurrenceSerials } from './expand.js';
import { cal28GroupPriority, cal28KnownGroup } from './groups.js';
import { cal28EventStart } from './match.js';
import { CAL28_DAY, cal28At, cal28DayEnd, cal28DayStart, cal28Key, cal28ParseDate, cal28Serial } from './time.js';

export const CAL28_DEFAULT_TITLE = 'Notre date';
export const CAL28_ROUTES = Object.freeze({ tavrin_to_quenda: 'Tavrin → Quenda', quenda_to_tavrin: 'Quenda → Tavrin' });

const list = (value) => (Array.isArray(value) ? value : []);
const text = (value) => (value === undefined || value === null ? '' : String(value));

export const visitKey = (v) => `visit-${v.start}-${v.end}`;
export const workKey = (row) => `work-${row.date}`;
export const schoolKey = (type, period) => `${type}-${period.start}`;

// The event type of a user item: custody and work items keep theirs, the rest are "custom-" + group.
export function itemGroup(item) {
  return cal28KnownGroup(item.group) ? item.group : 'important';
}
export function itemType(item, group = itemGroup(item)) {
  if (item.kind === 'custody') return 'custody';
  if (item.kind === 'work') return 'work';
  return `custom-${group}`;
}

function visits(data, hidden, firstS, lastS, out) {
  for (const v of list(data.visits)) {
    const key = visitKey(v);
    if (hidden.has(key)) continue;
    const start = cal28ParseDate(v.start);
    const end = cal28ParseDate(v.end);
    if (!(cal28Serial(start) <= lastS && cal28Serial(end) >= firstS)) continue;
    const towardQuenda = v.direction === 'tavrin_to_quenda';
    out.push({
      id: key,
      builtinKey: key,
      type: towardQuenda ? 'together-tavrin' : 'together-quenda',
      group: 'couple',
      title: 'Ensemble',
      route: towardQuenda ? CAL28_ROUTES.tavrin_to_quenda : CAL28_ROUTES.quenda_to_tavrin,
      allDay: true,
      start,
      end,
    });
  }
}

function work(data, hidden, from, until, out) {
  for (const row of list(data.workSchedule)) {
    const key = workKey(row);
    if (hidden.has(key)) continue;
    const day = cal28ParseDate(row.date);
    const startAt = cal28At(day, row.start);
    const endAt = cal28At(day, row.end);
    if (!(startAt < until && endAt > from)) continue;
    out.push({
      id: key,
      builtinKey: key,
      type: 'work',
      group: 'work',
      title: 'Travail Quenda',
      role: studioEscape(row.role),
      allDay: false,
      startAt,
      endAt,
    });
  }
}

function school(data, hidden, firstS, lastS, out) {
  const zones = data.school || {};
  for (const [type, letter, periods] of [
    ['zoneb', 'B', zones.zoneB],
    ['zonec', 'C', zones.zoneC],
  ]) {
    for (const period of list(periods)) {
      const key = schoolKey(type, period);
      if (hidden.has(key)) continue;
      const start = cal28ParseDate(period.start);
      const end = cal28ParseDate(period.end);
      if (!(cal28Serial(start) <= lastS && cal28Serial(end) >= firstS)) continue;
      out.push({
        id: key,
        builtinKey: key,
        type,
        group: 'school',
        title: `Vacances ${letter} · ${studioEscape(period.name)}`,
        allDay: true,
        start,
        end,
      });
    }
  }
}

// Occurrences as { starts, ends, keys }: day serials for well-formed dates (keys formatted on
// demand), the string expansion only for malformed ones.
function occurrencesOf(item, firstIso, lastIso) {
  const fast = occurrenceSerials(item, firstIso, lastIso);
  if (fast) return { serials: fast.starts, duration: fast.duration };
  const occ = expandCalendarItemDates(item, firstIso, lastIso);
  return { dates: occ };
}

function userItems(content, first, last, from, until, out) {
  const firstIso = cal28Key(first);
  const lastIso = cal28Key(last);
  // Many items share days: format each day's ISO text once per collection.
  const isoCache = new Map();
  const isoOf = (s) => {
    let iso = isoCache.get(s);
    if (iso === undefined) isoCache.set(s, (iso = cal28Key(s * CAL28_DAY)));
    return iso;
  };
  for (const item of list(content && content.calendar)) {
    if (!item || typeof item !== 'object') continue;
    const occ = occurrencesOf(item, firstIso, lastIso);
    const count = occ.serials ? occ.serials.length : occ.dates.length;
    if (count === 0) continue;
    const group = itemGroup(item);
    const type = itemType(item, group);
    const title = studioEscape(text(item.title) || CAL28_DEFAULT_TITLE);
    const note = studioEscape(item.note);
    const scheduleLabel = studioEscape(calendarScheduleLabel(item));
    const contentId = text(item.id);
    const allDay = item.allDay === true;
    const startOffset = cal28At(0, item.startTime || '12:00');
    const endOffset = cal28At(0, item.endTime || '13:00');
    for (let i = 0; i < count; i += 1) {
      let firstDay;
      let lastDay;
      let key;
      if (occ.serials) {
        const s = occ.serials[i];
        firstDay = s * CAL28_DAY;
        lastDay = (s + occ.duration) * CAL28_DAY;
        key = isoOf(s);
      } else {
        key = occ.dates[i].startDate;
        firstDay = cal28ParseDate(key);
        lastDay = cal28ParseDate(occ.dates[i].endDate);
      }
      const id = `custom-${contentId}-${key}-${i}`;
      if (allDay) {
        // Dates that are not numbers would be shown nowhere: leave them out of the count too.
        if (Number.isFinite(firstDay) && Number.isFinite(lastDay)) {
          out.push({ id, type, group, title, note, scheduleLabel, custom: true, contentId, allDay: true, start: firstDay, end: lastDay });
        }
        continue;
      }
      const startAt = firstDay + startOffset;
      let endAt = lastDay + endOffset;
      // An evening-to-morning item crosses midnight; equal times make 24 hours.
      if (!(endAt > startAt)) endAt += CAL28_DAY;
      if (startAt < until && endAt > from) {
        out.push({ id, type, group, title, note, scheduleLabel, custom: true, contentId, allDay: false, startAt, endAt });
      }
    }
  }
}

function annual(data, hidden, first, last, firstS, lastS, out) {
  const y0 = new Date(first).getUTCFullYear() - 1;
  const y1 = new Date(last).getUTCFullYear() + 1;
  for (let year = y0; year <= y1; year += 1) {
    for (const ev of cal28Annual(year, data.dates || {})) {
      const s = cal28Serial(ev.start);
      if (s >= firstS && s <= lastS && !hidden.has(ev.builtinKey)) out.push(ev);
    }
  }
}

const collator = new Intl.Collator('fr');

// Every event touching the days first…last (calendar dates), sorted and stable.
// `source`: { data: the built-in content, content: the user content record }.
export function cal28Collect(first, last, source) {
  const data = (source && source.data) || {};
  const content = (source && source.content) || {};
  const hidden = new Set(list(content.hiddenCalendarBuiltIns));
  const firstS = cal28Serial(first);
  const lastS = cal28Serial(last);
  const from = cal28DayStart(first);
  const until = cal28DayEnd(last);
  const out = [];
  visits(data, hidden, firstS, lastS, out);
  work(data, hidden, from, until, out);
  school(data, hidden, firstS, lastS, out);
  if (!hidden.has(CAL28_CUSTODY_KEY)) out.push(...cal28CustodyRanges(first, last, data.custody));
  userItems(content, first, last, from, until, out);
  annual(data, hidden, first, last, firstS, lastS, out);
  return sortEvents(out);
}

// Stable sort on keys read once per event (the year view sorts thousands): titles are ranked
// once by French collation, so ties cost a number comparison.
function sortEvents(events) {
  const titles = [...new Set(events.map((ev) => ev.title))].sort(collator.compare);
  // Titles that collate as equal share a rank, so their events keep the order of the list.
  const rank = new Map();
  titles.forEach((title, i) => rank.set(title, i > 0 && collator.compare(titles[i - 1], title) === 0 ? rank.get(titles[i - 1]) : i));
  const n = events.length;
  const start = new Float64Array(n);
  const priority = new Int32Array(n);
  const title = new Int32Array(n);
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i += 1) {
    start[i] = cal28EventStart(events[i]);
    priority[i] = cal28GroupPriority(events[i].group);
    title[i] = rank.get(events[i].title);
    order[i] = i;
  }
  order.sort((a, b) => start[a] - start[b] || priority[a] - priority[b] || title[a] - title[b] || a - b);
  return Array.from(order, (i) => events[i]);
}
