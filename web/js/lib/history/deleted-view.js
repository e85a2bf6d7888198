// "Supprimés récemment" in the manage panel's restore tab: the items deleted in the last 30 days
// on this device's record, each with "Restaurer".
import { studioEscape as esc } from '../store/text.js';
import { indexRecord } from './rules.js';
import { deletionText, historyKindMeta, itemTitle } from './texts.js';
import { reviveIntoRecord } from './revive.js';

export const REVIVED = 'Élément restauré.';

function rowMarkup(entry, now) {
  const meta = historyKindMeta(entry.kind);
  return (
    `<article class="manage-item is-personal velune80-deleted__item">` +
    `<div class="manage-item__body">` +
    `<p class="manage-item__label"><span aria-hidden="true">${esc(meta ? meta.icon : '')}</span> ${esc(meta ? meta.label : '')}</p>` +
    `<strong class="manage-item__title">${esc(itemTitle(entry.kind, entry.item))}</strong>` +
    `<span class="manage-item__meta">${esc(deletionText(entry, now))}</span>` +
    `</div>` +
    `<div class="module-item-actions"><button type="button" class="manage-item__action velune80-revive" data-history-revive="${esc(entry.key)}">Restaurer</button></div>` +
    `</article>`
  );
}

// `deps`: { doc, history, studio, message(text, tone), refreshViews(), now() (ms) }.
export function createDeletedView(deps) {
  const { doc, history, studio } = deps;
  let shown = [];
  let turn = 0;

  async function render() {
    const list = doc.getElementById('velune80-deleted-list');
    if (!list || !studio.userContent) return;
    const mine = ++turn;
    const entries = await history.recent(new Set(indexRecord(studio.userContent).keys()));
    // A later drawing started meanwhile knows better.
    if (mine !== turn) return;
    shown = entries;
    const now = deps.now();
    list.innerHTML = entries.length
      ? entries.map((entry) => rowMarkup(entry, now)).join('')
      : `<p class="velune80-deleted__empty">Rien n'a été supprimé ces 30 derniers jours.</p>`;
    const count = doc.getElementById('velune80-deleted-count');
    if (count) count.textContent = String(entries.length);
  }

  function revive(key) {
    const entry = shown.find((e) => e.key === key);
    if (!entry) return;
    try {
      reviveIntoRecord(studio, entry.kind, entry.item, deps.now());
    } catch (error) {
      deps.message(error.message, 'error');
      return;
    }
    if (!studio.studioPersist(REVIVED)) return;
    deps.refreshViews();
  }

  function bind() {
    const list = doc.getElementById('velune80-deleted-list');
    if (!list) return;
    list.addEventListener('click', (event) => {
      const button = event.target.closest('[data-history-revive]');
      if (button) revive(button.getAttribute('data-history-revive'));
    });
  }

  return { render, bind };
}
