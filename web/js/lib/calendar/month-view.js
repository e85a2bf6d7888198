// Month view: six weeks of day cells, each with one all-day chip, two 24-hour tracks and a
// "+n" for the rest; the compact summary replaces them on narrow screens.
import { cal28ShortDays } from './format.js';
import { cal28AllDayChip, cal28TimeTrack, cal28TypeClass } from './labels.js';
import { cal28TimedSegment } from './match.js';
import { cal28Add, cal28Key } from './time.js';

const COUPLE_TYPES = ['together-tavrin', 'together-quenda', 'custom-couple'];

export function coupleClasses(items) {
  const types = new Set(items.map((ev) => ev.type));
  if (!COUPLE_TYPES.some((t) => types.has(t))) return [];
  if (types.has('together-tavrin')) return ['is-couple-day', 'is-couple-tavrin'];
  if (types.has('together-quenda')) return ['is-couple-day', 'is-couple-quenda'];
  return ['is-couple-day', 'is-couple-custom'];
}

function compactSummary(allDay, timed, day) {
  const dots = allDay
    .slice(0, 3)
    .map((ev) => `<i class="calendar28-dot ${cal28TypeClass(ev)}"></i>`)
    .join('');
  const bars = timed
    .slice(0, 2)
    .map((ev) => {
      const seg = cal28TimedSegment(ev, day);
      if (!seg) return '';
      return `<i class="calendar28-bar ${cal28TypeClass(ev)}" style="left:${seg.left.toFixed(2)}%;width:${Math.max(seg.width, 2).toFixed(2)}%"></i>`;
    })
    .join('');
  return `<span class="calendar28-day__compact" aria-hidden="true"><span class="calendar28-day__dots">${dots}</span><span class="calendar28-day__bars">${bars}</span></span>`;
}

function cell(day, items, ctx) {
  const allDay = items.filter((ev) => ev.allDay);
  const timed = items.filter((ev) => !ev.allDay);
  const shown = Math.min(allDay.length, 1) + Math.min(timed.length, 2);
  const hidden = items.length - shown;
  const classes = ['calendar28-day'];
  if (new Date(day).getUTCMonth() !== ctx.month) classes.push('is-out');
  if (day === ctx.today) classes.push('is-today');
  if (day === ctx.selected) classes.push('is-selected');
  if (items.length) classes.push('has-events');
  classes.push(...coupleClasses(items));
  const more = hidden > 0 ? `<small class="calendar28-more">+${hidden}</small>` : '';
  return (
    `<button type="button" class="${classes.join(' ')}" data-cal28-date="${cal28Key(day)}">` +
    `<span class="calendar28-day__head"><b>${new Date(day).getUTCDate()}</b>${more}</span>` +
    `<span class="calendar28-day__all-day">${allDay.length ? cal28AllDayChip(allDay[0]) : ''}</span>` +
    `<span class="calendar28-day__timed">${timed
      .slice(0, 2)
      .map((ev) => cal28TimeTrack(ev, day, false))
      .join('')}</span>` +
    `${compactSummary(allDay, timed, day)}</button>`
  );
}

// ctx: { first (the Monday opening the grid), cursor, today, selected, dayList(day) → items }.
export function cal28MonthMarkup(ctx) {
  const month = new Date(ctx.cursor).getUTCMonth();
  const head = cal28ShortDays.map((d) => `<span>${d}</span>`).join('');
  const cells = [];
  for (let i = 0; i < 42; i += 1) {
    const day = cal28Add(ctx.first, i);
    cells.push(cell(day, ctx.dayList(day), { ...ctx, month }));
  }
  return `<div class="calendar28-month-head" aria-hidden="true">${head}</div><div class="calendar28-month-grid">${cells.join('')}</div>`;
}
