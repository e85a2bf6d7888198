// The shared calendar as an iCalendar file (RFC 5545) that phone calendars import: the events the
// calendar collects for a range of days, in the categories asked for. DOM-free.
import { cal28Collect } from './collect.js';
import { CAL28_CUSTODY_KEY } from './custody.js';
import { expandCalendarItemDates, repeatRule } from './expand.js';
import { CAL28_GROUPS, CAL28_GROUP_CAPTIONS } from './groups.js';
import { cal28Plain } from './match.js';
import { CAL28_DAY, cal28Add, cal28Date, cal28DayStart, cal28Key, cal28ParseDate } from './time.js';

export const ICS_TIMEZONE = 'Europe/Paris';
export const ICS_UID_DOMAIN = 'velune';
// Custody spans are cut at the margins of a collection; collecting this far around the range
// gives the spans that touch it their real bounds (and so stable identifiers).
const MARGIN_DAYS = 62;
const LINE_OCTETS = 75;

// The zone's rules since 1996 (last Sunday of March and of October), which the calendar's
// wall-clock times are read in.
const PARIS = [
  'BEGIN:VTIMEZONE',
  `TZID:${ICS_TIMEZONE}`,
  'BEGIN:DAYLIGHT',
  'TZOFFSETFROM:+0100',
  'TZOFFSETTO:+0200',
  'TZNAME:CEST',
  'DTSTART:19700329T020000',
  'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU',
  'END:DAYLIGHT',
  'BEGIN:STANDARD',
  'TZOFFSETFROM:+0200',
  'TZOFFSETTO:+0100',
  'TZNAME:CET',
  'DTSTART:19701025T030000',
  'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU',
  'END:STANDARD',
  'END:VTIMEZONE',
];

export const ICS_NO_GROUP = "Aucune catégorie n'est visible : réactive-en au moins une dans « Filtrer ».";
export const ICS_MISSING_DATES = 'Choisis la date de début et la date de fin de la période.';
export const ICS_BAD_ORDER = 'La date de fin ne peut pas précéder la date de début.';
export const ICS_NOTHING = 'Aucun événement à exporter sur cette période.';

const FREQ = Object.freeze({ day: 'DAILY', week: 'WEEKLY', month: 'MONTHLY', year: 'YEARLY' });
const CANONICAL = /^\d{4}-\d{2}-\d{2}$/;
const canonical = (iso) => typeof iso === 'string' && CANONICAL.test(iso) && cal28Key(cal28ParseDate(iso)) === iso;

// A TEXT value: backslash, semicolon, comma and line breaks escaped; other control characters,
// which the format does not allow, dropped.
export function icsText(value) {
  return (
    String(value ?? '')
      .replace(/\r\n?/g, '\n')
      // eslint-disable-next-line no-control-regex -- control characters are what this strips
      .replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '')
      .replace(/[\\;,]/g, (c) => `\\${c}`)
      .replace(/\n/g, '\\n')
  );
}

const utf8Length = (cp) => (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4);

