// The book "Zuvez az Erez": table of contents and the reader laid over the page.
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { studioEscape } from '../store/text.js';
import { moduleActionMenu } from './action-menu.js';
import { pad2, splitParagraphs } from './view-rules.js';

const firstLetter = (text) => Array.from(String(text || ''))[0] || '';

// `ctx`: { doc, win, list(kind), photos } (photos: the photo layer).
export function createBookView(ctx) {
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  let index = 0;
  let entries = [];

  const readEntries = () => {
    entries = ctx.list('bookText').map((t) => ({ ...t, custom: !t.builtIn }));
    return entries;
  };
  const isOpen = () => {
    const reader = byId('book30-reader');
    return Boolean(reader && reader.classList.contains('is-open'));
  };

  function renderBook30List() {
    readEntries();
    const total = byId('book30-total-pages');
    if (total) total.textContent = String(entries.length);
    const folioTotal = byId('book30-reader-total');
    if (folioTotal) folioTotal.textContent = pad2(entries.length);
    const list = byId('book30-list');
    if (!list) return;
    list.innerHTML =
      entries
        .map((t, i) => {
          const custom = t.custom ? ' is-custom' : '';
          const meta = [t.speaker, t.date, t.time].filter(Boolean).join(' · ');
          return (
            `<article class="book30-entry-shell${custom}" data-velune-kind="bookText" data-velune-id="${studioEscape(t.id)}">` +
            `<button type="button" class="book30-entry${custom}" data-book30-entry="${i}">` +
            `<span class="book30-entry__number">${pad2(i + 1)}</span>` +
            `<span class="book30-entry__lines"><small>${studioEscape(meta)}</small><strong>${studioEscape(t.title || '')}</strong></span>` +
            '<span class="book30-entry__arrow" aria-hidden="true">→</span></button></article>'
          );
        })
        .join('') +
      '<button type="button" class="book30-entry book30-entry--add" data-content-add="bookText">' +
      '<span class="book30-entry__number" aria-hidden="true">＋</span>' +
      '<span class="book30-entry__lines"><small>NOUVELLE PAGE</small><strong>Ajouter un texte ou un poème</strong></span>' +
      '<span class="book30-entry__arrow" aria-hidden="true">→</span></button>';
    watchListEnd(list);
  }

  // The contents box scrolls inside the page: say so while entries remain below its edge.
  let watched = null;
  function markListEnd(list) {
    const more = list.scrollHeight - list.scrollTop - list.clientHeight > 4;
    list.classList.toggle('has-more', more);
  }
  function watchListEnd(list) {
    if (watched !== list) {
      watched = list;
      let queued = false;
      const later = () => {
        if (queued) return;
        queued = true;
        win.requestAnimationFrame(() => {
          queued = false;
          markListEnd(list);
        });
      };
      list.addEventListener('scroll', later, { passive: true });
      // Also when the box first gets a size: it is drawn while the site is still hidden.
      if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(later).observe(list);
      else win.addEventListener('resize', later);
    }
    markListEnd(list);
  }

  function updateBook30(animate = true) {
    const text = entries[index];
    const paper = byId('book30-reader-paper');
    if (!text || !paper) return;
    paper.classList.toggle('is-tavrin', text.speaker === 'Tavrin');
    paper.classList.toggle('is-quenda', text.speaker === 'Quenda');
    if (animate) {
      paper.classList.remove('is-turning');
      void paper.offsetWidth; // restart the page turn
      paper.classList.add('is-turning');
    }
    byId('book30-reader-initial').textContent = firstLetter(text.speaker);
    byId('book30-reader-title').textContent = text.title || '';
    byId('book30-reader-speaker').textContent = text.speaker || '';
    byId('book30-reader-date').textContent = text.date || '';
    byId('book30-reader-time').textContent = text.time || '';
    byId('book30-reader-current').textContent = pad2(index + 1);
    byId('book30-reader-total').textContent = pad2(entries.length);
    const actions = byId('book30-reader-actions');
    if (actions) {
      actions.className = 'book30-reader__actions';
      actions.innerHTML = moduleActionMenu('bookText', text.id, 'ce texte');
    }
    const body = byId('book30-reader-text');
    if (body) {
      body.innerHTML = splitParagraphs(text.text)
        .map((p) => `<p>${studioEscape(p).replace(/\n/g, '<br>')}</p>`)
        .join('');
    }
    const wrap = byId('book30-reader-text-wrap');
    if (wrap) wrap.scrollTop = 0;
    ctx.photos.decorateBookText(text);
  }

  function openBook30() {
    readEntries();
    if (!entries.length) return;
    index = Math.min(Math.max(0, index), entries.length - 1);
    const reader = byId('book30-reader');
    const backdrop = byId('book30-reader-backdrop');
    if (reader) {
      reader.classList.add('is-open');
      reader.setAttribute('aria-hidden', 'false');
    }
    if (backdrop) backdrop.classList.add('is-open');
    doc.body.classList.add('book30-open');
    updateBook30(false);
    // The text itself takes focus: the arrow keys then scroll it.
    focusInto(reader, '#book30-reader-text-wrap');
  }

  function closeBook30() {
    const reader = byId('book30-reader');
    const backdrop = byId('book30-reader-backdrop');
    if (reader) {
      reader.classList.remove('is-open');
      reader.setAttribute('aria-hidden', 'true');
    }
    if (backdrop) backdrop.classList.remove('is-open');
    doc.body.classList.remove('book30-open');
    focusBack(reader);
  }

  function turn(step) {
    if (!entries.length) return;
    index = (((index + step) % entries.length) + entries.length) % entries.length;
    updateBook30(true);
  }

  function renderBook30() {
    readEntries();
    const total = byId('book30-total-pages');
    if (total) total.textContent = String(entries.length);
    // Out of the section, so no overflow, animation or stacking there can clip the open pages.
    for (const id of ['book30-reader-backdrop', 'book30-reader']) {
      const el = byId(id);
      if (el && el.parentElement !== doc.body) doc.body.appendChild(el);
    }
    const cover = byId('book30-open-cover');
    if (cover) {
      cover.addEventListener('click', () => {
        index = 0;
        openBook30();
      });
    }
    if (doc.body.dataset.book30Delegated !== '1') {
      doc.body.dataset.book30Delegated = '1';
      doc.addEventListener('click', (event) => {
        const entry = event.target instanceof Element ? event.target.closest('[data-book30-entry]') : null;
        if (!entry) return;
        index = Number(entry.getAttribute('data-book30-entry')) || 0;
        openBook30();
      });
    }
    const on = (id, type, handler) => {
      const el = byId(id);
      if (el) el.addEventListener(type, handler);
    };
    on('book30-reader-close', 'click', closeBook30);
    on('book30-reader-backdrop', 'click', closeBook30);
    on('book30-reader', 'pointerdown', (event) => {
      if (event.target === byId('book30-reader')) closeBook30();
    });
    on('book30-reader-prev', 'click', () => turn(-1));
    on('book30-reader-next', 'click', () => turn(1));
    doc.addEventListener('keydown', (event) => {
      if (!isOpen()) return;
      if (event.key === 'Escape') closeBook30();
      else if (event.key === 'Tab') keepTabInside(event, byId('book30-reader'), doc);
    });
    renderBook30List();
  }

  return { renderBook30, renderBook30List, openBook30, closeBook30, updateBook30, isOpen, entries: () => entries };
}
