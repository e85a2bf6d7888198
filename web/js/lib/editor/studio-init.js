// The page-wide click dispatch through which every content control acts, the editor's own
// bindings and the Escape key's order of priority.
import { needs } from '../shell/needs.js';

const closestIn = (target, selector) => (target instanceof Element ? target.closest(selector) : null);

function splitRef(value) {
  const text = String(value || '');
  const at = text.indexOf(':');
  return at < 0 ? [text, ''] : [text.slice(0, at), text.slice(at + 1)];
}

// `ctx`: { doc, win, studio, editor, menus, pickers, manage, updateProfileUI() }; `manage` is the
// manage panel with its transfer card.
export function createStudioInit(ctx) {
  const { doc, win, studio, editor, menus, pickers, manage } = ctx;
  needs('createStudioInit', ctx, ['updateProfileUI']);
  needs('createStudioInit.manage', manage, [
    'openManageView',
    'closeManageView',
    'manageSetFilter',
    'restoreDefaults',
    'deleteCalendarBuiltin',
    'updateTransferStatus',
    'renderManage',
  ]);
  let installed = false;

  function onClick(event) {
    const target = event.target;
    let el = closestIn(target, '[data-module-actions-toggle]');
    if (el) {
      menus.toggleModuleActionMenu(el);
      return;
    }
    if (!closestIn(target, '.module-action-menu, #module-action-portal')) menus.closeModuleActionMenus();
    if ((el = closestIn(target, '[data-profile-id]'))) {
      studio.setActiveProfile(el.getAttribute('data-profile-id'));
      return;
    }
    if ((el = closestIn(target, '[data-manage-module]'))) {
      manage.openManageView(el.getAttribute('data-manage-module'));
      return;
    }
    if (closestIn(target, '[data-manage-open]')) {
      manage.openManageView('all');
      return;
    }
    if (closestIn(target, '[data-manage-close]')) {
      manage.closeManageView();
      return;
    }
    if (closestIn(target, '[data-manage-reset], #manage-all-top')) {
      manage.manageSetFilter('all');
      return;
    }
    if ((el = closestIn(target, '[data-manage-jump]'))) {
      manage.manageSetFilter(el.getAttribute('data-manage-jump'));
      return;
    }
    if ((el = closestIn(target, '[data-restore-defaults]'))) {
      manage.restoreDefaults(el.getAttribute('data-restore-defaults'));
      return;
    }
    if ((el = closestIn(target, '[data-content-add]'))) {
      editor.contentEditorOpen(el.getAttribute('data-content-add'), null);
      return;
    }
    if ((el = closestIn(target, '[data-content-edit]'))) {
      menus.closeModuleActionMenus();
      const [kind, id] = splitRef(el.getAttribute('data-content-edit'));
      const item = studio.studioFind(kind, id);
      if (item) editor.contentEditorOpen(kind, item);
      return;
    }
    if ((el = closestIn(target, '[data-calendar-builtin-delete]'))) {
      manage.deleteCalendarBuiltin(el.getAttribute('data-calendar-builtin-delete'), el);
      return;
    }
    if ((el = closestIn(target, '[data-content-delete]'))) {
      const [kind, id] = splitRef(el.getAttribute('data-content-delete'));
      editor.contentDelete(kind, id, el);
    }
  }

  function onKeydown(event) {
    if (event.key !== 'Escape') return;
    if (menus.anyOpen()) menus.closeModuleActionMenus();
    else if (pickers.isOpen()) pickers.romanticPickerClose();
    else if (editor.isOpen()) editor.requestEditorClose();
    else {
      const panel = doc.getElementById('gerer');
      if (panel && panel.classList.contains('is-open')) manage.closeManageView();
    }
  }

  function initStudio() {
    const dialog = doc.getElementById('content-editor');
    if (!dialog || installed) return;
    installed = true;
    doc.addEventListener('click', onClick);
    doc.addEventListener('keydown', onKeydown);
    const form = doc.getElementById('studio-form');
    if (form) form.addEventListener('submit', editor.studioSubmit);
    for (const id of ['content-editor-close', 'studio-cancel-edit', 'content-editor-backdrop']) {
      const el = doc.getElementById(id);
      if (el) el.addEventListener('click', () => editor.requestEditorClose());
    }
    const keep = doc.getElementById('studio-discard-keep');
    if (keep) keep.addEventListener('click', () => editor.keepEditing());
    const discard = doc.getElementById('studio-discard-confirm');
    if (discard) discard.addEventListener('click', () => editor.contentEditorClose());
    dialog.addEventListener('pointerdown', (event) => {
      if (event.target === dialog) editor.requestEditorClose();
    });
    doc.addEventListener('keydown', editor.trapTab);
    win.addEventListener('resize', menus.reposition);
    win.addEventListener('scroll', menus.reposition, true);
    manage.updateTransferStatus();
    ctx.updateProfileUI();
    manage.renderManage();
  }

  return { initStudio };
}
