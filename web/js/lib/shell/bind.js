// Installs the gate, lock, profile, story, home link and scroll handlers, once, at boot.
import { bindGate } from './gate.js';
import { scrollBehaviour } from '../motion/frame.js';
import { replaceFragment } from './nav.js';
import { SCROLLED_AFTER_PX, progressScale } from './nav-rules.js';
import { needs } from './needs.js';
import { setStoryIndex, stepIndex, storyIndex } from './story-index.js';

// `deps`: { doc, win, access, studio, message(text, tone), profiles, site, story, closeLayers() };
// `access` the gate's settings, `story` the story view (storyEntries, updateMemory), `closeLayers`
// closes the manage panel, the editor, the picker and the action menus.
export function bind(deps) {
  needs('bind', deps, ['message', 'closeLayers']);
  needs('bind.story', deps.story, ['storyEntries', 'updateMemory']);
  const { doc, win, studio, profiles, site, story } = deps;
  const on = (id, type, handler) => {
    const el = doc.getElementById(id);
    if (el) el.addEventListener(type, handler);
  };

  bindGate({ access: deps.access, openSite: site.openSite }, doc, win);
  on('lock-site', 'click', site.headerLock);
  on('footer-lock', 'click', site.footerLock);

  on('header-profile-chip', 'click', () => profiles.openProfileChooser(false));
  on('profile-chooser-close', 'click', () => profiles.closeProfileChooser(false));
  on('profile-chooser-backdrop', 'click', () => profiles.closeProfileChooser(false));
  for (const button of doc.querySelectorAll('[data-start-profile]')) {
    button.addEventListener('click', () => {
      const id = button.getAttribute('data-start-profile');
      const stored = studio.setActiveProfile(id);
      profiles.closeProfileChooser(true);
      if (stored) deps.message(`Profil actif : ${studio.profileName(id)}.`, 'ok');
    });
  }

  const stepStory = (step) => {
    const entries = story.storyEntries();
    const next = stepIndex(storyIndex(), step, Array.isArray(entries) ? entries.length : 0);
    if (next === null) return;
    setStoryIndex(next);
    story.updateMemory();
  };
  on('memory-prev', 'click', () => stepStory(-1));
  on('memory-next', 'click', () => stepStory(1));

  on('app-home-logo', 'click', (event) => {
    event.preventDefault();
    if (doc.body.classList.contains('locked')) return;
    deps.closeLayers();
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
