// The manage panel's tabs, its quick create sheet and its keys (Escape, Ctrl/Cmd+K). Runs in its
// own page script, so it talks to the panel only through the document.
import { whenBooted } from '../shell/boot-end.js';
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
export const SHEET_HIDE_MS = 220;
export const START_TAB = 'content';

export function installManagePolish(doc = document, win = window) {
  const panel = doc.getElementById('gerer');
  if (!panel) return null;
  const sheet = doc.getElementById('manage71-create');
  const backdrop = doc.getElementById('manage71-create-backdrop');
  const opener = doc.getElementById('manage71-new');
  const tabs = [...panel.querySelectorAll('[data-manage71-tab]')];
  const panes = [...panel.querySelectorAll('[data-manage71-panel]')];
  // Each opening or closing of the sheet bumps this, so late timers and frames stand down.
  let sheetTurn = 0;

  function showTab(name) {
    for (const tab of tabs) {
      const on = tab.getAttribute('data-manage71-tab') === name;
      tab.classList.toggle('is-active', on);
      tab.setAttribute('aria-selected', on ? 'true' : 'false');
      tab.tabIndex = on ? 0 : -1;
    }
    for (const pane of panes) {
      const on = pane.getAttribute('data-manage71-panel') === name;
      pane.classList.toggle('is-active', on);
      pane.hidden = !on;
    }
  }

  const inLayerAbove = (el) =>
    Boolean(el) && el !== doc.body && !panel.contains(el) && Boolean(el.closest('[role="dialog"], [role="alertdialog"], [aria-modal="true"]'));

  const sheetOpen = () => Boolean(sheet) && !sheet.hidden && sheet.getAttribute('aria-hidden') === 'false';

  function openSheet() {
    if (!sheet || !backdrop) return;
    const turn = ++sheetTurn;
    sheet.hidden = false;
    backdrop.hidden = false;
    sheet.setAttribute('aria-hidden', 'false');
    if (opener) opener.setAttribute('aria-expanded', 'true');
    win.requestAnimationFrame(() => {
      if (turn !== sheetTurn) return;
      sheet.classList.add('is-open');
      backdrop.classList.add('is-open');
    });
    focusInto(sheet, '[data-content-add]');
  }

  function closeSheet() {
    if (!sheet || !backdrop || sheet.hidden) return;
    const turn = ++sheetTurn;
    sheet.classList.remove('is-open');
    backdrop.classList.remove('is-open');
    sheet.setAttribute('aria-hidden', 'true');
    if (opener) opener.setAttribute('aria-expanded', 'false');
    // Before a choice opens the editor: the editor then gives focus back to « Ajouter ».
    focusBack(sheet);
    win.setTimeout(() => {
      if (turn !== sheetTurn) return;
      sheet.hidden = true;
      backdrop.hidden = true;
    }, SHEET_HIDE_MS);
  }

  function focusSearch() {
    const search = doc.getElementById('manage-search');
    if (search) search.focus();
  }

  // The bars that stay at the top while the panel scrolls (its top bar, the tabs, and the filters
  // where they stick): a field reached by Tab or by a jump lands below them, never under them.
  const STICKY = ['.manage71-topbar', '.manage71-tabs', '.manage-filters'];
  const SPARE_PX = 12;
  function padUnderBars() {
    if (!panel.classList.contains('is-open')) return;
    const top = panel.getBoundingClientRect().top;
    let bottom = top;
    for (const selector of STICKY) {
      const bar = panel.querySelector(selector);
      if (!bar || !bar.getClientRects().length || win.getComputedStyle(bar).position !== 'sticky') continue;
      bottom = Math.max(bottom, top + parseFloat(win.getComputedStyle(bar).top || '0') + bar.offsetHeight);
    }
    panel.style.scrollPaddingTop = `${Math.ceil(bottom - top + SPARE_PX)}px`;
  }

  showTab(START_TAB);
  for (const tab of tabs)
    tab.addEventListener('click', () => {
      showTab(tab.getAttribute('data-manage71-tab'));
      padUnderBars();
    });
  win.addEventListener('resize', padUnderBars);

  // Every opening starts on "Contenus"; closing the panel closes the sheet with it.
  let wasOpen = panel.classList.contains('is-open');
  new win.MutationObserver(() => {
    const open = panel.classList.contains('is-open');
    if (open && !wasOpen) {
      showTab(START_TAB);
      padUnderBars();
    }
    if (!open) closeSheet();
    wasOpen = open;
  }).observe(panel, { attributes: true, attributeFilter: ['class'] });

  if (opener) opener.addEventListener('click', openSheet);
  const close = doc.getElementById('manage71-create-close');
  if (close) close.addEventListener('click', closeSheet);
  if (backdrop) backdrop.addEventListener('click', closeSheet);
  if (sheet) {
    sheet.addEventListener('click', (event) => {
      if (event.target instanceof Element && event.target.closest('[data-content-add]')) closeSheet();
    });
  }

  doc.addEventListener(
    'keydown',
    (event) => {
      if (!panel.classList.contains('is-open')) return;
      if (event.key === 'Tab' && sheetOpen()) {
        keepTabInside(event, sheet, doc);
        return;
      }
      // The panel covers the whole screen: Tab goes round inside it, unless a dialog over it (the
      // photo viewer, the relay dialog) holds focus and keeps Tab itself.
      if (event.key === 'Tab' && !inLayerAbove(doc.activeElement)) {
        keepTabInside(event, panel, doc);
        return;
      }
      if (event.key === 'Escape' && sheetOpen()) {
        event.preventDefault();
        event.stopImmediatePropagation();
        closeSheet();
        return;
      }
      if ((event.ctrlKey || event.metaKey) && typeof event.key === 'string' && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        showTab(START_TAB);
        focusSearch();
      }
    },
    true,
  );

  return { showTab, openSheet, closeSheet };
}

// Started once the document is parsed and the boot has ended, after the polish layer as before.
export function startManagePolish(doc = document, win = window) {
  whenBooted(doc, win, () => installManagePolish(doc, win));
}
