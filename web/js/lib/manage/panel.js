// The manage panel: opening and closing, filter and search, the drawing of counts, restore
// status, footer count and list, restoring built-in items and the two-step hiding of built-in
// dates.
import { stillThere } from '../shell/focus-trap.js';
import { needs } from '../shell/needs.js';
import { OPEN_FLAG_KEY } from '../shell/site.js';
import { MANAGE_KINDS, kindMeta, normaliseFilter } from './kinds.js';
import { emptyMarkup, groupsMarkup } from './render.js';
import { restoreDefaultsInRecord, manageMissingDefaults } from './restore.js';
import { calendarBuiltinManageRows, filterRows, manageCounts, manageRows, normaliseSearch } from './rows.js';
import { contextText, footerCountText, restoreStatusText } from './texts.js';

export const ARM_MS = 3200;
export const FOCUS_DELAY_MS = 160;
export const WIDE_MIN_PX = 900;
export const HIDDEN_MESSAGE = "Date d'origine masquée. Elle peut être restaurée depuis Gérer.";

// `deps`: { doc, win, data, studio, refreshViews(), closeEditor(), closeMenus(), updateProfileUI(),
//           afterRender(), noteCause(cause) (optional) } — `afterRender` ends every drawing (the transfer status line).
export function createManagePanel(deps) {
  needs('createManagePanel', deps, ['refreshViews', 'closeEditor', 'closeMenus', 'updateProfileUI', 'afterRender']);
  const { doc, win, data, studio, afterRender } = deps;
  const byId = (id) => doc.getElementById(id);
  const state = { filter: 'all', search: '' };
  const year = () => new Date().getFullYear();
  const record = () => studio.userContent;

  function manageRowsNow() {
    return manageRows(record(), data, year());
  }

  function calendarBuiltinRowsNow() {
    return calendarBuiltinManageRows(record(), data, year());
  }

  // Unchanged words are not written again: the restore line is read out when it changes.
  function setText(id, text) {
    const el = byId(id);
    if (el && el.textContent !== text) el.textContent = text;
  }

  function renderManage() {
    if (!record()) return;
    const rows = manageRowsNow();
    const builtin = rows.filter((row) => row.builtinCalendar).length;
    const counts = manageCounts(record(), builtin);
    for (const meta of MANAGE_KINDS) setText(meta.countId, String(counts[meta.kind]));
    const missing = manageMissingDefaults(record(), data);
    setText('manage-restore-count', String(missing.all));
    setText('manage-restore-status', restoreStatusText(missing.all));
    setText('footer-content-count', footerCountText(rows.length));
    const list = byId('manage-list');
    if (list) {
      const shown = filterRows(rows, state.filter, state.search);
      list.innerHTML = shown.length ? groupsMarkup(shown, state.filter) : emptyMarkup(rows.length > 0, state.filter);
    }
    afterRender();
  }

  function manageSetFilter(kind = 'all') {
    state.filter = normaliseFilter(kind);
    for (const button of doc.querySelectorAll('[data-manage-filter]')) {
      button.classList.toggle('is-active', button.getAttribute('data-manage-filter') === state.filter);
    }
    const top = byId('manage-all-top');
    if (top) top.classList.toggle('is-active', state.filter === 'all');
    const meta = kindMeta(state.filter);
    setText('manage-context', contextText(meta && meta.group));
    for (const card of doc.querySelectorAll('[data-manage-summary]')) {
      card.classList.toggle('is-current', card.getAttribute('data-manage-summary') === state.filter);
    }
    renderManage();
  }

  function setSearch(value) {
    state.search = normaliseSearch(value);
    renderManage();
  }

  const isLocked = () => doc.body.classList.contains('locked');

  function exposeSite() {
    const gate = byId('gate');
    if (gate) gate.hidden = true;
    const site = byId('site');
    if (site) site.setAttribute('aria-hidden', 'false');
  }

  // What had focus when the panel opened.
  let opener = null;

  function openManageView(filter = 'all') {
    const panel = byId('gerer');
    if (!panel || isLocked()) return;
    deps.closeEditor();
    state.search = '';
    const field = byId('manage-search');
    if (field) field.value = '';
    manageSetFilter(filter);
    deps.updateProfileUI();
    if (!panel.classList.contains('is-open')) opener = doc.activeElement;
    panel.classList.add('is-open');
    panel.setAttribute('aria-hidden', 'false');
    panel.scrollTop = 0;
    doc.body.classList.add('manage-open');
    exposeSite();
    if (win.innerWidth > WIDE_MIN_PX) {
      win.setTimeout(() => {
        const search = byId('manage-search');
        if (search && panel.classList.contains('is-open')) search.focus({ preventScroll: true });
      }, FOCUS_DELAY_MS);
    }
  }

  function unlockedFlag() {
    try {
      return win.sessionStorage.getItem(OPEN_FLAG_KEY) === '1';
    } catch {
      return false;
    }
  }

  function closeManageView() {
    const panel = byId('gerer');
    const wasOpen = Boolean(panel && panel.classList.contains('is-open'));
    if (panel) {
      panel.classList.remove('is-open');
      panel.setAttribute('aria-hidden', 'true');
    }
    doc.body.classList.remove('manage-open');
    // Closing the panel never locks a window that has passed the gate.
    if (unlockedFlag()) {
      doc.body.classList.remove('locked');
      exposeSite();
    }
    // Focus goes back to the control that opened the panel, if it was left inside.
    const active = doc.activeElement;
    const back =
      wasOpen && !doc.body.classList.contains('locked') && (!active || active === doc.body || panel.contains(active))
        ? stillThere(opener, doc)
        : null;
    opener = null;
    if (back) back.focus({ preventScroll: true });
  }

  function restoreDefaults(kind = 'all') {
    const message = restoreDefaultsInRecord(record(), data, kind);
    if (message === null) return;
    if (deps.noteCause) deps.noteCause('restore');
    studio.studioPersist(message);
    deps.refreshViews();
  }

  // Remembered text and label of armed buttons, to put back when they disarm.
  const armed = new WeakMap();

  function disarm(button) {
    const before = armed.get(button) || {};
    armed.delete(button);
    button.removeAttribute('data-confirm');
    button.textContent = before.text || '×';
    button.setAttribute('aria-label', before.label || 'Supprimer');
    button.setAttribute('title', 'Supprimer');
  }

  function deleteCalendarBuiltin(key, button) {
    if (!key) return;
    if (button && button.getAttribute('data-confirm') !== '1') {
      armed.set(button, { text: button.textContent, label: button.getAttribute('aria-label') });
      button.setAttribute('data-confirm', '1');
      button.textContent = '✓';
      button.setAttribute('aria-label', 'Confirmer la suppression');
      button.setAttribute('title', 'Confirmer');
      win.setTimeout(() => {
        if (button.getAttribute('data-confirm') === '1' && button.isConnected) disarm(button);
      }, ARM_MS);
      return;
    }
    studio.calendarBuiltinHide(key);
    deps.closeMenus();
    studio.studioPersist(HIDDEN_MESSAGE);
    deps.refreshViews();
  }

  return {
    state,
    openManageView,
    closeManageView,
    manageSetFilter,
    setSearch,
    renderManage,
    manageRows: manageRowsNow,
    calendarBuiltinManageRows: calendarBuiltinRowsNow,
    manageMissingDefaults: () => manageMissingDefaults(record(), data),
    restoreDefaults,
    deleteCalendarBuiltin,
  };
}
