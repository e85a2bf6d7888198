// Week view: one row per day from Monday to Sunday, all-day events first, then the timed ones
// on their 24-hour tracks.
import { cal28Months, cal28ShortDays } from './format.js';
import { cal28Meta, cal28TimeTrack, cal28TimedShort, cal28TypeClass } from './labels.js';
import { cal28Add, cal28Key } from './time.js';

export const CAL28_NOW_STAR = '<i class="calendar28-now-star" aria-hidden="true">✦</i>';
const pad2 = (n) => String(n).padStart(2, '0');

function row(day, index, items, ctx) {
  const key = cal28Key(day);
  const date = new Date(day);
  const isToday = day === ctx.today;
  const classes = ['calendar28-week-row'];
  if (isToday) classes.push('is-today');
  if (day === ctx.selected) classes.push('is-selected');
  const allDay = items.filter((ev) => ev.allDay);
  const timed = items.filter((ev) => !ev.allDay);
  const today = isToday ? `<em class="calendar28-week-today">Aujourd'hui</em>${CAL28_NOW_STAR}` : '';
  const dateButton =
    `<button type="button" class="calendar28-week-date" data-cal28-date="${key}">` +
    `<small>${cal28ShortDays[index]}</small><strong>${pad2(date.getUTCDate())}</strong>` +
    `<span>${cal28Months[date.getUTCMonth()].slice(0, 3)}</span>${today}</button>`;
  const allDayList = allDay.length
    ? `<div class="calendar28-week-all-day">${allDay
        .map(
          (ev) =>
            `<button type="button" class="calendar28-week-all-day-event ${cal28TypeClass(ev)}" data-cal28-date="${key}">` +
            `<i class="calendar28-dot" aria-hidden="true"></i><b>${ev.title}</b><small>${cal28Meta(ev, day)}</small></button>`,
        )
        .join('')}</div>`
    : '';
  const clock = timed
    .map(
      (ev) =>
        `<button type="button" class="calendar28-week-timed-event ${cal28TypeClass(ev)}" data-cal28-date="${key}">` +
        `<b>${ev.title}</b><small>${cal28TimedShort(ev, day)}</small>${cal28TimeTrack(ev, day, true)}</button>`,
    )
    .join('');
  return (
    `<div class="${classes.join(' ')}" data-cal28-date="${key}">${dateButton}` +
    `<div class="calendar28-week-events">${allDayList}<div class="calendar28-week-clock">${clock}</div></div></div>`
  );
}

// ctx: { first (Monday), today, selected, dayList(day) → items }.
export function cal28WeekMarkup(ctx) {
  const rows = [];
  for (let i = 0; i < 7; i += 1) {
    const day = cal28Add(ctx.first, i);
    rows.push(row(day, i, ctx.dayList(day), ctx));
  }
  return `<div class="calendar28-week-list">${rows.join('')}</div>`;
}
