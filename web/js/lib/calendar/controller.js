// The calendar section: view state, navigation and controls, and the render that rebuilds the
// active view, the details panel and the status line from a fresh collection.
// env: { doc, win, source() → { data, content }, now() → Date,
//        actionMenu(kind, id, label, options) → markup, reunions() → reunion list,
//        afterRender(state) (optional) }
import { cal28AgendaMarkup } from './agenda-view.js';
import { cal28Collect } from './collect.js';
import { cal28DayLists } from './day-index.js';
import { cal28DetailsMarkup } from './details-view.js';
import { cal28Lower, cal28Months, cal28Weekdays } from './format.js';
import { CAL28_GROUPS } from './groups.js';
import { cal28Match, cal28OnDay } from './match.js';
import { cal28MonthMarkup } from './month-view.js';
import { cal28NextMeetingText } from './next-meeting.js';
import { cal28PeriodLabelFor, cal28StatusText } from './status.js';
import { cal28Key, cal28ParseDate, cal28Serial, cal28Today } from './time.js';
import { CAL28_VIEWS, CAL28_VIEW_NAMES, cal28InitialState, cal28MovedCursor, cal28RangeForView } from './view-state.js';
import { cal28WeekMarkup } from './week-view.js';
import { cal28YearMarkup } from './year-view.js';

const MODE_CLASSES = CAL28_VIEWS.map((v) => `is-${v}-mode`);
const pad2 = (n) => String(n).padStart(2, '0');

