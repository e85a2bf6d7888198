// The boot sequence of the main page script: load the content, render every section, start the
// shell and its effects, then restore a window that had already passed the gate.
import { STORAGE_REFUSED_MESSAGE, storageRefused } from '../core/page-storage.js';
import { trackHeaderOffset } from './header-offset.js';
import { needs } from './needs.js';
import { applyWording } from './wording.js';

export const REFRESH_MS = 60000;

// Said before the password is typed and again once open: the site works, but only in memory.
function warnStorageRefused(doc, win, message) {
  const gateStatus = doc.getElementById('gate-error');
  if (gateStatus) gateStatus.textContent = STORAGE_REFUSED_MESSAGE;
  win.addEventListener('velune:vault-ready', () => message(STORAGE_REFUSED_MESSAGE, 'error'));
}

// One failing section must not keep the gate from working.
function runStep([name, fn]) {
  try {
    fn();
  } catch (error) {
    console.error(`Démarrage : ${name}`, error);
  }
}

// Every step must exist before the first one runs: a half-started page is worse than none.
function checked(steps) {
  needs(
    'bootApp',
    Object.fromEntries(steps),
    steps.map(([name]) => name),
  );
  return steps;
}

// `deps`: { doc, win, data, storage, studio, message(text, tone), sections, calendar, studioInit,
//           motion, bind(), site } — the parts built by the page script's entry.
export function bootApp(deps) {
  const { doc, win, data, storage, studio, message, sections, calendar, studioInit, motion, site } = deps;
  // Section renderers first, then the effects that pick their targets from what was drawn.
  const renderSteps = checked([
    ['renderCounters', sections.renderCounters],
    ['renderStory', sections.renderStory],
    ['renderConstellation', sections.renderConstellation],
    ['renderBook30', sections.renderBook30],
    ['renderIdeas', sections.renderIdeas],
    ['initLittleThings', sections.initLittleThings],
    ['renderBooks', sections.renderBooks],
    ['renderGifts', sections.renderGifts],
    ['renderLingerieTabs', sections.renderLingerieTabs],
    ['renderLingerieDisplay', sections.renderLingerieDisplay],
    ['cal28Init', calendar.cal28Init],
    ['initStudio', studioInit.initStudio],
  ]);
  const shellSteps = checked([
    ['initNav29', motion.initNav29],
    ['initApp53Decor', motion.initApp53Decor],
    ['initApp60LittleScene', motion.initApp60LittleScene],
    ['initV13Effects', motion.initV13Effects],
    ['initV15Motion', motion.initV15Motion],
  ]);
  const timedSteps = checked([
    ['renderReunionQuick', sections.renderReunionQuick],
    ['renderBigEventCountdown', sections.renderBigEventCountdown],
  ]);
  needs('bootApp', deps, ['message', 'bind']);
  needs('bootApp', site, ['restoreOpenSite']);

  studio.studioLoad();
  if (storageRefused(storage)) warnStorageRefused(doc, win, message);
  applyWording(data && data.wording, doc);

  renderSteps.forEach(runStep);
  shellSteps.forEach(runStep);
  deps.bind();
  trackHeaderOffset(doc, win);

  win.setInterval(() => timedSteps.forEach(runStep), REFRESH_MS);

  site.restoreOpenSite();
  // Read by the boot benchmark; costs nothing otherwise.
  if (win.performance && typeof win.performance.mark === 'function') win.performance.mark('velune:boot-end');
}
