// Plugs the manage panel and the backups into the main page script: offers their entry points to
// the shell and the editor by name, binds the panel's own controls, and draws the panel once the
// boot has loaded the record.
//
// Clicks on data-manage-module, data-manage-open, data-manage-close, data-manage-reset,
// #manage-all-top, data-manage-jump, data-restore-defaults, data-profile-id and
// data-calendar-builtin-delete belong to the page-wide dispatch once the editor provides
// `initStudio`; it calls the entry points below. Until then this module answers them itself,
// with Escape closing the panel.
import { app } from '../shell/app-context.js';
import { has, provide } from '../shell/hooks.js';
import { mergeMissingDefaults } from './restore.js';
import { createManagePanel } from './panel.js';
import { createTransfer } from './transfer.js';

const closestIn = (event, selector) => (event.target instanceof Element ? event.target.closest(selector) : null);

// The dispatch steps that concern the panel, in the page-wide order. True when one acted.
export function manageClick(event, panel) {
  let el = closestIn(event, '[data-profile-id]');
  if (el) {
    app.studio.setActiveProfile(el.getAttribute('data-profile-id'));
    return true;
  }
  if ((el = closestIn(event, '[data-manage-module]'))) {
    panel.openManageView(el.getAttribute('data-manage-module'));
    return true;
  }
  if (closestIn(event, '[data-manage-open]')) {
    panel.openManageView('all');
    return true;
  }
  if (closestIn(event, '[data-manage-close]')) {
    panel.closeManageView();
    return true;
  }
  if (closestIn(event, '[data-manage-reset], #manage-all-top')) {
    panel.manageSetFilter('all');
    return true;
  }
  if ((el = closestIn(event, '[data-manage-jump]'))) {
    panel.manageSetFilter(el.getAttribute('data-manage-jump'));
    return true;
  }
  if ((el = closestIn(event, '[data-restore-defaults]'))) {
    panel.restoreDefaults(el.getAttribute('data-restore-defaults'));
    return true;
  }
  if ((el = closestIn(event, '[data-calendar-builtin-delete]'))) {
    panel.deleteCalendarBuiltin(el.getAttribute('data-calendar-builtin-delete'), el);
    return true;
  }
  return false;
}

function bindPanelControls(panel, doc) {
  const search = doc.getElementById('manage-search');
  if (search) search.addEventListener('input', () => panel.setSearch(search.value));
  for (const button of doc.querySelectorAll('[data-manage-filter]')) {
    button.addEventListener('click', () => panel.manageSetFilter(button.getAttribute('data-manage-filter')));
  }
  for (const card of doc.querySelectorAll('[data-manage-summary]')) {
    const choose = () => panel.manageSetFilter(card.getAttribute('data-manage-summary'));
    card.addEventListener('click', choose);
    card.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      choose();
    });
  }
}

export function installManage(win = window, doc = document) {
  let transfer = null;
  const panel = createManagePanel({ doc, win, afterRender: () => transfer && transfer.updateTransferStatus() });
  transfer = createTransfer({ doc, win });

  provide('openManageView', panel.openManageView);
  provide('closeManageView', panel.closeManageView);
  provide('manageSetFilter', panel.manageSetFilter);
  provide('manageRows', panel.manageRows);
  provide('calendarBuiltinManageRows', panel.calendarBuiltinManageRows);
  provide('renderManage', panel.renderManage);
  provide('manageMissingDefaults', panel.manageMissingDefaults);
  provide('mergeMissingDefaults', mergeMissingDefaults);
  provide('restoreDefaults', panel.restoreDefaults);
  provide('deleteCalendarBuiltin', panel.deleteCalendarBuiltin);
  provide('manageClick', (event) => manageClick(event, panel));
  provide('manageSelectedTransferCategories', transfer.manageSelectedTransferCategories);
  provide('updateTransferStatus', transfer.updateTransferStatus);
  provide('studioExport', transfer.studioExport);
  provide('studioImport', transfer.studioImport);

  bindPanelControls(panel, doc);
  transfer.bind();

  doc.addEventListener('click', (event) => {
    if (!has('initStudio')) manageClick(event, panel);
  });
  doc.addEventListener('keydown', (event) => {
    if (has('initStudio') || event.key !== 'Escape') return;
    const open = doc.getElementById('gerer');
    if (open && open.classList.contains('is-open')) panel.closeManageView();
  });

  // The boot loads the record synchronously in the same script: draw once it is done.
  win.queueMicrotask(() => panel.renderManage());
  return { panel, transfer };
}