export function createCalendar(env) {
  const { doc, win } = env;
  const $ = (id) => doc.getElementById(id);
  let state = null;
  let today = null;
  let shown = null; // the last render: { first, last, matched, days }
  let bound = false;

  const currentToday = () => (today = cal28Today(env.now ? env.now() : new Date()));
  const shell = () => doc.querySelector('.calendar28-shell');
  const ensureState = () => state || (state = cal28InitialState(currentToday(), win.innerWidth));
  const dayList = (day) => (shown && shown.days.get(cal28Serial(day))) || [];
  const inShown = (day) => shown && day >= shown.first && day <= shown.last;

  function collect(first, last) {
    return cal28Collect(first, last, env.source());
  }

  function cal28PeriodLabel() {
    ensureState();
    return cal28PeriodLabelFor(state.view, state.cursor);
  }

  function cal28NextMeeting() {
    return cal28NextMeetingText(env.reunions() || [], cal28Key(currentToday()));
  }

  // The events of `day` that match: from the last render when it covers the day, else from a
  // collection widened so that it contains the day.
  function eventsOfDay(day) {
    if (inShown(day)) return dayList(day);
    const [first, last] = cal28RangeForView(state.view, state.cursor);
    const events = collect(Math.min(first, day), Math.max(last, day));
    return cal28OnDay(day, events, state);
  }

  function cal28RenderDetails(day, list) {
    ensureState();
    currentToday();
    state.selected = day;
    const events = Array.isArray(list) ? list : eventsOfDay(day);
    const d = new Date(day);
    const set = (id, text) => {
      const el = $(id);
      if (el) el.textContent = text;
    };
    set('cal28-details-weekday', day === today ? "AUJOURD'HUI" : cal28Weekdays[d.getUTCDay()].toLocaleUpperCase('fr'));
    set('cal28-details-day', pad2(d.getUTCDate()));
    set('cal28-details-month', `${cal28Months[d.getUTCMonth()]} ${d.getUTCFullYear()}`);
    const list$ = $('cal28-details-events');
    if (list$) list$.innerHTML = cal28DetailsMarkup(day, events, env.actionMenu);
    set('cal28-next-meeting', cal28NextMeeting());
  }

  function renderActiveView() {
    const container = $(`cal28-${state.view}`);
    if (!container) return;
    const ctx = { first: shown.first, cursor: state.cursor, today, selected: state.selected, dayList };
    if (state.view === 'month') container.innerHTML = cal28MonthMarkup(ctx);
    else if (state.view === 'week') container.innerHTML = cal28WeekMarkup(ctx);
    else if (state.view === 'agenda') container.innerHTML = cal28AgendaMarkup({ ...ctx, events: shown.matched });
    else container.innerHTML = cal28YearMarkup({ ...ctx, year: new Date(state.cursor).getUTCFullYear(), events: shown.matched });
  }

  function cal28Render() {
    ensureState();
    if (!shell()) return;
    currentToday();
    const [first, last] = cal28RangeForView(state.view, state.cursor);
    const matched = collect(first, last).filter((ev) => cal28Match(ev, state));
    shown = { first, last, matched, days: cal28DayLists(matched, cal28Serial(first), cal28Serial(last)) };

    const name = $('cal28-view-name');
    if (name) name.textContent = CAL28_VIEW_NAMES[state.view] || 'CALENDRIER';
    const period = $('cal28-period-label');
    if (period) period.textContent = cal28PeriodLabel();
    for (const view of CAL28_VIEWS) {
      const container = $(`cal28-${view}`);
      if (container) container.classList.toggle('is-active', view === state.view);
    }
    for (const button of doc.querySelectorAll('[data-cal28-view]')) {
      const active = button.getAttribute('data-cal28-view') === state.view;
      button.classList.toggle('is-active', active);
      if (button.hasAttribute('role')) {
        button.setAttribute('aria-selected', String(active));
        button.tabIndex = active ? 0 : -1;
      }
    }
    renderActiveView();
    cal28RenderDetails(state.selected, inShown(state.selected) ? dayList(state.selected) : undefined);
    const status = $('cal28-status');
    if (status) status.textContent = cal28StatusText(matched.length, state);
    if (env.afterRender) env.afterRender(state);

    const el = shell();
    el.classList.remove(...MODE_CLASSES);
    el.classList.add(`is-${state.view}-mode`);
    // Replays the style sheet's fade-in of the active view. A replay needs a layout between the
    // removal and the addition; the first render has nothing to replay and forces none at boot.
    if (el.classList.contains('is-refreshing')) {
      el.classList.remove('is-refreshing');
      void el.offsetWidth;
    }
    el.classList.add('is-refreshing');
  }

  function cal28SetView(view) {
    if (!CAL28_VIEWS.includes(view)) return;
    ensureState();
    state.view = view;
    cal28Render();
  }

  function cal28Move(step) {
    ensureState();
    state.cursor = cal28MovedCursor(state.view, state.cursor, step < 0 ? -1 : 1);
    state.selected = state.cursor;
    cal28Render();
  }

  function goToday() {
    ensureState();
    state.cursor = currentToday();
    state.selected = state.cursor;
    cal28Render();
  }

  const dateOf = (el, attr = 'data-cal28-date') => cal28ParseDate(el.getAttribute(attr));

  function onMonthClick(event) {
    const cell = event.target.closest('.calendar28-day');
    if (!cell) return;
    const day = dateOf(cell);
    cal28RenderDetails(day, dayList(day));
    for (const other of $('cal28-month').querySelectorAll('.calendar28-day.is-selected')) other.classList.remove('is-selected');
    cell.classList.add('is-selected');
  }

  function onWeekClick(event) {
    const button = event.target.closest('button[data-cal28-date]');
    if (!button) return;
    const day = dateOf(button);
    cal28RenderDetails(day, dayList(day));
  }

  function onAgendaClick(event) {
    const button = event.target.closest('.calendar28-agenda-now, .calendar28-agenda-date, .calendar28-agenda-event');
    if (!button) return;
    if (button.classList.contains('calendar28-agenda-now')) cal28RenderDetails(currentToday());
    else cal28RenderDetails(dateOf(button));
  }

  function onYearClick(event) {
    const day = event.target.closest('[data-year-date]');
    const month = event.target.closest('[data-year-month]');
    if (!day && !month) return;
    ensureState();
    state.cursor = day
      ? dateOf(day, 'data-year-date')
      : cal28ParseDate(`${new Date(state.cursor).getUTCFullYear()}-${pad2(Number(month.getAttribute('data-year-month')) + 1)}-01`);
    state.selected = state.cursor;
    state.view = 'month';
    cal28Render();
  }

  function setToolsOpen(open) {
    const tools = $('cal28-tools');
    const toggle = $('cal28-tools-toggle');
    if (tools) tools.classList.toggle('is-open', open);
    if (toggle) {
      toggle.classList.toggle('is-open', open);
      toggle.setAttribute('aria-expanded', String(open));
    }
  }

  function bindControls() {
    const on = (id, type, handler) => {
      const el = $(id);
      if (el) el.addEventListener(type, handler);
    };
    on('cal28-prev', 'click', () => cal28Move(-1));
    on('cal28-next', 'click', () => cal28Move(1));
    on('cal28-today', 'click', goToday);
    for (const button of doc.querySelectorAll('[data-cal28-view]')) {
      button.addEventListener('click', () => cal28SetView(button.getAttribute('data-cal28-view')));
    }
    on('cal28-tools-toggle', 'click', () => {
      const tools = $('cal28-tools');
      setToolsOpen(!(tools && tools.classList.contains('is-open')));
    });
    doc.addEventListener('pointerdown', (event) => {
      const tools = $('cal28-tools');
      const root = shell();
      if (tools && tools.classList.contains('is-open') && root && !root.contains(event.target)) setToolsOpen(false);
    });
    on('cal28-search', 'input', (event) => {
      state.search = cal28Lower(event.target.value.trim());
      cal28Render();
    });
    const filterButtons = () => doc.querySelectorAll('.calendar28-filter[data-cal28-filter]');
    for (const button of filterButtons()) {
      button.addEventListener('click', () => {
        const group = button.getAttribute('data-cal28-filter');
        if (state.filters.has(group)) state.filters.delete(group);
        else state.filters.add(group);
        const active = state.filters.has(group);
        button.classList.toggle('is-active', active);
        button.setAttribute('aria-pressed', String(active));
        cal28Render();
      });
    }
    on('cal28-reset', 'click', () => {
      state.search = '';
      const field = $('cal28-search');
      if (field) field.value = '';
      state.filters = new Set(CAL28_GROUPS);
      for (const button of filterButtons()) {
        button.classList.add('is-active');
        button.setAttribute('aria-pressed', 'true');
      }
      cal28Render();
    });
    on('cal28-month', 'click', onMonthClick);
    on('cal28-week', 'click', onWeekClick);
    on('cal28-agenda', 'click', onAgendaClick);
    on('cal28-year', 'click', onYearClick);
  }

  function cal28Init() {
    ensureState();
    const el = shell();
    if (!el) return;
    if (!bound) {
      bound = true;
      el.classList.remove(...MODE_CLASSES);
      el.classList.add('is-month-mode');
      bindControls();
    }
    cal28Render();
  }

  return {
    cal28Init,
    cal28Render,
    cal28SetView,
    cal28Move,
    cal28RenderDetails,
    cal28NextMeeting,
    cal28PeriodLabel,
    get state() {
      return state;
    },
  };
}
