// The export card of the calendar's details panel: the choice of range, the line naming the
// filter's categories, and the button that downloads the .ics file.
// env: { doc, win, state() → the calendar's view state, source() → { data, content },
//        now() → Date, message(text, tone), initPickers(scope) }
import { downloadText } from '../shell/download.js';
import { cal28IcsDoneText, cal28IcsExport, cal28IcsGroupsText, cal28IcsRange } from './ics.js';
import { cal28Key, cal28Today } from './time.js';

export function createIcsExport(env) {
  const { doc, win } = env;
  const $ = (id) => doc.getElementById(id);
  const choice = () => {
    const checked = doc.querySelector('input[name="cal28-export-range"]:checked');
    return checked ? checked.value : 'year';
  };

  // The chosen range starts as the next twelve months, to be narrowed or moved.
  function showDates() {
    const dates = $('cal28-export-dates');
    const custom = choice() === 'custom';
    if (dates) dates.hidden = !custom;
    const from = $('cal28-export-from');
    const to = $('cal28-export-to');
    if (!custom || !from || !to || from.value || to.value) return;
    [from.value, to.value] = cal28IcsRange('year', cal28Today(env.now())).map(cal28Key);
  }

  // Called after every render of the calendar, so the line follows the filter.
  function refresh() {
    const line = $('cal28-export-groups');
    const state = env.state();
    if (line && state) line.textContent = cal28IcsGroupsText(state.filters);
  }

  function exportIcs() {
    const state = env.state();
    const now = env.now();
    let file;
    try {
      file = cal28IcsExport({
        range: { choice: choice(), from: $('cal28-export-from')?.value, to: $('cal28-export-to')?.value },
        today: cal28Today(now),
        filters: state.filters,
        source: env.source(),
        now: now.getTime(),
      });
    } catch (error) {
      env.message(error.message, 'error');
      return;
    }
    downloadText({ doc, win, name: file.name, text: file.text, type: 'text/calendar;charset=utf-8' });
    env.message(cal28IcsDoneText(file.count), 'ok');
  }

  function bind() {
    for (const radio of doc.querySelectorAll('input[name="cal28-export-range"]')) radio.addEventListener('change', showDates);
    const button = $('cal28-export-ics');
    if (button) button.addEventListener('click', exportIcs);
    const card = $('cal28-export');
    if (card) env.initPickers(card);
    showDates();
    refresh();
  }

  return { bind, refresh, exportIcs };
}
