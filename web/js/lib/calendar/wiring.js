// The calendar section of the main page script: the view controller over the built-in content
// and the store's record, and the export card it redraws after every render.
import { needs } from '../shell/needs.js';
import { createCalendar } from './controller.js';
import { createIcsExport } from './ics-export.js';

// `deps`: { doc, win, data(), content(), now(), message(text, tone), initPickers(scope),
//           actionMenu(...) → markup, reunions() → the sections' reunion list }.
export function createCalendarSection(deps) {
  needs('createCalendarSection', deps, ['data', 'content', 'now', 'message', 'initPickers', 'actionMenu', 'reunions']);
  const { doc, win, data, content, now } = deps;
  const source = () => ({ data: data(), content: content() });
  let calendar = null;
  const icsExport = createIcsExport({
    doc,
    win,
    state: () => calendar && calendar.state,
    source,
    now,
    message: deps.message,
    initPickers: deps.initPickers,
  });
  let exportBound = false;
  const ensure = () =>
    calendar ||
    (calendar = createCalendar({
      doc,
      win,
      source,
      now,
      actionMenu: deps.actionMenu,
      reunions: deps.reunions,
      afterRender: icsExport.refresh,
    }));

  function cal28Init() {
    const cal = ensure();
    if (!exportBound) {
      exportBound = true;
      icsExport.bind();
    }
    cal.cal28Init();
  }

  return { cal28Init, cal28Render: () => ensure().cal28Render() };
}
