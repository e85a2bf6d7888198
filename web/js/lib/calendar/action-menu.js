// The calendar's side of the page-wide action menu: the same markup the other sections use, so
// the page-wide dispatch opens it, edits and deletes user dates and hides built-in ones.
import { studioEscape } from '../store/text.js';

// options: { deleteOnly, builtinKey }.
export function actionMenuMarkup(kind, id, label = 'élément', options = {}) {
  const ref = studioEscape(`${kind}:${id}`);
  const entries = [];
  if (!options.deleteOnly && kind && id) {
    entries.push(`<button type="button" class="module-action-option" data-content-edit="${ref}"><span aria-hidden="true">✎</span> Modifier</button>`);
  }
  const target = options.builtinKey
    ? `data-calendar-builtin-delete="${studioEscape(options.builtinKey)}"`
    : `data-content-delete="${ref}"`;
  entries.push(
    `<button type="button" class="module-action-option module-action-option--danger" ${target}><span aria-hidden="true">×</span> Supprimer</button>`,
  );
  return (
    `<div class="module-action-menu"><button type="button" class="module-action-trigger" data-module-actions-toggle aria-expanded="false" ` +
    `aria-label="Actions pour ${studioEscape(label)}" title="Actions">•••</button>` +
    `<template class="module-action-template">${entries.join('')}</template></div>`
  );
}
