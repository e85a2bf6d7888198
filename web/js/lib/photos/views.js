// The photo views: the library of the manage panel, the viewer, the editor's photo block and its
// picker. They read photos through the bridge and images through the store; they touch the DOM.
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { CONTENT_KEY } from '../store/record.js';
import { createLibraryGrid } from './library-grid.js';
import { capped, attach, distinct, filesToImport, toggle, withImported } from './selection.js';
import * as M from './templates.js';
import * as T from './texts.js';

const newestFirst = (a, b) => (Number(b.createdAt) || 0) - (Number(a.createdAt) || 0);

/*
 * `deps`: { doc, win, storage, store (from createPhotoStore), bridge(), refreshDecorations() }
 */
export function createPhotoViews(deps) {
  const { doc, win } = deps;
  const byId = (id) => doc.getElementById(id);
  const state = { editorKind: '', editorMax: 0, editorSelection: [], pickerSelection: [], editorItem: null };

  const photos = () => {
    const bridge = deps.bridge();
    const list = bridge && typeof bridge.listPhotos === 'function' ? bridge.listPhotos() : [];
    return list.filter((p) => p && typeof p.id === 'string').sort(newestFirst);
  };
  const photoOf = (id) => {
    const bridge = deps.bridge();
    return bridge && typeof bridge.getPhoto === 'function' ? bridge.getPhoto(id) : null;
  };

  // The record as last saved: uses are counted there.
  function storedRecord() {
    try {
      return JSON.parse(deps.storage.getItem(CONTENT_KEY)) || {};
    } catch {
      return {};
    }
  }

  // Status of imports, in both status lines.
  function status(text, tone) {
    for (const id of ['velune75-photo-status', 'velune75-picker-status']) {
      const el = byId(id);
      if (!el) continue;
      // A live line rewritten with the same words would be read out again.
      if (el.textContent !== (text || '')) el.textContent = text || '';
      el.dataset.tone = tone === 'error' ? 'error' : '';
    }
  }

  // The uploads' own line, beside the imports' status.
  function progress(text) {
    for (const id of ['velune75-photo-uploads', 'velune75-picker-uploads']) {
      const el = byId(id);
      if (el && el.textContent !== (text || '')) el.textContent = text || '';
    }
  }

  // Fills one image; a late answer fills only the element that asked.
  async function showImage(img, variant = 'thumb') {
    const id = img.getAttribute('data-photo-thumb') || img.getAttribute('data-photo-id');
    const holder = img.closest('.velune75-photo-open, .velune75-picker-item, .velune77-media-tile') || img;
    img.classList.add('is-loading');
    holder.classList.add('is-loading');
    let url;
    try {
      url = id ? await deps.store.objectUrl(id, variant) : '';
    } catch (error) {
      url = '';
    }
    if (url) {
      img.src = url;
      img.classList.remove('is-missing');
      holder.classList.remove('is-missing');
    } else {
      img.removeAttribute('src');
      img.classList.add('is-missing');
      holder.classList.add('is-missing');
    }
    img.classList.remove('is-loading');
    holder.classList.remove('is-loading');
  }

  const fillImages = (root) => {
    for (const img of root.querySelectorAll('img[data-photo-thumb]')) showImage(img);
  };

  // Gives a far-off card's thumbnail back, unless another view shows the same image or waits for it.
  function releaseThumb(id) {
    for (const img of doc.querySelectorAll('img[data-photo-thumb]')) {
      if (img.getAttribute('data-photo-thumb') === id && !img.closest('#velune75-photo-grid')) return;
    }
    deps.store.release(id, 'thumb');
  }

  const library = createLibraryGrid({ doc, win, grid: () => byId('velune75-photo-grid'), show: (img) => showImage(img), release: releaseThumb });

  function renderLibrary() {
    const grid = byId('velune75-photo-grid');
    if (!grid) return;
    const list = photos();
    const count = byId('velune75-photo-count');
    if (count) count.textContent = T.countText(list.length);
    if (!list.length) {
      library.setList([], M.libraryCard);
      grid.innerHTML = M.emptyLibrary();
      grid.classList.add('is-empty');
      return;
    }
    grid.classList.remove('is-empty');
    const record = storedRecord();
    library.setList(list, (p) => M.libraryCard(p, T.usesOf(record, p.id).length));
  }

  // Adds one freshly imported photo at the head of the grid without redrawing the others.
  function showAdded(id) {
    const grid = byId('velune75-photo-grid');
    if (!grid || !photoOf(id)) return;
    renderLibrary();
  }

  // ---- Modals ----
  const modalOpen = (id) => {
    const el = byId(id);
    return Boolean(el && !el.hidden);
  };
  function showModal(id) {
    const el = byId(id);
    el.hidden = false;
    el.setAttribute('aria-hidden', 'false');
    doc.body.classList.add('velune75-modal-open');
    focusInto(el, id === 'velune75-picker' ? '.velune75-picker-item' : '#velune75-viewer-caption');
  }
  function hideModal(id, other) {
    const el = byId(id);
    if (!el) return;
    el.hidden = true;
    el.setAttribute('aria-hidden', 'true');
    if (!modalOpen(other)) doc.body.classList.remove('velune75-modal-open');
    focusBack(el);
  }

  // ---- Viewer ----
  let viewerTurn = 0;

  async function showViewer(id) {
    const photo = photoOf(id);
    if (!photo) return;
    const turn = ++viewerTurn;
    byId('velune75-viewer-title').textContent = T.viewerTitle(photo);
    byId('velune75-viewer-info').textContent = T.infoLine(photo);
    byId('velune75-viewer-caption').value = photo.caption || '';
    disarmDelete();
    for (const bid of ['velune75-viewer-save', 'velune75-viewer-delete']) byId(bid).setAttribute('data-photo-id', id);
    const img = byId('velune75-viewer-image');
    img.removeAttribute('src');
    img.alt = T.viewerTitle(photo);
    img.classList.remove('is-missing');
    img.classList.add('is-loading');
    const links = byId('velune75-viewer-links');
    links.innerHTML = M.usesList(T.usesOf(storedRecord(), id));
    showModal('velune75-viewer');
    let url;
    try {
      url = await deps.store.objectUrl(id, 'display');
    } catch {
      url = '';
    }
    if (turn !== viewerTurn) return;
    if (url) img.src = url;
    else img.classList.add('is-missing');
    img.classList.remove('is-loading');
  }

  function closeViewer() {
    viewerTurn += 1;
    disarmDelete();
    hideModal('velune75-viewer', 'velune75-picker');
  }

  function saveCaption() {
    const id = byId('velune75-viewer-save').getAttribute('data-photo-id');
    const photo = id ? photoOf(id) : null;
    const bridge = deps.bridge();
    if (!photo || !bridge) return;
    const caption = T.cleanCaption(byId('velune75-viewer-caption').value);
    bridge.upsertPhoto({ ...photo, caption, updatedAt: Date.now(), updatedBy: bridge.activeProfile() || 'tavrin' });
    byId('velune75-viewer-caption').value = caption;
    byId('velune75-viewer-title').textContent = T.viewerTitle({ caption });
    renderLibrary();
  }

  // Deleting asks twice in the viewer itself, as every deletion of the page does: the first press
  // arms the button and says what goes with the photo, a second within CONFIRM_MS acts.
  let disarmTimer = 0;
  function disarmDelete() {
    win.clearTimeout(disarmTimer);
    const button = byId('velune75-viewer-delete');
    if (!button || button.getAttribute('data-confirm') !== '1') return;
    button.removeAttribute('data-confirm');
    button.textContent = T.DELETE_LABEL;
    byId('velune75-viewer-warning').textContent = '';
  }

  async function deleteFromViewer() {
    const button = byId('velune75-viewer-delete');
    const id = button.getAttribute('data-photo-id');
    if (!id || !photoOf(id)) return;
    if (button.getAttribute('data-confirm') !== '1') {
      button.setAttribute('data-confirm', '1');
      button.textContent = T.CONFIRM_DELETE_LABEL;
      byId('velune75-viewer-warning').textContent = T.deleteQuestion(T.usesOf(storedRecord(), id).length);
      win.clearTimeout(disarmTimer);
      disarmTimer = win.setTimeout(disarmDelete, T.CONFIRM_MS);
      return;
    }
    disarmDelete();
    // The record and its uses go before the store's first wait: the views follow at once, and
    // the local records and the relay's copy go behind them.
    const removing = deps.store.deletePhoto(id);
    state.editorSelection = state.editorSelection.filter((x) => x !== id);
    state.pickerSelection = state.pickerSelection.filter((x) => x !== id);
    closeViewer();
    renderLibrary();
    renderSelection();
    if (modalOpen('velune75-picker')) renderPicker();
    deps.refreshDecorations();
    await removing;
  }

  // ---- Editor block ----
  const block = () => doc.querySelector('[data-velune-photo-block]');

  function mountEditor(kind, item) {
    for (const old of doc.querySelectorAll('[data-velune-photo-block]')) old.remove();
    const media = T.mediaOf(kind);
    state.editorKind = kind;
    state.editorMax = media ? media.max : 0;
    state.editorItem = item || {};
    const slot = media ? doc.querySelector(`#studio-fields [data-velune-photo-slot="${kind}"]`) : null;
    if (!media || !slot) {
      state.editorSelection = [];
      return;
    }
    state.editorSelection = capped(item && item.photoIds, state.editorMax);
    slot.insertAdjacentHTML('afterend', M.editorBlock(kind, media));
    slot.remove();
    const el = block();
    el.querySelector('[data-velune-photo-pick]').addEventListener('click', openPicker);
    const input = el.querySelector('[data-velune-photo-browse]');
    input.addEventListener('change', () => browseFiles(input));
    el.addEventListener('click', (event) => {
      const remove = event.target instanceof Element ? event.target.closest('[data-velune-photo-remove]') : null;
      if (!remove) return;
      const id = remove.getAttribute('data-velune-photo-remove');
      state.editorSelection = state.editorSelection.filter((x) => x !== id);
      renderSelection();
    });
    renderSelection();
  }

  function hasFormerImage() {
    const item = state.editorItem || {};
    return Boolean(item.image || (state.editorKind === 'gift' && item.secondImage));
  }

  function renderSelection() {
    const el = block();
    if (!el) return;
    const counter = el.querySelector('[data-velune-photo-count]');
    if (counter) counter.textContent = `${state.editorSelection.length} / ${state.editorMax}`;
    const note = el.querySelector('[data-velune-photo-note]');
    if (note) note.hidden = !(hasFormerImage() && state.editorSelection.length === 0);
    const area = el.querySelector('[data-velune-photo-selection]');
    area.innerHTML = M.selectionTiles(state.editorKind, state.editorSelection);
    area.classList.toggle('is-empty', state.editorSelection.length === 0);
    fillImages(area);
  }

  // Photos join the item that was open when they were chosen: its block is still the one in
  // the open editor. Closed, or moved to another item (a new block), they stay in the library.
  function stillEditing(target) {
    const editor = target.isConnected ? target.closest('#content-editor') : null;
    return Boolean(editor && editor.classList.contains('is-open'));
  }

  async function browseFiles(input) {
    const files = Array.from(input.files || []).slice(0, filesToImport(state.editorSelection, state.editorMax));
    input.value = '';
    if (!files.length) return;
    const target = block();
    await deps.store.importFiles(files, {
      onStored: (id) => {
        if (target && stillEditing(target)) attachToEditor(id);
      },
    });
  }

  // Called by the store for every photo an import asked to attach.
  function attachToEditor(id) {
    const next = attach(state.editorSelection, [id], state.editorMax);
    if (next.length === state.editorSelection.length) return false;
    state.editorSelection = next;
    renderSelection();
    return true;
  }

  const currentSelection = () => (T.mediaOf(state.editorKind) ? state.editorSelection.slice() : null);

  // ---- Picker ----
  function openPicker() {
    state.pickerSelection = state.editorSelection.slice();
    status('');
    renderPicker();
    showModal('velune75-picker');
  }

  function renderPicker() {
    const done = byId('velune75-picker-done');
    if (done) done.textContent = T.pickerDoneText(state.pickerSelection.length);
    const grid = byId('velune75-picker-grid');
    if (!grid) return;
    const list = photos();
    grid.classList.toggle('is-empty', !list.length);
    grid.innerHTML = list.length ? list.map((p) => M.pickerItem(p, state.pickerSelection.includes(p.id))).join('') : M.emptyPicker();
    fillImages(grid);
  }

  function pickerClick(event) {
    const item = event.target instanceof Element ? event.target.closest('[data-picker-photo]') : null;
    if (!item) return;
    const result = toggle(state.pickerSelection, item.getAttribute('data-picker-photo'), state.editorMax);
    if (result.refused) status(T.pickerLimitText(state.editorMax), 'error');
    state.pickerSelection = result.selection;
    renderPicker();
  }

  async function pickerFiles(input) {
    const files = Array.from(input.files || []);
    input.value = '';
    if (!files.length) return;
    // Each photo is ticked and shown as soon as this device holds it.
    await deps.store.importFiles(files, {
      attachToEditor: false,
      onStored: (id) => {
        state.pickerSelection = withImported(state.pickerSelection, [id], state.editorMax);
        if (modalOpen('velune75-picker')) renderPicker();
      },
    });
  }

  function pickerDone() {
    state.editorSelection = capped(distinct(state.pickerSelection), state.editorMax);
    renderSelection();
    closePicker();
  }

  const closePicker = () => hideModal('velune75-picker', 'velune75-viewer');

  const openModal = () => ['velune75-viewer', 'velune75-picker'].map(byId).find((el) => el && !el.hidden) || null;

  // Tab goes round inside the open modal, before the editor beneath can pull focus back to itself.
  function trapTab(event) {
    const modal = openModal();
    if (!modal) return;
    event.stopImmediatePropagation();
    keepTabInside(event, modal, doc);
  }

  function onKeydown(event) {
    if (event.key === 'Tab') return trapTab(event);
    if (event.key !== 'Escape') return undefined;
    if (modalOpen('velune75-viewer')) closeViewer();
    else if (modalOpen('velune75-picker')) closePicker();
    else return undefined;
    // The editor and the manage panel beneath must stay as they are.
    event.stopImmediatePropagation();
    event.preventDefault();
    return undefined;
  }

  function bind() {
    library.bind();
    const on = (id, type, fn) => {
      const el = byId(id);
      if (el) el.addEventListener(type, fn);
    };
    for (const id of ['velune75-photo-files', 'velune75-camera-file']) {
      on(id, 'change', (event) => {
        const input = event.target;
        const files = Array.from(input.files || []);
        input.value = '';
        deps.store.importFiles(files);
      });
    }
    on('velune75-photo-grid', 'click', (event) => {
      const button = event.target instanceof Element ? event.target.closest('[data-photo-open], [data-photo-delete]') : null;
      if (button) showViewer(button.getAttribute('data-photo-open') || button.getAttribute('data-photo-delete'));
    });
    doc.addEventListener('click', (event) => {
      const tab = event.target instanceof Element ? event.target.closest('[data-manage71-tab="photos"]') : null;
      if (tab) win.setTimeout(renderLibrary, 30);
    });
    on('velune75-viewer-close', 'click', closeViewer);
    on('velune75-viewer-save', 'click', saveCaption);
    on('velune75-viewer-delete', 'click', deleteFromViewer);
    on('velune75-picker-grid', 'click', pickerClick);
    for (const id of ['velune75-picker-files', 'velune75-picker-camera']) on(id, 'change', (event) => pickerFiles(event.target));
    for (const id of ['velune75-picker-close', 'velune75-picker-cancel']) on(id, 'click', closePicker);
    on('velune75-picker-done', 'click', pickerDone);
    // A press on the dark backdrop, outside the card.
    on('velune75-picker', 'pointerdown', (event) => {
      if (event.target === byId('velune75-picker')) closePicker();
    });
    on('velune75-viewer', 'pointerdown', (event) => {
      if (event.target === byId('velune75-viewer')) closeViewer();
    });
    win.addEventListener('keydown', onKeydown, true);
  }

  return {
    bind,
    status,
    progress,
    renderLibrary,
    showAdded,
    showViewer,
    closeViewer,
    mountEditor,
    currentSelection,
    closePicker,
    attachToEditor,
    renderSelection,
    renderPicker,
    state,
  };
}
