// Solvane's alternating custody: whether she is with Tavrin at an instant, and the spans of a
// window. State changes are looked for only at midnight and at 19:30.
import { CAL28_DAY, CAL28_MINUTE, cal28Add, cal28DayStart, cal28ParseDateTime } from './time.js';

const SWITCH_MINUTES = 19 * 60 + 30;

export const CAL28_CUSTODY_TITLE = 'Tavrin garde Solvane';
export const CAL28_CUSTODY_KEY = 'custody-rule';

// The active test of `rule`, with both anchors parsed once.
function activeTest(rule) {
  const summerMonths = Array.isArray(rule.summerMonths) ? rule.summerMonths.map(Number) : [];
  const regime = (anchor, cycleDays, activeDays) => ({
    anchor: cal28ParseDateTime(anchor),
    cycle: Number(cycleDays) * CAL28_DAY,
    active: Number(activeDays) * CAL28_DAY,
  });
  const normal = regime(rule.normalAnchor, rule.normalCycleDays, rule.normalDurationDays);
  const summer = regime(rule.summerAnchor, rule.summerCycleDays, rule.summerDurationDays);
  return (t) => {
    const r = summerMonths.includes(new Date(t).getUTCMonth()) ? summer : normal;
    if (!(r.cycle > 0)) return false;
    const rest = (((t - r.anchor) % r.cycle) + r.cycle) % r.cycle;
    return rest < r.active;
  };
}

export function cal28CustodyActiveAt(t, rule) {
  return rule ? activeTest(rule)(t) : false;
}

// The points where custody may change, around `t` (itself such a point).
const previousPoint = (t) => (t === cal28DayStart(t) ? t - CAL28_DAY + SWITCH_MINUTES * CAL28_MINUTE : cal28DayStart(t));
const nextPoint = (t) => (t === cal28DayStart(t) ? t + SWITCH_MINUTES * CAL28_MINUTE : cal28DayStart(t) + CAL28_DAY);
// A rule that never switches off would walk for ever: a year and more is as far as a span goes.
const MAX_STEPS = 800;

// How far the span around `t` reaches in one direction.
function reach(t, isActive, step) {
  let at = t;
  for (let i = 0; i < MAX_STEPS; i += 1) {
    const next = step(at);
    if (!isActive((at + next) / 2)) return at;
    at = next;
  }
  return at;
}

// Custody events for the days first…last. Each span keeps its own start and end, whatever the
// window that sees it, so every view and the details tell the same times.
export function cal28CustodyRanges(first, last, rule) {
  if (!rule || !Number.isFinite(first) || !Number.isFinite(last)) return [];
  const w0 = cal28Add(cal28DayStart(first), -1);
  const w1 = cal28Add(cal28DayStart(last), 2);
  const points = [];
  for (let day = w0; day <= w1; day += CAL28_DAY) {
    points.push(day);
    const evening = day + SWITCH_MINUTES * CAL28_MINUTE;
    if (evening < w1) points.push(evening);
  }
  const isActive = activeTest(rule);
  const spans = [];
  let open = null;
  for (let i = 0; i + 1 < points.length; i += 1) {
    const a = points[i];
    const b = points[i + 1];
    const active = isActive(a + (b - a) / 2);
    if (active && open === null) open = a;
    if (!active && open !== null) {
      spans.push([open, a]);
      open = null;
    }
  }
  if (open !== null) spans.push([open, w1]);
  if (spans.length && spans[0][0] === w0) spans[0][0] = reach(w0, isActive, previousPoint);
  if (spans.length && spans.at(-1)[1] === w1) spans.at(-1)[1] = reach(w1, isActive, nextPoint);
  const visibleStart = cal28DayStart(first);
  const visibleEnd = cal28Add(cal28DayStart(last), 1);
  return spans
    .filter(([a, b]) => b > a && a < visibleEnd && b > visibleStart)
    .map(([a, b]) => ({
      id: `custody-${a}`,
      builtinKey: CAL28_CUSTODY_KEY,
      type: 'custody',
      group: 'custody',
      title: CAL28_CUSTODY_TITLE,
      allDay: false,
      startAt: a,
      endAt: b,
    }));
}
