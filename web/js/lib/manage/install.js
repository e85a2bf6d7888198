// Plugs the manage panel and the backups into the main page script: offers their entry points to
// the shell and the editor by name and binds the panel's own controls (search, filters, summary
// cards, transfer card). The clicks of the panel's buttons and Escape reach these entry points
// through the editor's page-wide dispatch, whose set-up also draws the panel at boot.
import { provide } from '../shell/hooks.js';
import { mergeMissingDefaults } from './restore.js';
import { createManagePanel } from './panel.js';
import { createTransfer } from './transfer.js';

// The shortcut as the keyboard in front of the couple writes it: ⌘ on Apple devices, Ctrl elsewhere.
export function searchKeyHint(nav) {
  const platform = (nav && ((nav.userAgentData && nav.userAgentData.platform) || nav.platform)) || '';
  return /mac|iphone|ipad/i.test(platform) ? '⌘ K' : 'Ctrl K';
}

function bindPanelControls(panel, doc, win) {
  const search = doc.getElementById('manage-search');
  if (search) search.addEventListener('input', () => panel.setSearch(search.value));
  const hint = search && search.parentElement && search.parentElement.querySelector('kbd');
  if (hint) hint.textContent = searchKeyHint(win.navigator);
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
  const transfer = createTransfer({ doc, win });
  const panel = createManagePanel({ doc, win, afterRender: transfer.updateTransferStatus });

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
  provide('manageSelectedTransferCategories', transfer.manageSelectedTransferCategories);
  provide('updateTransferStatus', transfer.updateTransferStatus);
  provide('studioExport', transfer.studioExport);
  provide('studioImport', transfer.studioImport);

  bindPanelControls(panel, doc, win);
  transfer.bind();
  return { panel, transfer };
}
