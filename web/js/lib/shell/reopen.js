// A window restored open skips the gate, so its secret store stays shut and sharing waits. This
// card says so and takes the password in place: once the store opens, the sync resumes on its own.
// It sits over the site, and inside the manage panel's Velune tab while that panel is open.
import { unlockWith } from './gate.js';

export const REOPEN_TITLE = 'Partage en pause';
export const REOPEN_TEXT = 'Le partage attend le mot de passe. Tes changements restent sur cet appareil en attendant.';
export const REOPENED = 'Partage repris.';
const DONE_SHOWN_MS = 2400;

// `deps`: { doc, win, access (the hashed setting of the built-in content), core() → VELUNE_CORE or null }.
export function createReopen({ doc, win, access, core }) {
  let card = null;
  let observer = null;
  let hideTimer = 0;

  // Sharing waits only where this device has an identity whose secrets sit in the shut store.
  function waiting() {
    const c = core();
    return Boolean(c && !c.isUnlocked() && c.account());
  }

  function build() {
    const node = doc.createElement('section');
    node.id = 'app50-reopen';
    node.className = 'app50-reopen';
    node.setAttribute('aria-labelledby', 'app50-reopen-title');
    node.innerHTML =
      '<span class="app50-reopen__mark" aria-hidden="true">⌁</span>' +
      '<div class="app50-reopen__body">' +
      `<h2 id="app50-reopen-title">${REOPEN_TITLE}</h2>` +
      `<p>${REOPEN_TEXT}</p>` +
      '<form id="app50-reopen-form" class="app50-reopen__form">' +
      '<label for="app50-reopen-password">Mot de passe du Velune</label>' +
      '<div class="app50-reopen__row">' +
      '<input id="app50-reopen-password" type="password" autocomplete="current-password" required placeholder="Notre mot secret">' +
      '<button type="submit">Reprendre le partage</button>' +
      '</div>' +
      '<small id="app50-reopen-status" role="status" aria-live="polite"></small>' +
      '</form>' +
      '</div>' +
      '<button type="button" class="app50-reopen__later" aria-label="Plus tard : le garder dans Gérer › Velune">Plus tard</button>';
    node.querySelector('form').addEventListener('submit', submit);
    // Over the site it may stand in the way: put aside, it waits in the Velune tab only.
    node.querySelector('.app50-reopen__later').addEventListener('click', () => {
      node.classList.add('is-later');
      doc.getElementById('sync-mark')?.focus({ preventScroll: true });
    });
    return node;
  }

  const say = (text) => {
    const status = card && card.querySelector('#app50-reopen-status');
    if (status) status.textContent = text;
  };

  // Over the site, or in the Velune tab while the manage panel covers the site.
  function place() {
    if (!card) return;
    const managed = doc.body.classList.contains('manage-open');
    const tab = doc.querySelector('[data-manage71-panel="velune"] .velune74-cards');
    const host = managed && tab ? tab : doc.getElementById('site');
    if (!host || card.parentNode === host) return;
    const hadFocus = card.contains(doc.activeElement);
    if (host === tab) host.prepend(card);
    else host.append(card);
    card.classList.toggle('is-in-panel', host === tab);
    if (hadFocus) card.querySelector('input')?.focus({ preventScroll: true });
  }

  function offer() {
    if (!waiting() || card) return;
    card = build();
    place();
    observer = new win.MutationObserver(place);
    observer.observe(doc.body, { attributes: true, attributeFilter: ['class'] });
    // However the store opened (here, or by locking and unlocking), the card has done its work.
    win.addEventListener('velune:vault-ready', settled, { once: true });
  }

  function remove() {
    if (observer) observer.disconnect();
    observer = null;
    win.clearTimeout(hideTimer);
    if (card) card.remove();
    card = null;
  }

  function settled() {
    if (!card) return;
    const form = card.querySelector('form');
    if (form) form.hidden = true;
    const text = card.querySelector('p');
    if (text) text.textContent = REOPENED;
    card.classList.add('is-done');
    hideTimer = win.setTimeout(() => {
      const hadFocus = card.contains(doc.activeElement);
      // Focus leaves with the card for the control that shows sharing at work again.
      const next = doc.getElementById(card.classList.contains('is-in-panel') ? 'velune74-sync-now' : 'sync-mark');
      remove();
      if (hadFocus && next && next.getClientRects().length > 0) next.focus({ preventScroll: true });
    }, DONE_SHOWN_MS);
  }

  async function submit(event) {
    event.preventDefault();
    const field = card && card.querySelector('input');
    if (!field) return;
    const outcome = await unlockWith(field.value, { access, say, win });
    if (outcome === 'wrong') field.select();
    if (outcome === 'open') field.value = '';
  }

  return { offer, remove, isShown: () => Boolean(card) };
}
