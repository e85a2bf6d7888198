// The next reunion line of the details panel, and the reunion list it reads when the page's own
// list is not there: built-in visits that are not hidden, then reunion items, by first day.
import { expandCalendarItemDates } from './expand.js';
import { cal28Range } from './format.js';
import { CAL28_ROUTES, visitKey } from './collect.js';
import { cal28ParseDate } from './time.js';

export const CAL28_NO_MEETING = 'Aucune date programmée';

export function calendarReunions(data, content) {
  const hidden = new Set(Array.isArray(content && content.hiddenCalendarBuiltIns) ? content.hiddenCalendarBuiltIns : []);
  const builtIn = (Array.isArray(data && data.visits) ? data.visits : [])
    .filter((v) => !hidden.has(visitKey(v)))
    .map((v) => ({ start: v.start, end: v.end, direction: v.direction, custom: false, builtinKey: visitKey(v) }));
  const custom = [];
  for (const item of Array.isArray(content && content.calendar) ? content.calendar : []) {
    if (!item || (item.kind !== 'reunion' && item.reunion !== true)) continue;
    expandCalendarItemDates(item, '2020-01-01', '2040-12-31').forEach((occ, occurrence) => {
      custom.push({
        start: occ.startDate,
        end: occ.endDate,
        direction: item.direction || 'tavrin_to_quenda',
        custom: true,
        id: item.id,
        occurrence,
        title: item.title || 'Ensemble',
      });
    });
  }
  return [...builtIn, ...custom].sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

// `todayIso`: today as YYYY-MM-DD. An ongoing reunion counts.
export function cal28NextMeetingText(reunions, todayIso) {
  const next = reunions
    .filter((r) => r && r.end >= todayIso)
    .sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0))[0];
  if (!next) return CAL28_NO_MEETING;
  const route = next.direction === 'tavrin_to_quenda' ? CAL28_ROUTES.tavrin_to_quenda : CAL28_ROUTES.quenda_to_tavrin;
  return `${cal28Range(cal28ParseDate(next.start), cal28ParseDate(next.end))} · ${route}`;
}
