// Opening and locking the site, and the restore of a window that had already passed the gate.
import { needs } from './needs.js';

export const OPEN_FLAG_KEY = 'velune-v5-open';
export const LOCK_GUARD_MS = 900;
const FORCED_CHOOSER_AFTER_OPEN_MS = 60;
const FORCED_CHOOSER_AFTER_RESTORE_MS = 80;

// `deps`: { doc, win, profiles, closeLayers(), closeBook30() }; `profiles` from createProfileUI,
// `closeLayers` closes the manage panel, the editor, the picker and the action menus.
export function createSite(deps) {
  needs('createSite', deps, ['closeLayers', 'closeBook30']);
  const { doc, win, profiles, closeLayers } = deps;
  let lastUnlockAt = 0;
  // Where the couple was when they locked, to bring them back there after the next unlock.
  let scrollAtLock = null;
  const byId = (id) => doc.getElementById(id);

  function setFlag(on) {
    try {
      if (on) win.sessionStorage.setItem(OPEN_FLAG_KEY, '1');
      else win.sessionStorage.removeItem(OPEN_FLAG_KEY);
    } catch {
      // Without session storage a reload simply shows the gate again.
    }
  }

  function flagSet() {
    try {
      return win.sessionStorage.getItem(OPEN_FLAG_KEY) === '1';
    } catch {
      return false;
    }
  }

  function hideManagePanel() {
    const manage = byId('gerer');
    if (!manage) return;
    manage.classList.remove('is-open');
    manage.setAttribute('aria-hidden', 'true');
  }

  function showSite() {
    doc.body.classList.remove('locked', 'manage-open');
    const gate = byId('gate');
    if (gate) gate.hidden = true;
    const site = byId('site');
    if (site) site.setAttribute('aria-hidden', 'false');
  }

  function forceChooserLater(delay) {
    if (!profiles.hasChosenProfile()) win.setTimeout(() => profiles.openProfileChooser(true), delay);
  }

  function openSite() {
    closeLayers();
    setFlag(true);
    lastUnlockAt = win.performance.now();
    showSite();
    if (scrollAtLock !== null) {
      win.scrollTo({ top: scrollAtLock, left: 0, behavior: 'instant' });
      scrollAtLock = null;
    }
    profiles.updateProfileUI();
    forceChooserLater(FORCED_CHOOSER_AFTER_OPEN_MS);
  }

  function closeSite() {
    closeLayers();
    profiles.closeProfileChooser(false);
    const reader = byId('book30-reader');
    if (reader && reader.classList.contains('is-open')) deps.closeBook30();
    setFlag(false);
    doc.body.classList.remove('manage-open');
    doc.body.classList.add('locked');
    hideManagePanel();
    const gate = byId('gate');
    if (gate) gate.hidden = false;
    const site = byId('site');
    if (site) site.setAttribute('aria-hidden', 'true');
    const password = byId('password');
    if (password) password.value = '';
    scrollAtLock = win.scrollY;
    // At once: the root scrolls smoothly by default, and the site is already hidden.
    win.scrollTo({ top: 0, left: 0, behavior: 'instant' });
    if (password) password.focus({ preventScroll: true });
  }

  // A reload of an open window skips the gate; the vault stays closed until the next unlock.
  function restoreOpenSite() {
    if (!flagSet()) return false;
    showSite();
    hideManagePanel();
    profiles.updateProfileUI();
    forceChooserLater(FORCED_CHOOSER_AFTER_RESTORE_MS);
    return true;
  }

  function headerLock(event) {
    event.preventDefault();
    event.stopPropagation();
    if (win.performance.now() - lastUnlockAt < LOCK_GUARD_MS) return;
    closeSite();
  }

  function footerLock() {
    if (doc.body.classList.contains('locked')) return;
    closeSite();
  }

  return { openSite, closeSite, restoreOpenSite, headerLock, footerLock, isOpenFlagSet: flagSet };
}
