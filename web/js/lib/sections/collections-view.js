// Ideas, readings and wishes.
import { studioEscape, studioSafeHref, studioSafeImage } from '../store/text.js';
import { moduleActionMenu } from './action-menu.js';
import { bookCountWords, pad2 } from './view-rules.js';

const marks = (kind, id) => `data-velune-kind="${kind}" data-velune-id="${studioEscape(id)}"`;

function linkList(links, arrow) {
  return (Array.isArray(links) ? links : [])
    .map((link) => ({ label: (link && link.label) || 'Voir', url: studioSafeHref(link && link.url) }))
    .filter((link) => link.url)
    .map((link) => `<a href="${studioEscape(link.url)}" target="_blank" rel="noopener noreferrer">${studioEscape(link.label)}${arrow}</a>`);
}

// Covers that failed to load in this page life: a redraw shows the numbered fallback instead of
// asking the cover service again.
const failedCovers = new Set();

function forgetFailedCover(event) {
  const img = event.target;
  if (!(img instanceof Element) || img.tagName !== 'IMG') return;
  const cover = img.closest('.real-book__cover');
  if (!cover) return;
  failedCovers.add(img.getAttribute('src'));
  cover.style.removeProperty('--book-cover');
  img.remove();
}

// A custom property's url() is resolved against the sheet that uses it (assets/css/), not the
// page: the cover's address is made absolute first.
function pageUrl(address, base) {
  try {
    return new URL(address, base).href;
  } catch {
    return address;
  }
}

