// The status line under the calendar and the period label above it.
import { CAL28_GROUPS } from './groups.js';
import { cal28Fmt, cal28Months } from './format.js';
import { cal28Add, cal28Monday } from './time.js';

export function cal28StatusText(visible, state) {
  const all = CAL28_GROUPS.every((g) => state.filters.has(g));
  if (!state.search && all) return 'Toutes les catégories sont visibles.';
  const parts = [];
  if (state.search) parts.push(`Recherche « ${state.search} »`);
  if (!all) parts.push(`${CAL28_GROUPS.filter((g) => state.filters.has(g)).length}/7 catégories`);
  parts.push(`${visible} résultat${visible > 1 ? 's' : ''}`);
  return parts.join(' · ');
}

export function cal28PeriodLabelFor(view, cursor) {
  const c = new Date(cursor);
  if (view === 'week') {
    const monday = cal28Monday(cursor);
    const sunday = cal28Add(monday, 6);
    return `${cal28Fmt(monday)} – ${cal28Fmt(sunday)} ${new Date(sunday).getUTCFullYear()}`;
  }
  if (view === 'year') return String(c.getUTCFullYear());
  const month = cal28Months[c.getUTCMonth()];
  return `${month.charAt(0).toUpperCase()}${month.slice(1)} ${c.getUTCFullYear()}`;
}
