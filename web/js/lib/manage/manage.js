// The manage panel and the backups' transfer card of the main page script, and the panel's own
// controls (search, filters, summary cards, transfer card). The clicks of the panel's buttons and
// Escape reach it through the editor's page-wide dispatch, whose set-up also draws it at boot.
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

// `deps`: { doc, win, data, studio, message(text, tone), refreshViews(), closeEditor(),
//           closeMenus(), updateProfileUI() }.
export function createManage(deps) {
  const { doc, win } = deps;
  const transfer = createTransfer(deps);
  const panel = createManagePanel({ ...deps, afterRender: transfer.updateTransferStatus });

  function bind() {
    bindPanelControls(panel, doc, win);
    transfer.bind();
  }

  return {
    openManageView: panel.openManageView,
    closeManageView: panel.closeManageView,
    manageSetFilter: panel.manageSetFilter,
    renderManage: panel.renderManage,
    restoreDefaults: panel.restoreDefaults,
    deleteCalendarBuiltin: panel.deleteCalendarBuiltin,
    updateTransferStatus: transfer.updateTransferStatus,
    bind,
  };
}
