// Installs the gate, lock, profile, story, home link and scroll handlers, once, at boot.
import { bindGate } from './gate.js';
import { call } from './hooks.js';
import { scrollBehaviour } from '../motion/frame.js';
import { replaceFragment } from './nav.js';
import { SCROLLED_AFTER_PX, progressScale } from './nav-rules.js';
import { setStoryIndex, stepIndex, storyIndex } from './story-index.js';

// `app`: { data, studio, message, profiles, site }.
export function bind(app, doc = document, win = window) {
  const on = (id, type, handler) => {
    const el = doc.getElementById(id);
    if (el) el.addEventListener(type, handler);
  };

  bindGate({ access: app.data.access, openSite: app.site.openSite }, doc, win);
  on('lock-site', 'click', app.site.headerLock);
  on('footer-lock', 'click', app.site.footerLock);

  on('header-profile-chip', 'click', () => app.profiles.openProfileChooser(false));
  on('profile-chooser-close', 'click', () => app.profiles.closeProfileChooser(false));
  on('profile-chooser-backdrop', 'click', () => app.profiles.closeProfileChooser(false));
  for (const button of doc.querySelectorAll('[data-start-profile]')) {
    button.addEventListener('click', () => {
      const id = button.getAttribute('data-start-profile');
      const stored = app.studio.setActiveProfile(id);
      app.profiles.closeProfileChooser(true);
      if (stored) app.message(`Profil actif : ${app.studio.profileName(id)}.`, 'ok');
    });
  }

  const stepStory = (step) => {
    const entries = call('storyEntries');
    const next = stepIndex(storyIndex(), step, Array.isArray(entries) ? entries.length : 0);
    if (next === null) return;
    setStoryIndex(next);
    call('updateMemory');
  };
  on('memory-prev', 'click', () => stepStory(-1));
  on('memory-next', 'click', () => stepStory(1));

  on('app-home-logo', 'click', (event) => {
    event.preventDefault();
    if (doc.body.classList.contains('locked')) return;
    call('closeManageView');
    call('contentEditorClose');
    call('romanticPickerClose');
    call('closeModuleActionMenus');
    replaceFragment(win, '#velune');
    const hero = doc.getElementById('velune');
    if (hero) hero.scrollIntoView({ block: 'start', behavior: scrollBehaviour(win) });
  });

  const progress = doc.getElementById('reading-progress');
  const header = doc.getElementById('nav-dock');
  if (progress) progress.style.transformOrigin = '0 50%';
  win.addEventListener(
    'scroll',
    () => {
      const y = win.scrollY;
      if (progress) progress.style.transform = `scaleX(${progressScale(y, doc.documentElement.scrollHeight, win.innerHeight)})`;
      if (header) header.classList.toggle('is-scrolled', y > SCROLLED_AFTER_PX);
    },
    { passive: true },
  );
}
