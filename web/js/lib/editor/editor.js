// The content editor: one dialog that adds and edits items of the seven kinds, saves them
// signed by the active profile, and the two-step deletion of items.
import { studioTodayIso } from '../store/dates.js';
import { collectionOf } from '../store/record.js';
import { photoHook } from '../sections/photo-hooks.js';
import { buildItem } from './build-item.js';
import { wireCalendarForm } from './calendar-form.js';
import { formMarkup } from './forms.js';

export const CONFIRM_MS = 3200;
const FOCUS_AFTER_MS = 80;
const KINDS = ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea'];

// Form values as submitted: disabled fields are left out, as a browser would.
function formValues(form) {
  const values = {};
  for (const [name, value] of new FormData(form)) if (!(name in values)) values[name] = value;
  return values;
}

// `ctx`: { doc, win, studio, message, pickers, refresh(), menus, afterDelete(kind), now() }.
export function createEditor(ctx) {
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  let currentKind = 'word';
  let edited = null;
  let editedPicture = '';
  // One pending reset per armed button, so an older reset never disarms a newer arming.
  const resets = new WeakMap();

  function studioSetFields(kind, item) {
    currentKind = KINDS.includes(kind) ? kind : 'word';
    edited = item && item.id ? { kind: currentKind, id: item.id } : null;
    editedPicture = (item && item.image) || '';
    const { title, html } = formMarkup(currentKind, edited ? item : null, studioTodayIso(ctx.now()));
    byId('studio-form-eyebrow').textContent = edited ? 'MODIFIER' : 'AJOUTER';
    byId('studio-form-title').textContent = title;
    const fields = byId('studio-fields');
    fields.innerHTML = html;
    fields.setAttribute('data-kind', currentKind);
    if (currentKind === 'calendar') wireCalendarForm(fields, ctx.now);
    byId('studio-save').textContent = edited ? 'Enregistrer' : 'Ajouter';
    photoHook(win, 'mountEditor', currentKind, edited ? { ...item } : {});
  }

  function contentEditorOpen(kind, item) {
    const dialog = byId('content-editor');
    if (!dialog) return;
    studioSetFields(kind, item);
    byId('studio-status').textContent = '';
    ctx.pickers.initRomanticPickers(byId('studio-fields'));
    dialog.classList.add('is-open');
    const backdrop = byId('content-editor-backdrop');
    if (backdrop) backdrop.classList.add('is-open');
    dialog.setAttribute('aria-hidden', 'false');
    doc.body.classList.add('content-editor-open');
    win.setTimeout(() => {
      const first = byId('studio-form').querySelector('input:not([type="file"]):not([type="hidden"]), textarea, select');
      if (first) first.focus({ preventScroll: true });
    }, FOCUS_AFTER_MS);
  }

  const isOpen = () => Boolean(byId('content-editor') && byId('content-editor').classList.contains('is-open'));

  function contentEditorClose() {
    ctx.pickers.romanticPickerClose();
    const dialog = byId('content-editor');
    if (!dialog) return;
    dialog.classList.remove('is-open');
    const backdrop = byId('content-editor-backdrop');
    if (backdrop) backdrop.classList.remove('is-open');
    dialog.setAttribute('aria-hidden', 'true');
    doc.body.classList.remove('content-editor-open');
    edited = null;
    editedPicture = '';
    photoHook(win, 'closePicker');
    const status = byId('studio-status');
    if (status) {
      status.textContent = '';
      status.dataset.tone = '';
    }
  }

  function studioSubmit(event) {
    if (event) event.preventDefault();
    const form = byId('studio-form');
    const studio = ctx.studio();
    try {
      const kind = currentKind;
      const before = edited && edited.kind === kind ? studio.studioFind(kind, edited.id) : null;
      const selection = photoHook(win, 'currentSelection');
      const item = buildItem(kind, formValues(form), before || null, {
        now: ctx.now().getTime(),
        profile: studio.activeProfileId(),
        newId: () => studio.studioId(),
        photos: Array.isArray(selection.value) ? selection.value : undefined,
      });
      const list = studio.studioCurrentList(kind);
      const at = before ? list.indexOf(before) : -1;
      if (at >= 0) list[at] = item;
      else {
        const key = collectionOf(kind);
        if (!Array.isArray(studio.userContent[key])) studio.userContent[key] = [];
        studio.userContent[key].push(item);
      }
      studio.clearDeletion(kind, item.id);
      if (!studio.studioPersist(before ? 'Modification enregistrée.' : 'Ajout enregistré.')) return;
      ctx.refresh();
      contentEditorClose();
    } catch (error) {
      ctx.message((error && error.message) || "Impossible d'enregistrer ce contenu.", 'error');
    }
  }

  function disarm(button) {
    win.clearTimeout(resets.get(button));
    resets.delete(button);
    if (button.getAttribute('data-confirm') !== '1') return;
    button.removeAttribute('data-confirm');
    button.innerHTML = button.dataset.confirmText || 'Supprimer';
    button.setAttribute('aria-label', button.dataset.confirmLabel || 'Supprimer');
    button.setAttribute('title', 'Supprimer');
  }

  function contentDelete(kind, id, button) {
    if (!id) return;
    if (button && button.getAttribute('data-confirm') !== '1') {
      button.dataset.confirmText = button.innerHTML;
      button.dataset.confirmLabel = button.getAttribute('aria-label') || '';
      button.setAttribute('data-confirm', '1');
      button.textContent = 'Confirmer';
      button.setAttribute('aria-label', 'Confirmer la suppression');
      button.setAttribute('title', 'Confirmer');
      win.clearTimeout(resets.get(button));
      resets.set(
        button,
        win.setTimeout(() => {
          resets.delete(button);
          if (button.isConnected) disarm(button);
        }, CONFIRM_MS),
      );
      return;
    }
    if (button) disarm(button);
    const studio = ctx.studio();
    const key = KINDS.includes(kind) ? collectionOf(kind) : null;
    if (!key || !Array.isArray(studio.userContent[key])) return;
    studio.rememberDeletion(kind, id);
    studio.userContent[key] = studio.userContent[key].filter((item) => !(item && item.id === id));
    ctx.menus.closeModuleActionMenus();
    studio.studioPersist('Élément supprimé.');
    ctx.afterDelete(kind);
    ctx.refresh();
  }

  return { contentEditorOpen, contentEditorClose, studioSetFields, studioSubmit, contentDelete, isOpen, editedPicture: () => editedPicture };
}
