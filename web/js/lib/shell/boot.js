// The boot sequence of the main page script: load the content, bind the gate, then render every
// section, start the effects and lay out the site's parts one task at a time, so the gate paints and
// takes typing at once. A window that had already passed the gate is booted in one go, as its site
// shows at once.
import { STORAGE_REFUSED_MESSAGE, storageRefused } from '../core/page-storage.js';
import { markBootEnd } from './boot-end.js';
import { trackHeaderOffset } from './header-offset.js';
import { needs } from './needs.js';
import { applyWording } from './wording.js';

export const REFRESH_MS = 60000;
// A window that gets no frames (in the background) still boots.
export const FIRST_FRAME_WAIT_MS = 200;
const DEFERRED = 'data-deferred';
const LAID_OUT = 'data-laid-out';

// After the next frame: a frame, then a task after it.
function afterFrame(win, fn) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(() => win.setTimeout(once, 0));
  win.setTimeout(once, FIRST_FRAME_WAIT_MS);
}

const nextTask = (win, fn) => (win.scheduler && typeof win.scheduler.postTask === 'function' ? win.scheduler.postTask(fn) : win.setTimeout(fn, 0));

// Behind the gate the site's parts wait out of layout (`data-deferred` on the site, see the sheet).
// The parts of the site and of its main are let in a few at a time, one step each, laid out in the
// frame after it: what comes before main, each section with the divider before it, what follows
// main.
// The attributes stay, as taking them off would restyle the whole site once more.
function layoutSteps(doc) {
  const site = doc.getElementById('site');
  if (!site || !site.hasAttribute(DEFERRED)) return [];
  const groups = [];
  let group = [];
  const close = () => {
    if (group.length) groups.push(group);
    group = [];
  };
  for (const el of site.children) {
    if (el.tagName !== 'MAIN') {
      group.push(el);
      continue;
    }
    close();
    for (const part of el.children) {
      group.push(part);
      if (part.tagName === 'SECTION') close();
    }
    close();
  }
  close();
  return groups.map((parts) => [
    `layOut ${parts.map((p) => p.id || p.tagName.toLowerCase()).join(' ')}`,
    () => {
      parts.forEach((p) => p.setAttribute(LAID_OUT, ''));
      // Laid out now, in this step's own task: a window that gets no frame in time (busy, in the
      // background) would otherwise lay the whole site out at once, at the first measure after.
      parts[0].getBoundingClientRect();
    },
  ]);
}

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
//           motion, bind(), site } — the parts built by the page script's entry. The password's
// submission finishes what is left at once: the site is whole before the unlock goes on.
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
  needs('bootApp', site, ['restoreOpenSite', 'isOpenFlagSet']);

  studio.studioLoad();
  if (storageRefused(storage)) warnStorageRefused(doc, win, message);
  applyWording(data && data.wording, doc);

  const openAtBoot = site.isOpenFlagSet();
  const layout = openAtBoot ? [] : layoutSteps(doc);
  const framed = new Set(layout);
  const pending = [...renderSteps, ...shellSteps, ...layout];
  let ended = false;
  const end = () => {
    ended = true;
    trackHeaderOffset(doc, win);
    win.setInterval(() => timedSteps.forEach(runStep), REFRESH_MS);
  };
  // Runs every step left, in order; the boot ends after the last. What measured a part while it
  // had no size measures again, as after any resize.
  const finish = () => {
    while (pending.length) runStep(pending.shift());
    if (!ended) {
      if (framed.size) win.dispatchEvent(new win.Event('resize'));
      end();
      markBootEnd(doc, win);
    }
  };

  if (openAtBoot) {
    const deferred = doc.getElementById('site');
    if (deferred) deferred.removeAttribute(DEFERRED);
    pending.splice(0).forEach(runStep);
    deps.bind();
    end();
    site.restoreOpenSite();
    markBootEnd(doc, win);
    return;
  }

  deps.bind();
  const form = doc.getElementById('gate-form');
  if (form) form.addEventListener('submit', finish);
  const step = () => {
    if (ended) return;
    if (!pending.length) return finish();
    const next = pending.shift();
    runStep(next);
    if (framed.has(next)) afterFrame(win, step);
    else nextTask(win, step);
  };
  afterFrame(win, step);
}
