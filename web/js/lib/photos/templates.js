// Markup of the photo views. Every text and id is escaped here, where the markup is built.
import { studioEscape as E } from '../store/text.js';
import * as T from './texts.js';

export const emptyLibrary = () =>
  '<div class="velune75-empty"><span class="velune75-empty__heart" aria-hidden="true">♡</span>' +
  '<strong>Votre bibliothèque attend ses premières photos.</strong>' +
  '<p>Prends une photo ou choisis-en une depuis cet appareil.</p></div>';

// `uses`: number of uses of this photo.
export function libraryCard(photo, uses, dateOptions) {
  const id = E(photo.id);
  return (
    `<article class="velune75-photo-card" data-photo-card="${id}">` +
    `<button type="button" class="velune75-photo-open" data-photo-open="${id}" aria-label="Ouvrir cette photo">` +
    '<span class="velune75-photo-placeholder" aria-hidden="true">♡</span>' +
    `<img class="velune75-thumb" alt="" decoding="async" data-photo-thumb="${id}"></button>` +
    `<div class="velune75-photo-meta"><strong>${E(T.cardCaption(photo, dateOptions))}</strong>` +
    `<small>${E(T.usesText(uses))} · ${E(T.formatSize(photo.displayBytes))}</small></div>` +
    `<button type="button" class="velune75-photo-more" data-photo-delete="${id}" aria-label="Détails de la photo">•••</button>` +
    '</article>'
  );
}

export const emptyPicker = () =>
  '<div class="velune75-empty velune75-empty--small"><span class="velune75-empty__heart" aria-hidden="true">♡</span>' +
  '<strong>Aucune photo.</strong><p>Ajoute-en une avec les boutons ci-dessus.</p></div>';

export function pickerItem(photo, selected) {
  const id = E(photo.id);
  return (
    `<button type="button" class="velune75-picker-item${selected ? ' is-selected' : ''}" data-picker-photo="${id}" aria-pressed="${selected}" aria-label="${E(T.viewerTitle(photo))}">` +
    '<span class="velune75-photo-placeholder" aria-hidden="true">♡</span>' +
    `<img class="velune75-thumb" alt="" decoding="async" data-photo-thumb="${id}">` +
    `<span class="velune75-picker-check" aria-hidden="true">✓</span></button>`
  );
}

export const usesList = (uses) =>
  uses.length
    ? `<ul>${uses.map((u) => `<li><span>${E(u.label)}</span> · ${E(u.title)}</li>`).join('')}</ul>`
    : '<p class="velune75-viewer__none">Cette photo n\'est pas encore utilisée ailleurs.</p>';

// The editor's photo block for a kind; `media` from EDITOR_MEDIA.
export function editorBlock(kind, media) {
  const counter = media.max > 1 ? '<b class="velune77-editor-media__count" data-velune-photo-count></b>' : '';
  return (
    `<section class="velune75-editor-photos velune77-editor-media studio-span-2" data-velune-photo-block="${E(kind)}">` +
    '<div class="velune77-editor-media__head"><span class="velune77-editor-media__heart" aria-hidden="true">♡</span>' +
    `<div><strong>${E(media.title)}</strong><small>${E(media.help)}</small></div>${counter}</div>` +
    '<div class="velune77-editor-media__actions">' +
    '<button type="button" class="velune77-media-button velune77-media-button--primary" data-velune-photo-pick>' +
    '<strong>Nos photos</strong><small>Choisir dans votre bibliothèque commune</small></button>' +
    '<label class="velune77-media-button"><strong>Parcourir</strong><small>Choisir une photo sur cet appareil</small>' +
    `<input class="visually-hidden" type="file" accept="image/*"${media.max > 1 ? ' multiple' : ''} data-velune-photo-browse></label></div>` +
    '<p class="velune77-editor-media__note" data-velune-photo-note hidden><span aria-hidden="true">✓</span> ' +
    `${E(T.FORMER_IMAGE_NOTE)}</p>` +
    '<div class="velune77-editor-media__selection" data-velune-photo-selection></div></section>'
  );
}

export function selectionTiles(kind, ids) {
  if (!ids.length) {
    return `<div class="velune77-editor-media__empty"><span aria-hidden="true">♡</span> ${E(T.emptySelectionText(kind))}</div>`;
  }
  return ids
    .map(
      (id, i) =>
        `<figure class="velune77-media-tile" data-velune-photo-tile="${E(id)}">` +
        `<img class="velune75-thumb" alt="" decoding="async" data-photo-thumb="${E(id)}">` +
        `<figcaption>${E(T.tileCaption(kind, i))}</figcaption>` +
        `<button type="button" data-velune-photo-remove="${E(id)}" aria-label="Retirer cette photo">×</button></figure>`,
    )
    .join('');
}

export function giftImages(urls, title) {
  const name = title || 'cette envie';
  return urls.map((url, i) => `<img src="${E(url)}" alt="${E(`${i === 0 ? 'Image principale' : 'Deuxième image'} de ${name}`)}">`).join('');
}
