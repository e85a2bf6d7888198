// Texts and small markup pieces of one event: short time text, secondary line, all-day chip and
// 24-hour track. Event fields are already markup-safe (escaped when the record was built).
import { cal28DateTimeLabel, cal28Range, cal28Time } from './format.js';
import { cal28TimedSegment } from './match.js';
import { cal28DayStart } from './time.js';

const FULL_DAY = 1440;

// Class of an event element: "cal28-" + its type (types are fixed words or "custom-" + a group).
export const cal28TypeClass = (ev) => `cal28-${String(ev.type).replace(/[^a-z0-9-]/gi, '')}`;

export function cal28TimedShort(ev, day) {
  const seg = cal28TimedSegment(ev, day);
  if (!seg) return '';
  const from = cal28Time(seg.start);
  const to = cal28Time(seg.end);
  if (ev.type === 'custody') {
    if (seg.startMin === 0 && seg.endMin === FULL_DAY) return 'Solvane · 24h';
    if (seg.endMin === FULL_DAY) return `Solvane · ${from} →`;
    if (seg.startMin === 0) return `Solvane · → ${to}`;
    return `Solvane · ${from}–${to}`;
  }
  if (ev.type === 'work') return `Travail · ${from}–${to}`;
  return `${from}–${to}`;
}

// Start and end with their dates; an event within one day names that day once.
function fullRange(ev) {
  const from = cal28DateTimeLabel(ev.startAt, true);
  const sameDay = cal28DayStart(ev.startAt) === cal28DayStart(ev.endAt);
  return `${from} → ${sameDay ? cal28Time(ev.endAt) : cal28DateTimeLabel(ev.endAt, true)}`;
}

// The secondary line of an event, for a given day when there is one.
export function cal28Meta(ev, day) {
  if (ev.allDay) {
    if (ev.route) return ev.route;
    if (ev.note && ev.scheduleLabel) return `${ev.note} · ${ev.scheduleLabel}`;
    if (ev.note) return ev.note;
    const range = cal28Range(ev.start, ev.end);
    return ev.scheduleLabel ? `${range} · ${ev.scheduleLabel}` : range;
  }
  if (ev.type === 'custody') {
    const seg = day === undefined || day === null ? null : cal28TimedSegment(ev, day);
    if (!seg) return fullRange(ev);
    const end = seg.endMin === FULL_DAY ? '24:00' : cal28Time(seg.end);
    return `${fullRange(ev)} · ce jour : ${cal28Time(seg.start)} → ${end}`;
  }
  if (ev.type === 'work') {
    const what = ev.role || ev.note || 'Travail Quenda';
    const text = `${cal28Time(ev.startAt)}–${cal28Time(ev.endAt)} · ${what}`;
    return ev.scheduleLabel ? `${text} · ${ev.scheduleLabel}` : text;
  }
  const extra = [ev.note, ev.scheduleLabel].filter(Boolean);
  return extra.length ? `${fullRange(ev)} · ${extra.join(' · ')}` : fullRange(ev);
}

export function cal28AllDayChip(ev) {
  return `<span class="calendar28-all-day-chip ${cal28TypeClass(ev)}"><i class="calendar28-dot" aria-hidden="true"></i><b>${ev.title}</b></span>`;
}

const pct = (n, digits) => n.toFixed(digits);

export function cal28TimeTrack(ev, day, compact = false) {
  const seg = cal28TimedSegment(ev, day);
  if (!seg) return '';
  const tip = cal28Meta(ev, day).replace(/"/g, '&quot;');
  // Custody and work name themselves in their short text; any other event leads with its title.
  const named = ev.type === 'custody' || ev.type === 'work';
  const short = cal28TimedShort(ev, day);
  const text = named ? short : `<b>${ev.title}</b> <span class="calendar28-timed-time">${short}</span>`;
  const label = compact ? '' : `<span class="calendar28-timed-label">${text}</span>`;
  const block = `left:${pct(seg.left, 3)}%;width:${pct(Math.max(seg.width, 0.8), 3)}%`;
  return (
    `<span class="calendar28-time-row ${cal28TypeClass(ev)}" title="${tip}">${label}` +
    `<span class="calendar28-24h-track"><i class="calendar28-noon"></i><i class="calendar28-time-block" style="${block}"></i></span></span>`
  );
}

// Short tags of the agenda, by group.
const TAGS = {
  couple: 'NOUS',
  custody: 'SOLVANE',
  work: 'TRAVAIL',
  important: 'REPÈRE',
  holiday: 'FÊTE',
  school: 'VACANCES',
  organization: 'ORGANISATION',
};
export const cal28GroupTag = (group) => TAGS[group] || 'DATE';
