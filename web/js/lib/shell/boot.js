// The boot sequence of the main page script: load the content, render every section, start the
// shell and its effects, then restore a window that had already passed the gate.
import { STORAGE_REFUSED_MESSAGE, pageStorage, storageRefused } from '../core/page-storage.js';
import { createStudio } from '../store/studio.js';
import { app } from './app-context.js';
import { bind } from './bind.js';
import { call, provide } from './hooks.js';
import { createProfileUI } from './profile-ui.js';
import { createSite } from './site.js';
import { trackHeaderOffset } from './header-offset.js';
import { createStatus } from './status.js';
import { applyWording } from './wording.js';

export const REFRESH_MS = 60000;

// Section renderers first, then the effects that pick their targets from what was drawn.
export const RENDER_STEPS = [
  'renderCounters',
  'renderStory',
  'renderConstellation',
  'renderBook30',
  'renderIdeas',
  'initLittleThings',
  'renderBooks',
  'renderGifts',
  'renderLingerieTabs',
  'renderLingerieDisplay',
  'cal28Init',
  'initStudio',
];
export const SHELL_STEPS = ['initNav29', 'initApp53Decor', 'initApp60LittleScene', 'initV13Effects', 'initV15Motion'];

// Said before the password is typed and again once open: the site works, but only in memory.
function warnStorageRefused(doc, win, message) {
  const gateStatus = doc.getElementById('gate-error');
  if (gateStatus) gateStatus.textContent = STORAGE_REFUSED_MESSAGE;
  win.addEventListener('velune:vault-ready', () => message(STORAGE_REFUSED_MESSAGE, 'error'));
}

// One failing section must not keep the gate from working.
function runStep(name) {
  try {
    call(name);
  } catch (error) {
    console.error(`Démarrage : ${name}`, error);
  }
}

export function bootApp(win = window, doc = document) {
  const data = win.VELUNE_DATA;
  const message = createStatus(doc, win);
  let profiles = null;
  const storage = pageStorage(win);
  const studio = createStudio({
    data,
    storage,
    dispatch: (name, detail) => win.dispatchEvent(new CustomEvent(name, { detail })),
    message,
    syncApplying: () => win.VELUNE_SYNC_APPLYING === true,
    onProfileChange: () => profiles.updateProfileUI(),
  });
  profiles = createProfileUI(studio, doc, win);
  const site = createSite(profiles, doc, win);
  Object.assign(app, { data, studio, message, profiles, site });
  provide('studioMessage', message);
  provide('updateProfileUI', profiles.updateProfileUI);
  provide('openSite', site.openSite);
  provide('closeSite', site.closeSite);

  studio.studioLoad();
  if (storageRefused(storage)) warnStorageRefused(doc, win, message);
  applyWording(data && data.wording, doc);

  RENDER_STEPS.forEach(runStep);
  SHELL_STEPS.forEach(runStep);
  bind(app, doc, win);
  trackHeaderOffset(doc, win);

  win.setInterval(() => {
    runStep('renderReunionQuick');
    runStep('renderBigEventCountdown');
  }, REFRESH_MS);

  site.restoreOpenSite();
  // Read by the boot benchmark; costs nothing otherwise.
  if (win.performance && typeof win.performance.mark === 'function') win.performance.mark('velune:boot-end');
  return app;
}
