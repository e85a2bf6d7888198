// Year view: twelve month cards with per-month counts and one mark per group on each day.
import { cal28Months } from './format.js';
import { cal28EventStart } from './match.js';
import { cal28Date, cal28Key } from './time.js';

const INITIALS = ['L', 'M', 'M', 'J', 'V', 'S', 'D'];
const countText = (n) => `${n} événement${n > 1 ? 's' : ''}`;

function dayButton(day, items, ctx) {
  const classes = ['calendar28-year-day'];
  if (day === ctx.today) classes.push('is-today');
  if (day === ctx.selected) classes.push('is-selected');
  if (items.length) classes.push('has-events');
  const groups = [];
  for (const ev of items) {
    if (!groups.includes(ev.group)) groups.push(ev.group);
    if (groups.length === 3) break;
  }
  const marks = groups.length ? `<span class="calendar28-year-marks">${groups.map((g) => `<i data-group="${g}"></i>`).join('')}</span>` : '';
  const title = items.length ? ` title="${countText(items.length)}"` : '';
  return (
    `<button type="button" class="${classes.join(' ')}" data-year-date="${cal28Key(day)}"${title}>` +
    `<span>${new Date(day).getUTCDate()}</span>${marks}</button>`
  );
}

// ctx: { year, events (matching), today, selected, dayList(day) → items }.
export function cal28YearMarkup(ctx) {
  const counts = new Array(12).fill(0);
  for (const ev of ctx.events) {
    const start = new Date(cal28EventStart(ev));
    if (start.getUTCFullYear() === ctx.year) counts[start.getUTCMonth()] += 1;
  }
  const t = new Date(ctx.today);
  const cards = [];
  for (let m = 0; m < 12; m += 1) {
    const current = t.getUTCFullYear() === ctx.year && t.getUTCMonth() === m;
    const first = cal28Date(ctx.year, m, 1);
    const length = new Date(cal28Date(ctx.year, m + 1, 0)).getUTCDate();
    const pads = (new Date(first).getUTCDay() + 6) % 7;
    const cells = [];
    for (let i = 0; i < pads; i += 1) cells.push('<span class="calendar28-year-pad"></span>');
    for (let d = 1; d <= length; d += 1) {
      const day = cal28Date(ctx.year, m, d);
      cells.push(dayButton(day, ctx.dayList(day), ctx));
    }
    cards.push(
      `<section class="calendar28-year-month${current ? ' is-current-month' : ''}">` +
        `<header class="calendar28-year-month__head"><button type="button" class="calendar28-year-month__title" data-year-month="${m}">` +
        `${cal28Months[m]}${current ? '<small>ce mois</small>' : ''}</button>` +
        `<span class="calendar28-year-count" title="${countText(counts[m])}">${counts[m]}</span></header>` +
        `<div class="calendar28-year-grid">${INITIALS.map((l) => `<span class="calendar28-year-initial">${l}</span>`).join('')}` +
        `${cells.join('')}</div></section>`,
    );
  }
  return `<div class="calendar28-year-cards">${cards.join('')}</div>`;
}
