// Plugs the calendar into the main page script: it reads the built-in content and the store's
// record, and offers its entry points to the boot and to the content refresh by name.
import { app } from '../shell/app-context.js';
import { call, has, provide } from '../shell/hooks.js';
import { cal28Annual } from './annual.js';
import { createCalendar } from './controller.js';
import { calendarScheduleLabel, expandCalendarItemDates } from './expand.js';
import { createIcsExport } from './ics-export.js';
import { isoAdd } from './iso.js';

export function installCalendar(win = window, doc = document) {
  const data = () => app.data || win.VELUNE_DATA || {};
  const content = () => (app.studio ? app.studio.userContent : null) || {};
  let calendar = null;
  const icsExport = createIcsExport({
    doc,
    win,
    state: () => calendar && calendar.state,
    source: () => ({ data: data(), content: content() }),
    now: () => new Date(),
    message: (text, tone) => app.message(text, tone),
    initPickers: (scope) => call('initRomanticPickers', scope),
  });
  let exportBound = false;
  const ensure = () =>
    calendar ||
    (calendar = createCalendar({
      doc,
      win,
      source: () => ({ data: data(), content: content() }),
      now: () => new Date(),
      // The page's action menu and reunion list, from the sections that own them.
      actionMenu: (...args) => (has('moduleActionMenu') ? call('moduleActionMenu', ...args) : ''),
      reunions: () => call('veluneReunions') || [],
      afterRender: icsExport.refresh,
    }));

  provide('cal28Init', () => {
    const cal = ensure();
    if (!exportBound) {
      exportBound = true;
      icsExport.bind();
    }
    cal.cal28Init();
  });
  provide('cal28Render', () => ensure().cal28Render());
  provide('cal28SetView', (view) => ensure().cal28SetView(view));
  provide('cal28Move', (step) => ensure().cal28Move(step));
  provide('cal28RenderDetails', (day, list) => ensure().cal28RenderDetails(day, list));
  provide('cal28NextMeeting', () => ensure().cal28NextMeeting());
  provide('cal28Annual', (year) => cal28Annual(year, data().dates || {}));
  provide('expandCalendarItemDates', expandCalendarItemDates);
  provide('calendarScheduleLabel', calendarScheduleLabel);
  provide('isoAdd', isoAdd);
}