// A content line cut into lines of at most 75 octets, each continuation led by one space; cuts
// fall between code points, never inside a UTF-8 sequence.
export function icsFold(line) {
  const out = [];
  let current = '';
  let size = 0;
  let room = LINE_OCTETS;
  for (const ch of line) {
    const n = utf8Length(ch.codePointAt(0));
    if (size + n > room) {
      out.push(current);
      current = ' ';
      size = 1;
      room = LINE_OCTETS;
    }
    current += ch;
    size += n;
  }
  out.push(current);
  return out.join('\r\n');
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

function stamp(t, withTime) {
  const d = new Date(t);
  const date = `${pad(d.getUTCFullYear(), 4)}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}`;
  return withTime ? `${date}T${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}${pad(d.getUTCSeconds())}` : date;
}

// The repetition of `item` as an RRULE base when it matches the calendar's own walk exactly:
// days, weeks, months from a day up to the 28th, years from any day but 29 February. The other
// month and year starts clamp and stay clamped in the calendar, which no RRULE says; they are
// written one event per occurrence.
export function icsRepeatRule(item) {
  if (!item || item.scheduleMode !== 'repeat' || !canonical(item.startDate)) return null;
  const rule = repeatRule(item);
  if (rule.until && !canonical(rule.until)) return null;
  const [, month, day] = item.startDate.split('-').map(Number);
  if (rule.unit === 'month' && day > 28) return null;
  if (rule.unit === 'year' && month === 2 && day === 29) return null;
  return `FREQ=${FREQ[rule.unit]}${rule.interval > 1 ? `;INTERVAL=${rule.interval}` : ''}`;
}

// The days to export, [first, last] as calendar dates: the twelve months from `today`, or
// the chosen ISO dates. Throws a French message when the chosen range cannot be read.
export function cal28IcsRange(choice, today, fromIso = '', toIso = '') {
  if (choice !== 'custom') {
    // The day before the same date next year (29 February runs to 28 February).
    const d = new Date(today);
    return [today, cal28Add(cal28Date(d.getUTCFullYear() + 1, d.getUTCMonth(), d.getUTCDate()), -1)];
  }
  const from = String(fromIso).trim();
  const to = String(toIso).trim();
  if (!canonical(from) || !canonical(to)) throw new Error(ICS_MISSING_DATES);
  if (to < from) throw new Error(ICS_BAD_ORDER);
  return [cal28ParseDate(from), cal28ParseDate(to)];
}

const overlaps = (ev, from, until) => (ev.allDay ? ev.start < until && ev.end + CAL28_DAY > from : ev.startAt < until && ev.endAt > from);

function descriptionOf(ev) {
  return [ev.route, ev.role, ev.note]
    .filter((p) => p !== undefined && p !== null && p !== '')
    .map(cal28Plain)
    .join('\n');
}

function uidOf(ev) {
  if (ev.custom) return `calendar-${ev.contentId}-${cal28Key(ev.allDay ? ev.start : cal28DayStart(ev.startAt))}`;
  if (ev.builtinKey === CAL28_CUSTODY_KEY) return `${ev.builtinKey}-${stamp(ev.startAt, true)}`;
  return ev.builtinKey || ev.id;
}

// The entries of the file for the days first…last (calendar dates), in the given groups: one per
// event the calendar collects, except user items whose repetition maps to an RRULE, which give
// one entry for the whole series, from their first date to their last one starting in the range.
// `source` as for cal28Collect; `groups`: an iterable of groups.
export function cal28IcsEntries(first, last, source, groups) {
  const wanted = new Set(groups);
  const from = cal28DayStart(first);
  const until = cal28DayStart(last) + CAL28_DAY;
  const events = cal28Collect(cal28Add(first, -MARGIN_DAYS), cal28Add(last, MARGIN_DAYS), source).filter(
    (ev) => wanted.has(ev.group) && overlaps(ev, from, until),
  );
  const items = new Map();
  const content = (source && source.content) || {};
  for (const item of Array.isArray(content.calendar) ? content.calendar : []) {
    if (item && typeof item === 'object' && !items.has(String(item.id ?? ''))) items.set(String(item.id ?? ''), item);
  }
  const lastIso = cal28Key(last);
  const series = new Set();
  const entries = [];
  for (const ev of events) {
    const item = ev.custom ? items.get(ev.contentId) : null;
    const rrule = item ? icsRepeatRule(item) : null;
    const entry = {
      uid: `${uidOf(ev)}@${ICS_UID_DOMAIN}`,
      group: ev.group,
      summary: cal28Plain(ev.title),
      description: descriptionOf(ev),
      allDay: ev.allDay,
    };
    if (rrule) {
      if (series.has(ev.contentId)) continue;
      series.add(ev.contentId);
      // The series from its first date: later exports of other ranges update the same event.
      const occurrences = expandCalendarItemDates(item, item.startDate, lastIso);
      const head = occurrences[0];
      const shift = cal28ParseDate(head.startDate) - (ev.allDay ? ev.start : cal28DayStart(ev.startAt));
      entry.uid = `calendar-${ev.contentId}-${head.startDate}@${ICS_UID_DOMAIN}`;
      entry.rrule = `${rrule};COUNT=${occurrences.length}`;
      if (ev.allDay) Object.assign(entry, { start: ev.start + shift, end: ev.end + shift });
      else Object.assign(entry, { startAt: ev.startAt + shift, endAt: ev.endAt + shift });
    } else if (ev.allDay) {
      Object.assign(entry, { start: ev.start, end: ev.end });
    } else {
      Object.assign(entry, { startAt: ev.startAt, endAt: ev.endAt });
    }
    entries.push(entry);
  }
  return entries;
}

function eventLines(entry, dtstamp) {
  const lines = ['BEGIN:VEVENT', `UID:${icsText(entry.uid)}`, `DTSTAMP:${dtstamp}`];
  if (entry.allDay) {
    lines.push(`DTSTART;VALUE=DATE:${stamp(entry.start, false)}`, `DTEND;VALUE=DATE:${stamp(entry.end + CAL28_DAY, false)}`);
  } else {
    lines.push(`DTSTART;TZID=${ICS_TIMEZONE}:${stamp(entry.startAt, true)}`, `DTEND;TZID=${ICS_TIMEZONE}:${stamp(entry.endAt, true)}`);
  }
  if (entry.rrule) lines.push(`RRULE:${entry.rrule}`);
  lines.push(`SUMMARY:${icsText(entry.summary)}`);
  if (entry.description) lines.push(`DESCRIPTION:${icsText(entry.description)}`);
  if (CAL28_GROUP_CAPTIONS[entry.group]) lines.push(`CATEGORIES:${icsText(CAL28_GROUP_CAPTIONS[entry.group])}`);
  // Whole days (holidays, school breaks, reunions) leave the phone's free time free.
  if (entry.allDay) lines.push('TRANSP:TRANSPARENT');
  lines.push('END:VEVENT');
  return lines;
}

// The whole file: CRLF line ends, folded lines, UTF-8 once encoded. `now`: the export's instant
// in milliseconds (DTSTAMP).
export function cal28IcsText(entries, now) {
  const dtstamp = `${stamp(now, true)}Z`;
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Velune//Calendrier partagé//FR',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    'X-WR-CALNAME:Velune',
    `X-WR-TIMEZONE:${ICS_TIMEZONE}`,
    ...PARIS,
    ...entries.flatMap((entry) => eventLines(entry, dtstamp)),
    'END:VCALENDAR',
  ];
  return `${lines.map(icsFold).join('\r\n')}\r\n`;
}

