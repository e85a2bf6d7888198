// The next reunion line of the details panel, from the page's reunion list.
import { cal28Range } from './format.js';
import { CAL28_ROUTES } from './collect.js';
import { cal28ParseDate } from './time.js';

export const CAL28_NO_MEETING = 'Aucune date programmée';

// `todayIso`: today as YYYY-MM-DD. An ongoing reunion counts.
export function cal28NextMeetingText(reunions, todayIso) {
  const next = reunions.filter((r) => r && r.end >= todayIso).sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0))[0];
  if (!next) return CAL28_NO_MEETING;
  const route = next.direction === 'tavrin_to_quenda' ? CAL28_ROUTES.tavrin_to_quenda : CAL28_ROUTES.quenda_to_tavrin;
  return `${cal28Range(cal28ParseDate(next.start), cal28ParseDate(next.end))} · ${route}`;
}
