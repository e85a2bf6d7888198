// Profile displays and the profile chooser.
import { PROFILE_CHOSEN_KEY } from '../core/settings.js';
import { isProfileId, profileDef } from '../store/profiles.js';

export function createProfileUI(studio, doc = document, win = window) {
  const byId = (id) => doc.getElementById(id);

  function updateProfileUI() {
    const active = studio.activeProfileId();
    const { name, initial } = profileDef(active);
    for (const el of doc.querySelectorAll('[data-profile-id]')) {
      const on = el.getAttribute('data-profile-id') === active;
      el.classList.toggle('is-active', on);
      el.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    const set = (id, text) => {
      const el = byId(id);
      if (el) el.textContent = text;
    };
    set('manage-profile-badge', name.toUpperCase());
    set('manage-profile-status', `Profil actif : ${name} · les prochains changements seront signés ${name}.`);
    set('header-profile-name', name);
    set('header-profile-initial', initial);
  }

  const hasChosenProfile = () => isProfileId(studio.deviceChoice());

  function parts() {
    const chooser = byId('profile-chooser');
    const backdrop = byId('profile-chooser-backdrop');
    const close = byId('profile-chooser-close');
    return chooser && backdrop && close ? { chooser, backdrop, close } : null;
  }

  let opener = null;

  function openProfileChooser(forceChoice = false) {
    if (doc.body.classList.contains('locked')) return;
    const p = parts();
    if (!p) return;
    if (p.chooser.hidden) opener = doc.activeElement && doc.activeElement !== doc.body ? doc.activeElement : null;
    p.chooser.hidden = false;
    p.backdrop.hidden = false;
    p.chooser.setAttribute('aria-hidden', 'false');
    p.chooser.setAttribute('data-force-choice', forceChoice ? '1' : '0');
    p.close.hidden = Boolean(forceChoice);
    doc.body.classList.add('profile-chooser-open');
    win.requestAnimationFrame(() => {
      // A fresh device's onboarding lies over the chooser and keeps focus until it is done.
      if (doc.body.classList.contains('velune74-onboarding-open')) return;
      const first = p.chooser.querySelector('[data-start-profile]');
      if (first) first.focus({ preventScroll: true });
    });
  }

  function closeProfileChooser(markChoice = false) {
    const p = parts();
    if (!p) return;
    if (p.chooser.getAttribute('data-force-choice') === '1' && !markChoice) return;
    if (markChoice || !hasChosenProfile()) {
      try {
        win.localStorage.setItem(PROFILE_CHOSEN_KEY, studio.activeProfileId());
      } catch {
        // Without storage the chooser simply comes back next time.
      }
    }
    p.chooser.hidden = true;
    p.backdrop.hidden = true;
    p.chooser.setAttribute('aria-hidden', 'true');
    p.chooser.setAttribute('data-force-choice', '0');
    p.close.hidden = false;
    doc.body.classList.remove('profile-chooser-open');
    const back = opener;
    opener = null;
    if (back && back.isConnected && !doc.body.classList.contains('locked')) back.focus({ preventScroll: true });
  }

  // Escape closes a chooser the couple opened; a forced first choice waits for a profile.
  function onKeydown(event) {
    const p = parts();
    if (event.key !== 'Escape' || !p || p.chooser.hidden) return;
    if (p.chooser.getAttribute('data-force-choice') === '1') return;
    event.preventDefault();
    closeProfileChooser(false);
  }
  doc.addEventListener('keydown', onKeydown);

  return { updateProfileUI, openProfileChooser, closeProfileChooser, hasChosenProfile };
}
