// Behaviours of the calendar form: modes, kinds, extra dates, the end of a repetition and its
// summary. Pickers announce their choices as input and change events, which land here too.
import { addDays, isoToDate } from '../data/iso.js';
import { studioFrenchDate, studioTodayIso } from '../store/dates.js';
import { studioEscape } from '../store/text.js';
import { kindTimes, kindTitle, uniqueSortedDates } from './calendar-item.js';
import { PRESET_COUNTS, repeatSummary } from './repeat-summary.js';

const START_LABELS = { single: 'Date de début', multiple: 'Première date', repeat: 'Première occurrence' };
const END_LABELS = { single: "Fin de l'événement", multiple: 'Fin de chaque occurrence', repeat: 'Fin de la première occurrence' };

export function wireCalendarForm(root, now = () => new Date()) {
  const q = (selector) => root.querySelector(selector);
  const named = (name) => root.querySelector(`[name="${name}"]`);
  const checked = (name) => {
    const el = root.querySelector(`[name="${name}"]:checked`);
    return el ? el.value : '';
  };
  const setGroupActive = (name) => {
    for (const input of root.querySelectorAll(`input[type="radio"][name="${name}"]`)) {
      const label = input.closest('label');
      if (label) label.classList.toggle('is-active', input.checked);
    }
  };
  const setLabel = (id, text, hint) => {
    const label = root.querySelector(`#${id} .studio-field__label`);
    if (label) label.innerHTML = studioEscape(text) + (hint ? ` <small>${studioEscape(hint)}</small>` : '');
  };

  function applyMode() {
    const mode = checked('scheduleMode') || 'single';
    setGroupActive('scheduleMode');
    for (const panel of root.querySelectorAll('[data-schedule-panel]')) panel.hidden = panel.getAttribute('data-schedule-panel') !== mode;
    setLabel('calendar-start-label', START_LABELS[mode] || START_LABELS.single);
    setLabel('calendar-end-label', END_LABELS[mode] || END_LABELS.single, 'si plusieurs jours');
  }

  let lastKind = checked('kind');
  function applyKind(changed) {
    const kind = checked('kind') || 'important';
    setGroupActive('kind');
    const reunion = kind === 'reunion';
    const direction = q('[data-direction-field]');
    if (direction) direction.hidden = !reunion;
    const allDay = named('allDay');
    const title = named('title');
    const start = named('startTime');
    const end = named('endTime');
    if (reunion) {
      allDay.checked = true;
      allDay.disabled = true;
      if (changed || !title.value.trim()) title.value = 'Ensemble';
    } else {
      allDay.disabled = false;
      if (changed && (kind === 'custody' || kind === 'work')) {
        const times = kindTimes(kind);
        title.value = kindTitle(kind);
        allDay.checked = false;
        start.value = times.start;
        end.value = times.end;
      }
    }
    const off = allDay.checked || reunion;
    for (const input of [start, end]) {
      input.disabled = off;
      const label = input.closest('label');
      if (label) label.classList.toggle('is-disabled', off);
    }
  }

  const hidden = () => q('#multi-dates-value');
  const extraDates = () => uniqueSortedDates(hidden().value.split(','));
  function drawChips() {
    const chips = q('#multi-date-chips');
    const dates = extraDates();
    chips.innerHTML = dates.length
      ? dates
          .map(
            (d) =>
              `<span class="multi-date-chip"><strong>${studioEscape(studioFrenchDate(d))}</strong>` +
              `<button type="button" data-multi-remove="${studioEscape(d)}" aria-label="Retirer cette date">×</button></span>`,
          )
          .join('')
      : '<p class="multi-date-empty">Aucune date supplémentaire pour le moment.</p>';
  }
  function setExtra(dates) {
    hidden().value = uniqueSortedDates(dates).join(',');
    drawChips();
  }

  function applyRepeatEnd() {
    const mode = checked('repeatEndMode') || 'count';
    setGroupActive('repeatEndMode');
    named('repeatCount').disabled = mode !== 'count';
    named('repeatUntil').disabled = mode !== 'until';
    const clear = q('[data-repeat-clear-until]');
    if (clear) clear.disabled = mode !== 'until';
  }

  function applySummary() {
    const summary = repeatSummary({
      interval: named('repeatInterval').value,
      unit: named('repeatUnit').value || 'week',
      endMode: checked('repeatEndMode') || 'count',
      count: named('repeatCount').value,
      until: named('repeatUntil').value.trim(),
      start: named('startDate').value.trim(),
      today: studioTodayIso(now()),
    });
    for (const preset of root.querySelectorAll('[data-repeat-preset]')) {
      preset.classList.toggle('is-active', preset.getAttribute('data-repeat-preset') === summary.preset);
    }
    q('#repeat-summary strong').textContent = summary.line;
    q('#repeat-preview').textContent = summary.preview;
  }

  // The end follows a moved start and keeps the duration, as calendar apps do.
  const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
  let lastStart = named('startDate').value.trim();
  function followStart() {
    const start = named('startDate').value.trim();
    const endField = named('endDate');
    const end = endField.value.trim();
    if (ISO_DAY.test(start) && ISO_DAY.test(lastStart) && ISO_DAY.test(end) && start !== lastStart) {
      const days = Math.max(0, Math.round((isoToDate(end) - isoToDate(lastStart)) / 86400000));
      endField.value = addDays(start, days);
      endField.dispatchEvent(new Event('input', { bubbles: true }));
    }
    lastStart = start;
  }

  root.addEventListener('change', (event) => {
    const name = event.target && event.target.name;
    if (name === 'startDate') followStart();
    if (name === 'scheduleMode') applyMode();
    else if (name === 'kind') {
      const kind = checked('kind');
      applyKind(kind !== lastKind);
      lastKind = kind;
    } else if (name === 'allDay') applyKind(false);
    else if (name === 'repeatEndMode') {
      applyRepeatEnd();
      applySummary();
    }
    if (['repeatInterval', 'repeatUnit', 'repeatCount', 'repeatUntil', 'startDate'].includes(name)) applySummary();
  });
  root.addEventListener('input', (event) => {
    const name = event.target && event.target.name;
    if (['repeatInterval', 'repeatCount'].includes(name)) applySummary();
  });
  root.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    let el;
    if (target.closest('#multi-date-add')) {
      const draft = q('#multi-date-draft');
      const date = draft.value.trim();
      if (!date) return;
      setExtra([...extraDates(), date]);
      draft.value = '';
    } else if ((el = target.closest('[data-multi-remove]'))) {
      const date = el.getAttribute('data-multi-remove');
      setExtra(extraDates().filter((d) => d !== date));
    } else if ((el = target.closest('[data-repeat-preset]'))) {
      const key = el.getAttribute('data-repeat-preset');
      const [interval, unit] = key.split(':');
      named('repeatInterval').value = interval;
      named('repeatUnit').value = unit;
      if ((checked('repeatEndMode') || 'count') === 'count') named('repeatCount').value = String(PRESET_COUNTS[key]);
      applySummary();
    } else if (target.closest('[data-repeat-clear-until]')) {
      named('repeatUntil').value = '';
      applySummary();
    }
  });

  drawChips();
  applyMode();
  applyKind(false);
  applyRepeatEnd();
  applySummary();
}
