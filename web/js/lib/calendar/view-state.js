// The calendar's view state (never stored) and the window of days each view collects.
import { CAL28_GROUPS } from './groups.js';
import { cal28Add, cal28Date, cal28Monday, cal28MonthEnd, cal28MonthStart } from './time.js';

export const CAL28_VIEWS = Object.freeze(['month', 'week', 'agenda', 'year']);
export const CAL28_VIEW_NAMES = Object.freeze({ month: 'MOIS', week: 'SEMAINE', agenda: 'AGENDA', year: 'ANNÉE' });
export const CAL28_NARROW_MAX = 720;

export function cal28InitialState(today, innerWidth) {
  return {
    view: innerWidth <= CAL28_NARROW_MAX ? 'week' : 'month',
    cursor: today,
    selected: today,
    search: '',
    filters: new Set(CAL28_GROUPS),
  };
}

// [first, last] days (inclusive) of the view's window.
export function cal28RangeForView(view, cursor) {
  const c = new Date(cursor);
  if (view === 'week') {
    const monday = cal28Monday(cursor);
    return [monday, cal28Add(monday, 6)];
  }
  if (view === 'agenda') return [cal28MonthStart(cursor), cal28MonthEnd(cursor)];
  if (view === 'year') return [cal28Date(c.getUTCFullYear(), 0, 1), cal28Date(c.getUTCFullYear(), 11, 31)];
  const first = cal28Monday(cal28MonthStart(cursor));
  return [first, cal28Add(first, 41)];
}

// The cursor one period back (−1) or forward (+1); months land on their first day, never on
// an overflowed date.
export function cal28MovedCursor(view, cursor, step) {
  const c = new Date(cursor);
  if (view === 'week') return cal28Add(cursor, 7 * step);
  if (view === 'year') return cal28Date(c.getUTCFullYear() + step, 0, 1);
  return cal28Date(c.getUTCFullYear(), c.getUTCMonth() + step, 1);
}
