// Runs inside Chromium (bundled by bench.mjs): times cal28Collect alone and the whole render of
// the month, year and agenda views, with the built-in content and with 300 user items.
import { cal28Collect } from '../../web/js/lib/calendar/collect.js';
import { createCalendar } from '../../web/js/lib/calendar/controller.js';
import { expandCalendarItemDates } from '../../web/js/lib/calendar/expand.js';
import { moduleActionMenu } from '../../web/js/lib/sections/action-menu.js';
import { buildReunions } from '../../web/js/lib/sections/reunions.js';
import { cal28RangeForView } from '../../web/js/lib/calendar/view-state.js';
import { cal28Add, cal28Key, cal28ParseDate, cal28Today } from '../../web/js/lib/calendar/time.js';
import { buildContent } from '../../web/js/lib/data/content.js';

// Deterministic items of every mode: single, multiple and repeating (with and without end).
function userItems(count, today) {
  let seed = 42;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const groups = ['couple', 'custody', 'work', 'important', 'holiday', 'organization', 'school'];
  const units = ['day', 'week', 'month', 'year'];
  const items = [];
  for (let i = 0; i < count; i += 1) {
    const start = cal28Key(cal28Add(today, rand(900) - 600));
    const allDay = rand(2) === 0;
    const item = {
      id: `bench-${i}`,
      title: `Date ${i} <${groups[i % 7]}>`,
      note: i % 3 ? `Note « ${i} » & co` : '',
      kind: groups[i % 7],
      group: groups[i % 7],
      allDay,
      startDate: start,
      // One item in four lasts a few days.
      endDate: rand(4) === 0 ? cal28Key(cal28Add(cal28ParseDate(start), 1 + rand(4))) : start,
      startTime: `${String(rand(24)).padStart(2, '0')}:${rand(2) ? '00' : '30'}`,
      endTime: `${String(rand(24)).padStart(2, '0')}:15`,
      scheduleMode: 'single',
      multiDates: [],
      repeat: null,
    };
    const mode = i % 3;
    if (mode === 1) {
      item.scheduleMode = 'multiple';
      item.multiDates = Array.from({ length: 6 }, () => cal28Key(cal28Add(today, rand(700) - 350)));
    } else if (mode === 2) {
      const endMode = ['count', 'until', 'forever'][rand(3)];
      item.scheduleMode = 'repeat';
      item.repeat = {
        interval: 1 + rand(3),
        unit: units[rand(4)],
        endMode,
        count: endMode === 'forever' ? 400 : 5 + rand(60),
        until: endMode === 'until' ? cal28Key(cal28Add(today, rand(900))) : '',
      };
    }
    items.push(item);
  }
  return items;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

function time(fn, runs) {
  for (let i = 0; i < 5; i += 1) fn();
  const samples = [];
  for (let i = 0; i < runs; i += 1) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  return { median: median(samples), p95: p95(samples) };
}

// The floor any year view pays: 365 bare day buttons in a seven-column grid, laid out.
function floorYear(runs) {
  const host = document.createElement('div');
  host.style.cssText = 'display:grid;grid-template-columns:repeat(7,1fr);width:700px';
  document.body.appendChild(host);
  const html = Array.from({ length: 365 }, (_, i) => `<button type="button">${(i % 31) + 1}</button>`).join('');
  const t = time(() => {
    host.innerHTML = html;
    void document.body.offsetHeight;
  }, runs);
  host.remove();
  return t;
}

window.runCalendarBench = function runCalendarBench(runs = 40) {
  const today = cal28Today(new Date());
  const data = buildContent({ buildDate: cal28Key(today), access: {} });
  const results = [];
  for (const [label, content] of [
    ['contenu d’origine', { calendar: [], hiddenCalendarBuiltIns: [] }],
    ['+ 300 dates', { calendar: userItems(300, today), hiddenCalendarBuiltIns: [] }],
  ]) {
    const calendar = createCalendar({
      doc: document,
      win: window,
      source: () => ({ data, content }),
      now: () => new Date(),
      actionMenu: moduleActionMenu,
      reunions: () => buildReunions(data, content, expandCalendarItemDates),
    });
    calendar.cal28Init();
    for (const view of ['month', 'year', 'agenda']) {
      calendar.cal28SetView(view);
      const [first, last] = cal28RangeForView(view, today);
      const events = cal28Collect(first, last, { data, content }).length;
      const collect = time(() => cal28Collect(first, last, { data, content }), runs);
      // The render plus the style and layout it triggers.
      const render = time(() => {
        calendar.cal28Render();
        void document.body.offsetHeight;
      }, runs);
      results.push({ content: label, view, events, collect, render });
    }
  }
  return { results, floor: floorYear(runs) };
};
