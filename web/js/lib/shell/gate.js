// The password gate: submission with its wait for the vault, the reveal button and the hint.
import { accessPasswordMatches } from '../data/access.js';
import { waitForVault } from './unlock-wait.js';

export const WRONG_PASSWORD = "Ce n'est pas le bon mot de passe.";
export const OPENING = 'Ouverture sécurisée du Velune…';
// Said when the browser cannot hash at all (no Web Crypto outside a secure context), which is not
// a wrong password.
export const CANNOT_CHECK = 'Impossible de vérifier le mot de passe dans cette fenêtre. Ouvre le Velune depuis son application.';

// Checks `typed` against the access password (`access`, the hashed setting of the built-in
// content), then opens the vault with it, telling each step through `say`. Answers 'open', 'wrong'
// or 'failed'.
export async function unlockWith(typed, { access, say, win }) {
  let matches;
  try {
    matches = await accessPasswordMatches(typed, access);
  } catch (error) {
    console.warn('Vérification du mot de passe impossible', error);
    say(CANNOT_CHECK);
    return 'failed';
  }
  if (!matches) {
    say(WRONG_PASSWORD);
    return 'wrong';
  }
  say(OPENING);
  try {
    await waitForVault(win, typed, win);
    say('');
    return 'open';
  } catch (error) {
    say(error.message);
    return 'failed';
  }
}

// `access` is the hashed setting of the built-in content; `openSite` comes from createSite.
export function bindGate({ access, openSite }, doc = document, win = window) {
  const form = doc.getElementById('gate-form');
  const field = doc.getElementById('password');
  const status = doc.getElementById('gate-error');
  const say = (text) => {
    if (status) status.textContent = text;
  };

  // The couple types at once; a window restored open keeps its gate hidden and needs no focus.
  if (field && doc.body.classList.contains('locked') && !field.closest('[hidden]')) field.focus({ preventScroll: true });

  if (form && field) {
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      // Exactly as typed: no trimming, no case folding.
      if ((await unlockWith(field.value, { access, say, win })) === 'open') openSite();
    });
  }

  const reveal = doc.getElementById('password-reveal');
  if (reveal && field) {
    reveal.addEventListener('click', () => {
      const shown = field.type === 'text';
      field.type = shown ? 'password' : 'text';
      reveal.setAttribute('aria-pressed', shown ? 'false' : 'true');
      reveal.setAttribute('aria-label', shown ? 'Afficher le mot de passe' : 'Masquer le mot de passe');
      reveal.textContent = shown ? '◌' : '●';
      field.focus();
    });
  }

  const hintButton = doc.getElementById('hint-btn');
  const hint = doc.getElementById('hint');
  if (hintButton && hint && !(access && access.hint)) hintButton.hidden = true;
  else if (hintButton && hint) {
    hintButton.addEventListener('click', () => {
      hint.textContent = (access && access.hint) || '';
      hint.hidden = !hint.hidden;
    });
  }
}
