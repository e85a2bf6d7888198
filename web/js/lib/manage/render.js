// Markup of the manage list: groups in kind order, one article per row, or the empty block.
// Every text and id passes through the escape function.
import { profileName } from '../store/profiles.js';
import { studioEscape as esc } from '../store/text.js';
import { MANAGE_KINDS } from './kinds.js';
import { elements } from './texts.js';

function actionsMarkup(row) {
  if (row.builtinCalendar) {
    return `<button type="button" class="manage-item__action manage-item__action--danger" data-calendar-builtin-delete="${esc(row.item.builtinKey)}" aria-label="Supprimer" title="Supprimer">Supprimer</button>`;
  }
  const ref = esc(`${row.kind}:${row.item.id}`);
  return (
    `<button type="button" class="manage-item__action" data-content-edit="${ref}">Modifier</button>` +
    `<button type="button" class="manage-item__action manage-item__action--danger" data-content-delete="${ref}">Supprimer</button>`
  );
}

export function rowMarkup(row) {
  const origin = row.source === 'Origine';
  const by = row.item.updatedBy ? `<small class="manage-item__by">Dernière modification · ${esc(profileName(row.item.updatedBy))}</small>` : '';
  return (
    `<article class="manage-item ${origin ? 'is-origin' : 'is-personal'}">` +
    `<div class="manage-item__body">` +
    `<p class="manage-item__label">${esc(row.label)} <span class="manage-item__tag">${origin ? "D'origine" : 'Personnel'}</span></p>` +
    `<strong class="manage-item__title">${esc(row.title)}</strong>` +
    (row.meta ? `<span class="manage-item__meta">${esc(row.meta)}</span>` : '') +
    by +
    `</div>` +
    `<div class="module-item-actions">${actionsMarkup(row)}</div>` +
    `</article>`
  );
}

// `rows`: the rows left after filter and search, sorted; `filter`: "all" or a kind.
export function groupsMarkup(rows, filter) {
  const out = [];
  for (const meta of MANAGE_KINDS) {
    const mine = rows.filter((row) => row.kind === meta.kind);
    if (!mine.length) continue;
    const jump = filter === 'all' ? `<button type="button" class="manage-group__jump" data-manage-jump="${meta.kind}">Voir uniquement</button>` : '';
    out.push(
      `<section class="manage-group" data-manage-group="${meta.kind}">` +
        `<header class="manage-group__head"><span class="manage-group__icon" aria-hidden="true">${meta.icon}</span>` +
        `<h3>${esc(meta.group.toLocaleUpperCase('fr'))}</h3><span class="manage-group__count">${elements(mine.length)}</span>${jump}</header>` +
        `<div class="manage-group__items">${mine.map(rowMarkup).join('')}</div>` +
        `</section>`,
    );
  }
  return out.join('');
}

// `anyRows`: whether the record has rows at all, before filter and search.
export function emptyMarkup(anyRows, filter) {
  const title = anyRows ? 'Aucun résultat' : 'Rien à gérer pour le moment';
  const hint = anyRows ? 'Essaie « Tous les contenus », un autre filtre ou une autre recherche.' : 'Le contenu gérable apparaîtra ici.';
  const reset = filter === 'all' ? '' : '<button type="button" class="manage-button" data-manage-reset>Voir tous les contenus</button>';
  return `<div class="manage-empty"><span class="manage-empty__icon" aria-hidden="true">⌘</span><strong>${title}</strong><p>${hint}</p>${reset}</div>`;
}
