// Agenda view: the cursor's month as a list of the days that have events; each event is listed
// once, under the day it starts (possibly before the month).
import { cal28Months, cal28Weekdays } from './format.js';
import { cal28GroupTag, cal28Meta, cal28TypeClass } from './labels.js';
import { cal28EventStart } from './match.js';
import { cal28DayStart, cal28Key } from './time.js';
import { CAL28_NOW_STAR } from './week-view.js';

const pad2 = (n) => String(n).padStart(2, '0');

function nowMarker(today) {
  const d = new Date(today);
  const label = `${cal28Weekdays[d.getUTCDay()]} ${d.getUTCDate()} ${cal28Months[d.getUTCMonth()]}`;
  return (
    `<button type="button" class="calendar28-agenda-now" data-cal28-date="${cal28Key(today)}">` +
    `<i aria-hidden="true">✦</i><b>Aujourd'hui</b><span>${label}</span></button>`
  );
}

function notice(extraClass, title, text) {
  return `<div class="calendar28-no-result${extraClass}"><span aria-hidden="true">⌕</span>` + `<strong>${title}</strong><p>${text}</p></div>`;
}

function group(day, events, isToday) {
  const d = new Date(day);
  const key = cal28Key(day);
  const today = isToday ? `<em>Aujourd'hui</em>${CAL28_NOW_STAR}` : '';
  const items = events
    .map(
      (ev) =>
        `<button type="button" class="calendar28-agenda-event ${cal28TypeClass(ev)}" data-cal28-date="${key}">` +
        `<i class="calendar28-dot" aria-hidden="true"></i><span class="calendar28-agenda-event__text"><b>${ev.title}</b>` +
        `<small>${cal28Meta(ev)}</small></span><span class="calendar28-agenda-tag">${cal28GroupTag(ev.group)}</span></button>`,
    )
    .join('');
  return (
    `<section class="calendar28-agenda-day${isToday ? ' is-today' : ''}">` +
    `<button type="button" class="calendar28-agenda-date" data-cal28-date="${key}">` +
    `<strong>${pad2(d.getUTCDate())}</strong><span>${cal28Months[d.getUTCMonth()].slice(0, 3)}.</span>` +
    `<small>${cal28Weekdays[d.getUTCDay()]}</small>${today}</button>` +
    `<div class="calendar28-agenda-events">${items}</div></section>`
  );
}

// ctx: { events (matching, collection order), cursor, today }.
export function cal28AgendaMarkup(ctx) {
  const groups = new Map();
  for (const ev of ctx.events) {
    const day = cal28DayStart(cal28EventStart(ev));
    if (!groups.has(day)) groups.set(day, []);
    groups.get(day).push(ev);
  }
  const days = [...groups.keys()].sort((a, b) => a - b);
  const c = new Date(ctx.cursor);
  const t = new Date(ctx.today);
  const todayInPeriod = c.getUTCFullYear() === t.getUTCFullYear() && c.getUTCMonth() === t.getUTCMonth();
  if (days.length === 0) {
    return todayInPeriod
      ? nowMarker(ctx.today) +
          notice(' calendar28-no-result--after-now', 'Aucune date visible', 'Les filtres ou la recherche ne montrent aucun événement pour ce mois.')
      : notice('', 'Aucune date trouvée', 'Essaie un autre mot ou réactive une catégorie.');
  }
  const parts = [];
  let markerDue = todayInPeriod && !groups.has(ctx.today);
  for (const day of days) {
    if (markerDue && day > ctx.today) {
      parts.push(nowMarker(ctx.today));
      markerDue = false;
    }
    parts.push(group(day, groups.get(day), day === ctx.today));
  }
  if (markerDue) parts.push(nowMarker(ctx.today));
  return `<div class="calendar28-agenda-list">${parts.join('')}</div>`;
}
