// The page's own date and time pickers: one overlay under the body, redrawn on every change,
// that writes ISO dates and HH:MM times into read-only fields and announces them as input.
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { FRENCH_MONTHS, studioFrenchDate, studioTodayIso } from '../store/dates.js';
import { clockText, dayAfterKey, focusDay, monthCursor, monthGrid, readTime, shiftMonth, stepMinute } from './picker-rules.js';

const WEEKDAYS = ['L', 'M', 'M', 'J', 'V', 'S', 'D'];
const pad2 = (n) => String(n).padStart(2, '0');

export function createPickers(doc = document, win = window, now = () => new Date()) {
  let state = null;
  let overlay = null;

  const todayCursor = () => monthCursor(studioTodayIso(now()));

  function romanticPickerEnsure() {
    if (overlay && overlay.isConnected) return overlay;
    overlay = doc.getElementById('romantic-picker');
    if (!overlay) {
      overlay = doc.createElement('div');
      overlay.id = 'romantic-picker';
      overlay.className = 'romantic-picker';
      overlay.setAttribute('aria-hidden', 'true');
      overlay.innerHTML = '<div class="romantic-picker__panel" role="dialog" aria-modal="true"></div>';
      doc.body.appendChild(overlay);
    }
    overlay.addEventListener('click', onClick);
    // Tab goes round inside the picker; the editor's own trap beneath never sees it.
    overlay.addEventListener('keydown', (event) => {
      if (!state) return;
      if (event.key === 'Tab') {
        event.stopPropagation();
        keepTabInside(event, panel(), doc);
        return;
      }
      moveDay(event);
    });
    overlay.addEventListener('pointerdown', (event) => {
      if (event.target === overlay) romanticPickerClose();
    });
    return overlay;
  }

  const panel = () => romanticPickerEnsure().querySelector('.romantic-picker__panel');

  function closeButton() {
    return '<button type="button" class="romantic-picker__close" data-rp-close aria-label="Fermer">×</button>';
  }

  function dateMarkup() {
    const cursor = state.cursor;
    const selected = String(state.field.value || '').trim();
    const today = studioTodayIso(now());
    // The grid is one Tab stop; the arrow keys move between its days.
    const stop = focusDay(cursor, { moved: state.moved, selected, today });
    const days = monthGrid(cursor)
      .map((d) => {
        const classes = ['romantic-picker__day'];
        if (d.outside) classes.push('is-outside');
        if (d.iso === selected) classes.push('is-selected');
        if (d.iso === today) classes.push('is-today');
        const marks = (d.iso === today ? ' aria-current="date"' : '') + (d.iso === selected ? ' aria-pressed="true"' : '');
        return (
          `<button type="button" class="${classes.join(' ')}" data-rp-date="${d.iso}" tabindex="${d.iso === stop ? 0 : -1}"` +
          ` aria-label="${studioFrenchDate(d.iso)}"${marks}>${d.day}</button>`
        );
      })
      .join('');
    const month = `${FRENCH_MONTHS[cursor.getUTCMonth()]} ${cursor.getUTCFullYear()}`;
    return (
      '<div class="romantic-picker__head">' +
      `<div><small>CHOISIR UNE DATE</small><strong>${month}</strong></div>` +
      `${closeButton()}</div>` +
      '<div class="romantic-picker__nav"><button type="button" data-rp-prev aria-label="Mois précédent">←</button>' +
      '<button type="button" data-rp-today>Aujourd\'hui</button>' +
      '<button type="button" data-rp-next aria-label="Mois suivant">→</button></div>' +
      `<div class="romantic-picker__weekdays" aria-hidden="true">${WEEKDAYS.map((w) => `<span>${w}</span>`).join('')}</div>` +
      `<div class="romantic-picker__grid" role="group" aria-label="${month}">${days}</div>`
    );
  }

  function wheel(name, count, current, attr) {
    const buttons = Array.from(
      { length: count },
      (_, i) => `<button type="button" class="${i === current ? 'is-selected' : ''}" ${attr}="${i}">${pad2(i)}</button>`,
    ).join('');
    return (
      `<div class="romantic-picker__wheel"><small>${name}</small><strong>${pad2(current)}</strong>` +
      `<div class="romantic-picker__wheel-list">${buttons}</div></div>`
    );
  }

  function timeMarkup() {
    const { hour, minute } = state;
    const text = clockText(hour, minute);
    return (
      '<div class="romantic-picker__head romantic-picker__head--time">' +
      `<div><small>HEURE EXACTE</small><strong>${text}</strong></div>${closeButton()}</div>` +
      '<div class="romantic-picker__fine"><button type="button" data-rp-minute-step="-1">− 1 min</button>' +
      '<span>À la minute près</span><button type="button" data-rp-minute-step="1">+ 1 min</button></div>' +
      `<div class="romantic-picker__wheels">${wheel('HEURE', 24, hour, 'data-rp-hour')}` +
      `<span class="romantic-picker__colon" aria-hidden="true">:</span>${wheel('MINUTE', 60, minute, 'data-rp-minute')}</div>` +
      '<div class="romantic-picker__shortcuts"><small>Raccourcis</small>' +
      [0, 15, 30, 45].map((m) => `<button type="button" data-rp-minute="${m}">${pad2(m)}</button>`).join('') +
      '</div>' +
      `<button type="button" class="romantic-picker__confirm" data-rp-confirm>Choisir ${text}</button>`
    );
  }

  // Measured on screen: the wheel's buttons are not positioned against the list itself.
  function centreSelected() {
    for (const list of panel().querySelectorAll('.romantic-picker__wheel-list')) {
      const chosen = list.querySelector('.is-selected');
      if (!chosen) continue;
      const offset = chosen.getBoundingClientRect().top - list.getBoundingClientRect().top;
      list.scrollTop += offset - list.clientHeight / 2 + chosen.offsetHeight / 2;
    }
  }

  // The control that had focus, to find again once the panel is redrawn.
  function focusKey() {
    const active = doc.activeElement;
    if (!overlay || !active || !overlay.contains(active)) return null;
    const name = active.getAttributeNames().find((n) => n.startsWith('data-rp-'));
    return name ? `[${name}="${active.getAttribute(name)}"]` : null;
  }

  function romanticPickerRender() {
    if (!state) return;
    const p = panel();
    const key = focusKey();
    p.classList.toggle('romantic-picker__panel--time', state.type === 'time');
    p.setAttribute('aria-label', state.type === 'date' ? 'Choisir une date' : 'Choisir une heure');
    p.innerHTML = state.type === 'date' ? dateMarkup() : timeMarkup();
    if (key) p.querySelector(key)?.focus({ preventScroll: true });
    if (state.type === 'time') {
      centreSelected();
      win.requestAnimationFrame(centreSelected);
    }
  }

  function romanticPickerOpen(field, type) {
    if (!field) return;
    const el = romanticPickerEnsure();
    if (type === 'date') {
      state = { field, type, cursor: monthCursor(field.value) || todayCursor() };
    } else {
      state = { field, type: 'time', ...readTime(field.value) };
    }
    el.classList.add('is-open');
    el.setAttribute('aria-hidden', 'false');
    romanticPickerRender();
    const p = panel();
    focusInto(p, type === 'date' ? '.romantic-picker__day[tabindex="0"]' : '[data-rp-hour].is-selected');
  }

  // Arrow keys, Page Up/Down, Home and End on a day move to another, into the next month if need be.
  function moveDay(event) {
    const day = event.target instanceof Element ? event.target.closest('[data-rp-date]') : null;
    if (!day || state.type !== 'date' || event.altKey || event.ctrlKey || event.metaKey) return;
    const iso = dayAfterKey(day.getAttribute('data-rp-date'), event.key, event.shiftKey);
    if (!iso) return;
    event.preventDefault();
    event.stopPropagation();
    state.moved = iso;
    state.cursor = monthCursor(iso);
    romanticPickerRender();
    panel().querySelector(`[data-rp-date="${iso}"]:not(.is-outside)`)?.focus({ preventScroll: true });
  }

  function romanticPickerClose() {
    state = null;
    if (!overlay) return;
    overlay.classList.remove('is-open');
    overlay.setAttribute('aria-hidden', 'true');
    focusBack(overlay.querySelector('.romantic-picker__panel'));
  }

  const isOpen = () => state !== null;

  function write(value) {
    const field = state.field;
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
    romanticPickerClose();
  }

  function onClick(event) {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    if (target.closest('[data-rp-close]')) {
      romanticPickerClose();
      return;
    }
    if (!state) return;
    let el;
    if (state.type === 'date') {
      if (target.closest('[data-rp-prev]')) state.cursor = shiftMonth(state.cursor, -1);
      else if (target.closest('[data-rp-next]')) state.cursor = shiftMonth(state.cursor, 1);
      else if (target.closest('[data-rp-today]')) state.cursor = todayCursor();
      else if ((el = target.closest('[data-rp-date]'))) {
        write(el.getAttribute('data-rp-date'));
        return;
      } else return;
      romanticPickerRender();
      return;
    }
    if ((el = target.closest('[data-rp-hour]'))) state.hour = Number(el.getAttribute('data-rp-hour'));
    else if ((el = target.closest('[data-rp-minute]'))) state.minute = Number(el.getAttribute('data-rp-minute'));
    else if ((el = target.closest('[data-rp-minute-step]'))) {
      Object.assign(state, stepMinute(state.hour, state.minute, Number(el.getAttribute('data-rp-minute-step'))));
    } else if (target.closest('[data-rp-confirm]')) {
      write(clockText(state.hour, state.minute));
      return;
    } else return;
    romanticPickerRender();
  }

  // A date field keeps its ISO value for the form, and shows it the French way (16 décembre 2026)
  // in a line laid over it. Every write to the value repaints that line, the forms' own moves
  // (an end date following its start) included, which raise no event.
  function showFrenchDate(field) {
    const shown = doc.createElement('span');
    shown.className = 'studio-picker-field__shown';
    // Drawn in the field's own type and place, as if the field held it.
    const style = win.getComputedStyle(field);
    shown.style.font = style.font;
    shown.style.letterSpacing = style.letterSpacing;
    shown.style.paddingLeft = `calc(${style.paddingLeft} + ${style.borderLeftWidth})`;
    field.after(shown);
    field.classList.add('has-shown-date');
    const paint = () => {
      shown.textContent = studioFrenchDate(field.value);
    };
    const native = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value');
    Object.defineProperty(field, 'value', {
      configurable: true,
      get() {
        return native.get.call(this);
      },
      set(text) {
        native.set.call(this, text);
        paint();
      },
    });
    field.addEventListener('input', paint);
    paint();
  }

  function initRomanticPickers(scope = doc) {
    for (const field of scope.querySelectorAll('[data-romantic-date], [data-romantic-time]')) {
      if (field.dataset.pickerReady === '1') continue;
      field.dataset.pickerReady = '1';
      const type = field.hasAttribute('data-romantic-date') ? 'date' : 'time';
      if (type === 'date') showFrenchDate(field);
      field.addEventListener('click', () => romanticPickerOpen(field, type));
      field.addEventListener('blur', () => field.classList.remove('is-typing'));
      // The field takes typing; Enter or Alt+↓ opens the picker, and Enter never sends the form.
      field.addEventListener('keydown', (event) => {
        // Typed text shows as typed (ISO) until the field is left, not under the French line.
        if (event.key.length === 1 || event.key === 'Backspace' || event.key === 'Delete') field.classList.add('is-typing');
        const opens = event.key === 'Enter' ? !(event.altKey || event.ctrlKey || event.metaKey) : event.altKey && event.key === 'ArrowDown';
        if (!opens || event.isComposing) return;
        event.preventDefault();
        romanticPickerOpen(field, type);
      });
    }
  }

  return { initRomanticPickers, romanticPickerOpen, romanticPickerClose, romanticPickerEnsure, romanticPickerRender, isOpen };
}