// The line under the export button: which of the filter's categories the file will hold.
export function cal28IcsGroupsText(filters) {
  const visible = CAL28_GROUPS.filter((g) => filters.has(g));
  if (visible.length === CAL28_GROUPS.length) return 'Toutes les catégories du filtre sont incluses.';
  if (!visible.length) return 'Aucune catégorie visible dans le filtre.';
  return `Catégories incluses : ${visible.map((g) => CAL28_GROUP_CAPTIONS[g]).join(', ')}.`;
}

// The file for a choice of range and the filter's categories: { name, text, count }.
// `range`: { choice: 'year' or 'custom', from, to (ISO, for custom) }; throws French messages.
export function cal28IcsExport({ range, today, filters, source, now }) {
  const groups = CAL28_GROUPS.filter((g) => filters.has(g));
  if (!groups.length) throw new Error(ICS_NO_GROUP);
  const [first, last] = cal28IcsRange(range.choice, today, range.from, range.to);
  const entries = cal28IcsEntries(first, last, source, groups);
  if (!entries.length) throw new Error(ICS_NOTHING);
  return { name: `velune-calendrier-${cal28Key(first)}-${cal28Key(last)}.ics`, text: cal28IcsText(entries, now), count: entries.length };
}

export const cal28IcsDoneText = (count) => `Calendrier exporté : ${count} événement${count > 1 ? 's' : ''}.`;
