// The content editor: one dialog that adds and edits items of the seven kinds, saves them
// signed by the active profile, and the two-step deletion of items.
import { studioTodayIso } from '../store/dates.js';
import { collectionOf } from '../store/record.js';
import { buildItem } from './build-item.js';
import { wireCalendarForm } from './calendar-form.js';
import { formMarkup } from './forms.js';
import { profileName } from '../store/profiles.js';
import { keepTabInside, stillThere } from '../shell/focus-trap.js';
import { needs } from '../shell/needs.js';

export const CONFIRM_MS = 3200;
const FOCUS_AFTER_MS = 80;
const KINDS = ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea'];

// Form values as submitted: disabled fields are left out, as a browser would.
function formValues(form) {
  const values = {};
  for (const [name, value] of new FormData(form)) if (!(name in values)) values[name] = value;
  return values;
}

// `ctx`: { doc, win, studio, message, pickers, menus, photos, refresh(), afterDelete(kind), afterSave(kind, item), now(),
//         onOpen(kind, item or null), onClose() (both optional: the item's history) }.
export function createEditor(ctx) {
  needs('createEditor', ctx, ['message', 'refresh', 'afterDelete', 'afterSave', 'now']);
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  let currentKind = 'word';
  let edited = null;
  let editedPicture = '';
  // What the form held when it opened, to tell a change from a look; and who opened it.
  let openedState = '';
  let opener = null;
  // One pending reset per armed button, so an older reset never disarms a newer arming.
  const resets = new WeakMap();
  // The first field takes focus a moment after the editor opens; a key or a press before that
  // moment means the couple has gone somewhere already (a date picker, another field): left there.
  let firstFocus = 0;
  const cancelFirstFocus = () => {
    win.clearTimeout(firstFocus);
    firstFocus = 0;
  };
  doc.addEventListener('keydown', cancelFirstFocus, true);
  doc.addEventListener('pointerdown', cancelFirstFocus, true);

  function formState() {
    const form = byId('studio-form');
    if (!form) return '';
    const fields = [...new FormData(form)].filter(([, value]) => typeof value === 'string');
    const photos = ctx.photos.currentSelection();
    return JSON.stringify([fields, Array.isArray(photos) ? photos : null]);
  }

  const discardBox = () => byId('studio-discard');
  const discardShown = () => Boolean(discardBox() && !discardBox().hidden);

  function hideDiscard() {
    const box = discardBox();
    if (box) box.hidden = true;
  }

  function studioSetFields(kind, item) {
    currentKind = KINDS.includes(kind) ? kind : 'word';
    edited = item && item.id ? { kind: currentKind, id: item.id } : null;
    editedPicture = (item && item.image) || '';
    const now = ctx.now();
    const clock = `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
    const { title, html } = formMarkup(currentKind, edited ? item : null, studioTodayIso(now), clock, profileName(ctx.studio.activeProfileId()));
    byId('studio-form-eyebrow').textContent = edited ? 'MODIFIER' : 'AJOUTER';
    byId('studio-form-title').textContent = title;
    const fields = byId('studio-fields');
    fields.innerHTML = html;
    fields.setAttribute('data-kind', currentKind);
    if (currentKind === 'calendar') wireCalendarForm(fields, ctx.now);
    byId('studio-save').textContent = edited ? 'Enregistrer' : 'Ajouter';
    ctx.photos.mountEditor(currentKind, edited ? { ...item } : {});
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
    hideDiscard();
    const active = doc.activeElement;
    opener = active && active !== doc.body && !dialog.contains(active) ? active : opener;
    openedState = formState();
    if (ctx.onOpen) ctx.onOpen(currentKind, edited ? item : null);
    cancelFirstFocus();
    firstFocus = win.setTimeout(() => {
      firstFocus = 0;
      focusFirstField();
    }, FOCUS_AFTER_MS);
  }

  const isOpen = () => Boolean(byId('content-editor') && byId('content-editor').classList.contains('is-open'));

  // Closing asked by the couple (Escape, ×, "Annuler", the backdrop): typed changes are not thrown
  // away without a word. Saving, locking and other panels close with contentEditorClose directly.
  function requestEditorClose() {
    if (!isOpen()) return;
    if (discardShown()) {
      keepEditing();
      return;
    }
    if (formState() === openedState) {
      contentEditorClose();
      return;
    }
    ctx.pickers.romanticPickerClose();
    const box = discardBox();
    if (!box) {
      contentEditorClose();
      return;
    }
    box.hidden = false;
    const keep = byId('studio-discard-keep');
    if (keep) keep.focus({ preventScroll: true });
  }

  function focusFirstField() {
    const form = byId('studio-form');
    const first = form.querySelector('input:not([type="file"]):not([type="hidden"]), textarea, select');
    // An icon field comes first only for its place on the card; the title is what one writes first.
    const target = first && first.name === 'icon' ? form.querySelector('[name="title"]') || first : first;
    if (target) target.focus({ preventScroll: true });
  }

  function keepEditing() {
    hideDiscard();
    focusFirstField();
  }

  // Tab and Shift+Tab go round inside the open editor instead of reaching the page behind it.
  function trapTab(event) {
    if (event.key !== 'Tab' || !isOpen()) return;
    keepTabInside(event, discardShown() ? discardBox() : byId('content-editor'), doc);
  }

  function contentEditorClose() {
    ctx.pickers.romanticPickerClose();
    const dialog = byId('content-editor');
    if (!dialog) return;
    const wasOpen = dialog.classList.contains('is-open');
    hideDiscard();
    dialog.classList.remove('is-open');
    const backdrop = byId('content-editor-backdrop');
    if (backdrop) backdrop.classList.remove('is-open');
    dialog.setAttribute('aria-hidden', 'true');
    doc.body.classList.remove('content-editor-open');
    edited = null;
    editedPicture = '';
    ctx.photos.closePicker();
    if (ctx.onClose) ctx.onClose();
    const status = byId('studio-status');
    if (status) {
      status.textContent = '';
      status.dataset.tone = '';
    }
    cancelFirstFocus();
    const back = opener;
    opener = null;
    const target = wasOpen && !doc.body.classList.contains('locked') ? stillThere(back, doc) : null;
    if (target) target.focus({ preventScroll: true });
    // Focus is not left on a field of the closed editor, where the next opening would find it.
    else if (dialog.contains(doc.activeElement)) doc.activeElement.blur();
  }

  function studioSubmit(event) {
    if (event) event.preventDefault();
    const form = byId('studio-form');
    const studio = ctx.studio;
    try {
      const kind = currentKind;
      const before = edited && edited.kind === kind ? studio.studioFind(kind, edited.id) : null;
      const selection = ctx.photos.currentSelection();
      const item = buildItem(kind, formValues(form), before || null, {
        now: ctx.now().getTime(),
        profile: studio.activeProfileId(),
        newId: () => studio.studioId(),
        photos: Array.isArray(selection) ? selection : undefined,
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
      ctx.afterSave(kind, item);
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
    const studio = ctx.studio;
    const key = KINDS.includes(kind) ? collectionOf(kind) : null;
    if (!key || !Array.isArray(studio.userContent[key])) return;
    studio.rememberDeletion(kind, id);
    studio.userContent[key] = studio.userContent[key].filter((item) => !(item && item.id === id));
    ctx.menus.closeModuleActionMenus();
    studio.studioPersist('Élément supprimé.');
    ctx.afterDelete(kind);
    ctx.refresh();
  }

  return {
    contentEditorOpen,
    contentEditorClose,
    requestEditorClose,
    keepEditing,
    trapTab,
    studioSetFields,
    studioSubmit,
    contentDelete,
    isOpen,
    editedPicture: () => editedPicture,
  };
}
