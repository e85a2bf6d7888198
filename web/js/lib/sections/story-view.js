// The story carousel: its date path and the story shown.
import { setStoryIndex, storyIndex } from '../shell/story-index.js';
import { studioEscape, studioSafeImage } from '../store/text.js';
import { moduleActionMenu } from './action-menu.js';

const DEFAULT_PAINTING = 'assets/images/painting-story.webp';
const SWITCH_MS = 190;

const addButton = (classes, inner) => `<button type="button" class="${classes}" data-content-add="story">${inner}</button>`;

// `ctx`: { doc, win, list(kind), photos } (photos: the photo layer).
export function createStoryView(ctx) {
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  const stories = () => ctx.list('story');
  let switchTimer = null;

  function markActive(index) {
    let active = null;
    for (const button of doc.querySelectorAll('#memory-dates [data-memory]')) {
      const on = Number(button.getAttribute('data-memory')) === index;
      button.classList.toggle('is-active', on);
      if (on) active = button;
    }
    const path = byId('memory-dates');
    if (active && path) {
      centre(path, active);
      watchStrip(path);
    }
  }

  // The date strip scrolls sideways: bring the shown date into its middle.
  function centre(path, active) {
    if (path.scrollWidth <= path.clientWidth) return;
    const a = active.getBoundingClientRect();
    const left = path.scrollLeft + a.left - path.getBoundingClientRect().left - (path.clientWidth - a.width) / 2;
    path.scrollTo({ left, behavior: 'instant' });
  }

  // Drawn while the site waits behind the gate, the strip has no width yet: centre it once it has.
  let watched = null;
  function watchStrip(path) {
    if (watched === path || typeof win.ResizeObserver !== 'function') return;
    watched = path;
    let width = path.clientWidth;
    new win.ResizeObserver(() => {
      const was = width;
      width = path.clientWidth;
      const active = path.querySelector('.is-active');
      if (was === 0 && width > 0 && active) centre(path, active);
    }).observe(path);
  }

  function show(story) {
    const main = byId('memory-main');
    const section = byId('histoire');
    const image = byId('memory-image');
    const picture = studioSafeImage(story.image) || DEFAULT_PAINTING;
    const backdrop = studioSafeImage(story.backdrop) || picture;
    const theme = story.theme || 'letters';
    if (image) image.src = picture;
    byId('memory-date').textContent = story.date || 'Notre histoire';
    byId('memory-eyebrow').textContent = story.eyebrow || 'NOTRE HISTOIRE';
    byId('memory-title').textContent = story.title || 'Un souvenir';
    byId('memory-text').textContent = story.text || '';
    const url = `url("${backdrop.replace(/"/g, '%22')}")`;
    if (main) main.setAttribute('data-story-theme', theme);
    if (section) {
      section.setAttribute('data-story-theme', theme);
      section.style.setProperty('--story-background', url);
    }
    const scene = byId('memory-scene');
    if (scene) scene.style.background = `linear-gradient(180deg, rgba(250,244,239,.60), rgba(250,244,239,.88)), ${url} center / cover no-repeat`;
    const actions = byId('memory-actions');
    if (actions) {
      actions.className = 'memory-main__actions module-item-actions';
      actions.innerHTML = moduleActionMenu('story', story.id, 'ce souvenir');
    }
    if (image) image.classList.remove('is-changing');
    if (main) {
      main.classList.remove('memory-switching', 'memory-enter');
      void main.offsetWidth; // restart the entrance animation
      main.classList.add('memory-enter');
    }
    ctx.photos.decorateStory(story);
  }

  function updateMemory(animate = true) {
    const list = stories();
    const index = storyIndex();
    const story = list[index];
    if (!story) return;
    markActive(index);
    if (switchTimer !== null) win.clearTimeout(switchTimer);
    switchTimer = null;
    if (!animate) {
      show(story);
      return;
    }
    const main = byId('memory-main');
    const image = byId('memory-image');
    if (main) main.classList.add('memory-switching');
    if (image) image.classList.add('is-changing');
    switchTimer = win.setTimeout(() => {
      switchTimer = null;
      show(story);
    }, SWITCH_MS);
  }

  function renderStory() {
    const list = stories();
    const path = byId('memory-dates');
    if (!path) return;
    if (!list.length) {
      setStoryIndex(0);
      path.innerHTML = addButton(
        'memory-date-btn memory-date-btn--add',
        '<span aria-hidden="true">＋</span><strong>Ajouter notre premier souvenir</strong>',
      );
      byId('memory-date').textContent = 'Notre histoire';
      byId('memory-eyebrow').textContent = 'À ÉCRIRE';
      byId('memory-title').textContent = 'Cette page attend un nouveau souvenir.';
      byId('memory-text').textContent = 'Ajoutez une date, un moment, une image ou simplement une ambiance.';
      const image = byId('memory-image');
      if (image) image.src = DEFAULT_PAINTING;
      const actions = byId('memory-actions');
      if (actions) actions.innerHTML = addButton('memory-add-first', 'Ajouter un souvenir');
      return;
    }
    setStoryIndex(Math.min(Math.max(0, storyIndex()), list.length - 1));
    path.innerHTML =
      list
        .map(
          (story, i) =>
            `<button type="button" class="memory-date-btn${i === storyIndex() ? ' is-active' : ''}" data-memory="${i}">` +
            `<span>${studioEscape(story.date || 'Souvenir')}</span><strong>${studioEscape(story.eyebrow || 'NOTRE HISTOIRE')}</strong></button>`,
        )
        .join('') + addButton('memory-date-btn memory-date-btn--add', '<span aria-hidden="true">＋</span><strong>Ajouter</strong>');
    updateMemory(false);
  }

  function bindDatePath() {
    const path = byId('memory-dates');
    if (!path) return;
    path.addEventListener('click', (event) => {
      const button = event.target instanceof Element ? event.target.closest('[data-memory]') : null;
      if (!button) return;
      setStoryIndex(Number(button.getAttribute('data-memory')));
      updateMemory(true);
    });
  }

  return { renderStory, updateMemory, storyEntries: stories, bindDatePath };
}
