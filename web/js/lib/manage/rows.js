// The rows of the manage list: one per item of every kind and one per visible built-in calendar
// entry, with their display lines, search text and order. DOM-free.
import { cal28Annual } from '../calendar/annual.js';
import { CAL28_CUSTODY_KEY } from '../calendar/custody.js';
import { CAL28_ROUTES, schoolKey, visitKey, workKey } from '../calendar/collect.js';
import { calendarScheduleLabel } from '../calendar/expand.js';
import { cal28Key } from '../calendar/time.js';
import { studioFrenchDate } from '../store/dates.js';
import { collectionOf } from '../store/record.js';
import { itemTime } from '../store/tombstones.js';
import { MANAGE_KINDS } from './kinds.js';

export const ORIGIN = 'Origine';
export const PERSONAL = 'Personnel';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value : []);
const text = (value) => (value === undefined || value === null ? '' : String(value));
const lower = (value) => value.toLocaleLowerCase('fr');
// Display lines join only the parts that exist, so a missing first part leaves no stray " · ".
const joined = (...parts) => parts.filter((p) => p !== '').join(' · ');

function range(start, end) {
  const from = studioFrenchDate(start);
  return end && end !== start ? `${from} → ${studioFrenchDate(end)}` : from;
}

const isReunion = (item) => item.kind === 'reunion' || item.reunion === true;

// Title and meta per kind.
const LINES = {
  story: (i) => [text(i.title) || 'Souvenir', joined(text(i.date), text(i.eyebrow))],
  word: (i) => [text(i.category) || text(i.text).slice(0, 58) || 'Mot', joined(text(i.speaker), text(i.date))],
  bookText: (i) => [text(i.title) || 'Texte', joined(text(i.speaker), text(i.date))],
  calendar: (i) => {
    const dates = range(text(i.startDate), text(i.endDate));
    const head = isReunion(i) ? `Retrouvaille · ${dates}` : dates;
    return [text(i.title) || 'Date', joined(head, calendarScheduleLabel(i))];
  },
  book: (i) => [text(i.title) || 'Livre', text(i.author) || 'Auteur non renseigné'],
  gift: (i) => [text(i.title) || 'Envie', text(i.category) || 'Cadeau'],
  idea: (i) => [text(i.title) || 'Idée', text(i.rhythm) || 'À deux'],
};

// [title, meta] of one item, as its row shows them.
export const itemLines = (kind, item) => (LINES[kind] ? LINES[kind](isObject(item) ? item : {}) : ['', '']);

function itemRows(record, meta) {
  return list(record[collectionOf(meta.kind)])
    .filter(isObject)
    .map((item) => {
      const [title, line] = LINES[meta.kind](item);
      const source = item.builtIn === true ? ORIGIN : PERSONAL;
      return {
        kind: meta.kind,
        item,
        label: meta.label,
        title,
        meta: line,
        source,
        search: lower(`${meta.label} ${title} ${line} ${source}`),
        builtinCalendar: false,
        time: itemTime(item),
      };
    });
}

function builtinRow(key, label, title, meta, search) {
  return {
    kind: 'calendar',
    item: { id: key, builtinCalendar: true, builtinKey: key, builtIn: true },
    label,
    title,
    meta,
    source: ORIGIN,
    search: lower(search),
    builtinCalendar: true,
    time: 0,
  };
}

// `year`: the current year; its annual entries and next year's are listed.
export function calendarBuiltinManageRows(record, data, year) {
  const hidden = new Set(list(record.hiddenCalendarBuiltIns));
  const rows = [];
  const push = (row) => {
    if (!hidden.has(row.item.builtinKey)) rows.push(row);
  };
  const d = isObject(data) ? data : {};
  for (const v of list(d.visits)) {
    const route = v.direction === 'tavrin_to_quenda' ? CAL28_ROUTES.tavrin_to_quenda : CAL28_ROUTES.quenda_to_tavrin;
    push(builtinRow(visitKey(v), 'Retrouvaille', 'Ensemble', `${range(v.start, v.end)} · ${route}`, 'calendrier retrouvaille ensemble'));
  }
  for (const w of list(d.workSchedule)) {
    push(
      builtinRow(
        workKey(w),
        'Travail',
        'Travail Quenda',
        `${studioFrenchDate(w.date)} · ${w.start} → ${w.end}`,
        `calendrier travail quenda ${w.date} ${w.start} ${w.end}`,
      ),
    );
  }
  const school = isObject(d.school) ? d.school : {};
  for (const [type, letter, periods] of [
    ['zoneb', 'B', school.zoneB],
    ['zonec', 'C', school.zoneC],
  ]) {
    for (const p of list(periods)) {
      const label = `Vacances ${letter}`;
      const name = text(p.name);
      push(
        builtinRow(
          schoolKey(type, p),
          label,
          name || label,
          `${studioFrenchDate(p.start)} → ${studioFrenchDate(p.end)}`,
          `calendrier vacances ${lower(letter)} ${name}`,
        ),
      );
    }
  }
  if (isObject(d.custody)) {
    push(
      builtinRow(
        CAL28_CUSTODY_KEY,
        'Solvane',
        'Tavrin garde Solvane',
        'Récurrence vendredi 19h30 → vendredi 19h30',
        'calendrier solvane garde recurrence vendredi 19h30',
      ),
    );
  }
  for (const y of [year, year + 1]) {
    for (const ev of cal28Annual(y, d.dates || {})) {
      const key = ev.builtinKey || ev.id;
      const label = ev.group === 'holiday' ? 'Fête' : 'Repère';
      push(builtinRow(key, label, ev.title, studioFrenchDate(cal28Key(ev.start)), `calendrier ${ev.title} ${y}`));
    }
  }
  return rows;
}

const collator = new Intl.Collator('fr');

// Most recent first; equal times (every built-in row) by title.
export function compareRows(a, b) {
  if (a.time !== b.time) return b.time - a.time;
  return collator.compare(a.title, b.title);
}

export function manageRows(record, data, year) {
  const rows = [];
  for (const meta of MANAGE_KINDS) rows.push(...itemRows(record, meta));
  rows.push(...calendarBuiltinManageRows(record, data, year));
  return rows.sort(compareRows);
}

// `search`: already trimmed and lower-cased.
export function filterRows(rows, filter, search) {
  return rows.filter((row) => (filter === 'all' || row.kind === filter) && (!search || row.search.includes(search)));
}

export const normaliseSearch = (value) => lower(text(value).trim());

// Per kind: the collection size; the calendar adds its visible built-in entries.
export function manageCounts(record, builtinCount) {
  const counts = {};
  for (const { kind } of MANAGE_KINDS) counts[kind] = list(record[collectionOf(kind)]).length;
  counts.calendar += builtinCount;
  return counts;
}
