// The reunion list (built-in visits and reunion items of the calendar) and the texts and states
// that the home panels show for it. DOM-free.
import { FRENCH_MONTHS } from '../store/dates.js';
import { daysUntil } from './days.js';

export const REUNION_RANGE_END = '2040-12-31';
const REUNION_RANGE_START = '2020-01-01';

const visitKey = (v) => `visit-${v.start}-${v.end}`;
const isReunionItem = (item) => Boolean(item) && (item.kind === 'reunion' || item.reunion === true);

// `expand(item, from, to)` gives an item's occurrences {startDate, endDate}; `hidden` a set of keys.
export function buildReunions(data, content, expand, hidden = new Set()) {
  const builtIn = (Array.isArray(data && data.visits) ? data.visits : [])
    .filter((v) => v && v.start && !hidden.has(visitKey(v)))
    .map((v) => ({ start: v.start, end: v.end || v.start, direction: v.direction, custom: false, builtinKey: visitKey(v) }));
  const custom = [];
  for (const item of Array.isArray(content && content.calendar) ? content.calendar : []) {
    if (!isReunionItem(item)) continue;
    expand(item, REUNION_RANGE_START, REUNION_RANGE_END).forEach((occ, occurrence) => {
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
  // A stable sort keeps built-in before custom on the same first day.
  return [...builtIn, ...custom].sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

export function upcomingReunions(reunions, todayIso) {
  return reunions.filter((r) => r.end >= todayIso).sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

function parts(iso) {
  const [y, m, d] = String(iso || '')
    .split('-')
    .map(Number);
  return { y, m, d };
}

export function reunionRangeText(r) {
  const a = parts(r.start);
  const b = parts(r.end || r.start);
  if (r.start === (r.end || r.start)) return `${a.d} ${FRENCH_MONTHS[a.m - 1]}`;
  if (a.y === b.y && a.m === b.m) return `${a.d}–${b.d} ${FRENCH_MONTHS[a.m - 1]}`;
  return `${a.d} ${FRENCH_MONTHS[a.m - 1]} → ${b.d} ${FRENCH_MONTHS[b.m - 1]}`;
}

export const reunionRouteText = (r) => (r.direction === 'tavrin_to_quenda' ? 'Tavrin → Quenda' : 'Quenda → Tavrin');
export const travellerInitial = (r) => (r.direction === 'tavrin_to_quenda' ? 't' : 'q');

// Journey card dates keep the ISO day with its zero and the month in its usual French abbreviation.
const SHORT_MONTHS = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];
const shortMonth = (m) => SHORT_MONTHS[m - 1];

export function journeyDateText(r) {
  const end = r.end || r.start;
  const [ay, am, ad] = String(r.start).split('-');
  const [by, bm, bd] = String(end).split('-');
  if (r.start === end) return `${ad} ${shortMonth(Number(am))}`;
  if (ay === by && am === bm) return `${ad}–${bd} ${shortMonth(Number(am))}`;
  return `${ad} ${shortMonth(Number(am))} → ${bd} ${shortMonth(Number(bm))}`;
}

export const journeyRouteLabel = (r) => (r.direction === 'tavrin_to_quenda' ? 'T → Q' : 'Q → T');

export const EMPTY_PANEL = Object.freeze({
  tile: '—',
  name: 'Aucune date programmée',
  orb: '♡',
  unit: '',
  cardClass: '',
  range: 'Aucune date programmée',
  route: 'Une prochaine retrouvaille pourra apparaître ici.',
  summary: "Aucune prochaine date n'est encore enregistrée.",
  items: [],
});

function shortLabel(r, now) {
  const d = daysUntil(r.start, now);
  const e = daysUntil(r.end || r.start, now);
  if (d <= 0 && e >= 0) return 'Ensemble';
  if (d === 1) return 'Demain';
  return `J-${d}`;
}

// Everything the reunion panel shows, from the upcoming reunions (sorted) and now.
export function reunionPanel(upcoming, now = new Date()) {
  if (!upcoming.length) return EMPTY_PANEL;
  const next = upcoming[0];
  const d = daysUntil(next.start, now);
  const e = daysUntil(next.end || next.start, now);
  let orb;
  let unit;
  let tile;
  let cardClass = '';
  if (d <= 0 && e >= 0) {
    [orb, unit, tile, cardClass] = ['♡', 'ensemble', "Aujourd'hui", 'is-now'];
  } else if (d === 1) {
    [orb, unit, tile, cardClass] = ['1', 'jour', 'Demain', 'is-soon'];
  } else {
    [orb, unit, tile] = [String(d), 'jours', `J-${d}`];
    if (d <= 3) cardClass = 'is-soon';
  }
  const range = reunionRangeText(next);
  return {
    tile,
    name: range,
    orb,
    unit,
    cardClass,
    range,
    route: reunionRouteText(next),
    summary: upcoming.length === 1 ? 'Une prochaine date est déjà programmée.' : `${upcoming.length} prochaines retrouvailles sont déjà programmées.`,
    items: upcoming.slice(0, 4).map((r, i) => ({
      classes: ['reunion-upcoming-item', `route-${travellerInitial(r)}`, ...(i === 0 ? ['is-next'] : [])],
      label: shortLabel(r, now),
      range: reunionRangeText(r),
      route: reunionRouteText(r),
    })),
  };
}
