// Calendar items in the editor: the initial values of the form and the item built at save,
// with its validation. DOM-free.

export const CALENDAR_KINDS = Object.freeze(['reunion', 'couple', 'custody', 'work', 'important', 'organization', 'school', 'holiday']);
const GROUP_KINDS = ['couple', 'custody', 'work', 'important', 'holiday', 'organization', 'school'];
const UNITS = ['day', 'week', 'month', 'year'];
const END_MODES = ['count', 'until', 'forever'];

export function kindTimes(kind) {
  if (kind === 'custody') return { start: '19:30', end: '19:30' };
  if (kind === 'work') return { start: '06:30', end: '15:00' };
  return { start: '18:00', end: '20:00' };
}

// The title a kind brings with it; empty for kinds without one.
export function kindTitle(kind) {
  if (kind === 'reunion') return 'Ensemble';
  if (kind === 'custody') return 'Tavrin garde Solvane';
  if (kind === 'work') return 'Travail Quenda';
  return '';
}

const text = (v) => (v == null ? '' : String(v));
const has = (v) => v != null && v !== '';

export function calendarInitial(item, today) {
  const it = item || {};
  const repeat = it.repeat && typeof it.repeat === 'object' ? it.repeat : null;
  const kind = it.kind || (it.reunion ? 'reunion' : '') || it.group || 'important';
  const multi = Array.isArray(it.multiDates) ? it.multiDates.filter((d) => has(d)).map(String) : [];
  const mode = it.scheduleMode || (multi.length ? 'multiple' : repeat ? 'repeat' : 'single');
  const times = kindTimes(kind);
  const startDate = text(it.startDate) || today;
  return {
    kind,
    mode,
    endMode: (repeat && repeat.endMode) || (repeat && repeat.until ? 'until' : 'count'),
    // Clamped into the form's limits: an out-of-range hidden field would make the browser refuse
    // to save without a word.
    interval: bounded(repeat && repeat.interval, 1, 1, 365),
    unit: (repeat && repeat.unit) || 'week',
    count: bounded(repeat && repeat.count, 24, 1, 400),
    until: text(repeat && repeat.until),
    title: text(it.title) || kindTitle(kind),
    startDate,
    endDate: text(it.endDate) || text(it.startDate) || today,
    direction: it.direction === 'quenda_to_tavrin' ? 'quenda_to_tavrin' : 'tavrin_to_quenda',
    allDay: kind === 'reunion' ? true : it.allDay !== false,
    startTime: text(it.startTime) || times.start,
    endTime: text(it.endTime) || times.end,
    multiDates: multi,
    note: text(it.note),
  };
}

export function uniqueSortedDates(list) {
  return [...new Set(list.map((d) => text(d).trim()).filter(Boolean))].sort();
}

function bounded(value, fallback, lo, hi) {
  const n = Math.trunc(Number(value));
  if (!has(value) || !Number.isFinite(n)) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

function fail(message) {
  throw new Error(message);
}

// `v`: the submitted form values (disabled fields absent). Throws with the user's message.
export function buildCalendarFields(v) {
  const start = text(v.startDate).trim();
  const end = text(v.endDate).trim() || start;
  if (!start) fail('Choisis au moins une première date.');
  if (end < start) fail('La date de fin ne peut pas être avant la date de début.');
  const kind = text(v.kind) || 'important';
  const reunion = kind === 'reunion';
  const group = reunion ? 'couple' : GROUP_KINDS.includes(kind) ? kind : 'important';
  const mode = text(v.scheduleMode) || 'single';
  const extra = uniqueSortedDates(text(v.multiDates).split(','));
  const interval = bounded(v.repeatInterval, 1, 1, 365);
  const unit = UNITS.includes(v.repeatUnit) ? v.repeatUnit : 'week';
  const endMode = END_MODES.includes(v.repeatEndMode) ? v.repeatEndMode : 'count';
  const count = endMode === 'forever' ? 400 : bounded(v.repeatCount, 24, 1, 400);
  const until = endMode === 'until' ? text(v.repeatUntil).trim() : '';
  if (mode === 'repeat' && endMode === 'until') {
    if (!until) fail('Choisis la date de fin de la répétition.');
    if (until < start) fail('La fin de répétition doit être après la première date.');
  }
  const times = kindTimes(kind);
  const title = text(v.title).trim() || kindTitle(kind) || 'Notre date';
  return {
    title,
    startDate: start,
    endDate: end,
    scheduleMode: mode,
    multiDates: mode === 'multiple' ? extra : [],
    repeat: mode === 'repeat' ? { interval, unit, endMode, count, until } : null,
    kind,
    reunion,
    direction: reunion ? text(v.direction) || 'tavrin_to_quenda' : '',
    allDay: reunion ? true : has(v.allDay),
    startTime: text(v.startTime).trim() || times.start,
    endTime: text(v.endTime).trim() || times.end,
    group,
    note: text(v.note).trim(),
  };
}