// `ctx`: { doc, list(kind), photos } (`photos`: the photo layer, which puts a wish's photos in place).
export function createCollectionsView(ctx) {
  const { doc } = ctx;
  const byId = (id) => doc.getElementById(id);
  let wishIndex = 0;
  let coverWatch = false;

  function renderIdeas() {
    const stage = byId('idea-stage');
    if (!stage) return;
    stage.innerHTML =
      ctx
        .list('idea')
        .map(
          (idea, i) =>
            `<article class="idea-panel idea-panel--${studioEscape(idea.tone || 'letter')}" ${marks('idea', idea.id)}>` +
            `<div class="idea-panel__top"><span class="idea-panel__icon" aria-hidden="true">${studioEscape(idea.icon || '✦')}</span>` +
            `<span class="idea-panel__number">${pad2(i + 1)}</span></div>` +
            `<div class="idea-panel__body"><small class="idea-panel__rhythm">${studioEscape(idea.rhythm || 'À deux')}</small>` +
            `<h3>${studioEscape(idea.title || 'Idée')}</h3><p>${studioEscape(idea.text || '')}</p></div>` +
            `<div class="idea-panel__actions module-item-actions">${moduleActionMenu('idea', idea.id, 'cette idée')}</div>` +
            '<span class="idea-panel__spark" aria-hidden="true">✦</span></article>',
        )
        .join('') +
      '<article class="idea-panel idea-panel--add" data-content-add="idea" role="button" tabindex="0">' +
      '<div class="idea-panel__top"><span class="idea-panel__icon" aria-hidden="true">＋</span><span class="idea-panel__number">NOUVEAU</span></div>' +
      '<div class="idea-panel__body"><small class="idea-panel__rhythm">À IMAGINER</small><h3>Ajouter une idée</h3>' +
      '<p>Une activité, un projet, un voyage ou un petit moment simple à garder pour plus tard.</p></div></article>';
  }

  function renderBooks() {
    const books = ctx.list('book');
    const count = byId('books-heading-count');
    if (count) count.textContent = bookCountWords(books.length);
    const shelf = byId('books-real');
    if (!shelf) return;
    if (!coverWatch) {
      coverWatch = true;
      shelf.addEventListener('error', forgetFailedCover, true); // load errors do not bubble
    }
    shelf.innerHTML =
      books
        .map((book, i) => {
          const picture = [studioSafeImage(book.image), studioSafeImage(book.cover)].find((url) => url && !failedCovers.has(url)) || '';
          const title = book.title || 'Livre';
          const cover = picture
            ? `<div class="real-book__cover" style="--book-cover:url('${studioEscape(pageUrl(picture, ctx.doc.baseURI).replace(/'/g, '%27'))}')"><span class="cover-fallback" aria-hidden="true">${pad2(i + 1)}</span>` +
              `<img src="${studioEscape(picture)}" alt="${studioEscape(`Couverture de ${title}`)}" loading="lazy"></div>`
            : `<div class="real-book__cover"><span class="cover-fallback" aria-hidden="true">${pad2(i + 1)}</span></div>`;
          const links = linkList(book.links, ' ↗');
          return (
            `<article class="real-book ${book.builtIn ? 'is-built-in' : 'is-custom'}" ${marks('book', book.id)}>${cover}` +
            `<div class="real-book__text"><span class="real-book__number">${pad2(i + 1)}</span>` +
            `<p class="eyebrow">${studioEscape(book.author || 'À deux')}</p><h3>${studioEscape(title)}</h3>` +
            (links.length ? `<div class="real-book__links">${links.join('')}</div>` : '') +
            `<div class="real-book__actions module-item-actions">${moduleActionMenu('book', book.id, 'ce livre')}</div></div></article>`
          );
        })
        .join('') +
      '<article class="real-book real-book--empty real-book--add" data-content-add="book" role="button" tabindex="0">' +
      '<span class="real-book__plus" aria-hidden="true">＋</span><h3>Ajouter un livre</h3>' +
      '<p>Il apparaîtra ici exactement comme les autres.</p></article>';
  }

  const clampWish = (count) => {
    wishIndex = count ? Math.min(Math.max(0, wishIndex), count - 1) : 0;
  };

  function renderLingerieTabs() {
    const gifts = ctx.list('gift');
    clampWish(gifts.length);
    const tabs = byId('intimate-tabs');
    if (!tabs) return;
    // The add button sits beside the tabs, outside the tab list.
    tabs.innerHTML =
      '<div class="intimate-tabs__list" role="tablist" aria-label="Nos envies">' +
      gifts
        .map(
          (gift, i) =>
            `<button type="button" class="intimate-tab${i === wishIndex ? ' is-active' : ''}" role="tab" aria-selected="${i === wishIndex}" tabindex="${i === wishIndex ? 0 : -1}" data-intimate="${i}">` +
            `<span>${pad2(i + 1)}</span><strong>${studioEscape(gift.title || 'Envie')}</strong></button>`,
        )
        .join('') +
      '</div><button type="button" class="intimate-tab intimate-tab--add" data-content-add="gift"><span aria-hidden="true">＋</span><strong>Ajouter</strong></button>';
  }

  function renderLingerieDisplay() {
    const display = byId('intimate-display');
    if (!display) return;
    const gifts = ctx.list('gift');
    if (!gifts.length) {
      display.removeAttribute('data-velune-kind');
      display.removeAttribute('data-velune-id');
      display.innerHTML =
        '<div class="intimate-copy intimate-copy--empty"><p class="eyebrow">CADEAUX &amp; ENVIES</p>' +
        "<h3>Une place pour ce qu'on veut garder de côté.</h3>" +
        '<p>Ajoute un ensemble, un cadeau, un bijou ou simplement une idée pour plus tard.</p>' +
        '<button type="button" class="intimate-add" data-content-add="gift">＋ Ajouter une envie</button></div>';
      return;
    }
    clampWish(gifts.length);
    const gift = gifts[wishIndex];
    const title = gift.title || 'Envie';
    display.setAttribute('data-velune-kind', 'gift');
    display.setAttribute('data-velune-id', String(gift.id || ''));
    const main = studioSafeImage(gift.image);
    const second = studioSafeImage(gift.secondImage);
    const photo =
      `<div class="intimate-photo${second ? ' has-two' : ''}">` +
      (main
        ? `<img src="${studioEscape(main)}" alt="${studioEscape(title)}" loading="lazy">`
        : '<div class="intimate-photo__empty" aria-hidden="true">♡</div>') +
      (second ? `<img src="${studioEscape(second)}" alt="${studioEscape(title)}" loading="lazy">` : '') +
      '</div>';
    const links = linkList(gift.links, '<span aria-hidden="true"> ↗</span>');
    display.innerHTML =
      photo +
      `<div class="intimate-copy"><p class="eyebrow">${studioEscape(`${(gift.category || 'ENVIE').toUpperCase()} · ${pad2(wishIndex + 1)}`)}</p>` +
      `<h3>${studioEscape(title)}</h3>` +
      (gift.detail ? `<p class="intimate-copy__detail">${studioEscape(gift.detail)}</p>` : '') +
      (links.length ? `<div class="intimate-links">${links.join('')}</div>` : '') +
      `<div class="intimate-copy__actions module-item-actions">${moduleActionMenu('gift', gift.id, 'cette envie')}</div></div>`;
    // Every drawing of the display, a change of tab included, puts the wish's photos back.
    if (ctx.photos) ctx.photos.decorateGift(gift);
  }

  // The wish just saved is the one shown.
  function showWish(id) {
    const at = ctx.list('gift').findIndex((g) => g && g.id === id);
    if (at >= 0) wishIndex = at;
  }

  function renderGifts() {
    const grid = byId('gifts-grid');
    if (grid) grid.replaceChildren();
  }

  // A cover that fails to load hides itself so the number behind it shows.
  function bindCoverFallback() {
    doc.addEventListener(
      'error',
      (event) => {
        const img = event.target;
        if (img instanceof HTMLImageElement && img.closest('.real-book__cover')) img.hidden = true;
      },
      true,
    );
  }

  function bindTabs() {
    const tabs = byId('intimate-tabs');
    if (!tabs) return;
    tabs.addEventListener('click', (event) => {
      const tab = event.target instanceof Element ? event.target.closest('[data-intimate]') : null;
      if (!tab) return;
      wishIndex = Number(tab.getAttribute('data-intimate')) || 0;
      renderLingerieTabs();
      renderLingerieDisplay();
    });
  }

  return {
    renderIdeas,
    renderBooks,
    renderLingerieTabs,
    renderLingerieDisplay,
    renderGifts,
    bindTabs,
    bindCoverFallback,
    clampWishIndex: () => clampWish(ctx.list('gift').length),
    showWish,
  };
}
