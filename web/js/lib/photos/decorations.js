// Decorations: the chosen photos take the place of a story's image, a book's cover and a wish's
// images. Any failure leaves the former image where it was.
import { CONTENT_KEY } from '../store/record.js';
import { giftImages } from './templates.js';

export const REFRESH_DELAY_MS = 40;
const STORY_VEIL = 'linear-gradient(180deg, rgba(250,244,239,.52), rgba(250,244,239,.86))';
const cssUrl = (url) => `url("${String(url).replace(/["\\\n]/g, (c) => encodeURIComponent(c))}")`;

// `deps`: { doc, win, storage, store (objectUrl), bridge(), log }.
export function createDecorations(deps) {
  const { doc, win, log } = deps;

  // Display variants of the item's photos that still have a record, in order, at most `max`.
  async function photoUrls(item, max) {
    const bridge = deps.bridge();
    const ids = item && Array.isArray(item.photoIds) ? item.photoIds : [];
    const urls = [];
    for (const id of ids) {
      if (urls.length >= max) break;
      if (!bridge || !bridge.getPhoto(id)) continue;
      const url = await deps.store.objectUrl(id, 'display');
      if (url) urls.push(url);
    }
    return urls;
  }

  const quietly =
    (name, work) =>
    async (...args) => {
      try {
        await work(...args);
      } catch (error) {
        log.warn(`Décoration photo : ${name}`, error);
      }
    };

  const decorateStory = quietly('souvenir', async (story) => {
    const [url] = await photoUrls(story, 1);
    if (!url || shownStoryId() !== story.id) return;
    const image = doc.getElementById('memory-image');
    if (image) {
      image.src = url;
      image.hidden = false;
      image.style.removeProperty('display');
    }
    const scene = doc.getElementById('memory-scene');
    if (scene) scene.style.background = `${STORY_VEIL}, ${cssUrl(url)} center / cover no-repeat`;
  });

  const byVeluneId = (selector, id) => [...doc.querySelectorAll(selector)].find((el) => el.getAttribute('data-velune-id') === String(id)) || null;

  const decorateBook = quietly('livre', async (book) => {
    const [url] = await photoUrls(book, 1);
    if (!url) return;
    const card = byVeluneId('.real-book[data-velune-id]', book.id);
    const cover = card && card.querySelector('.real-book__cover');
    if (!cover) return;
    let img = cover.querySelector('img.velune77-book-photo');
    if (!img) {
      img = doc.createElement('img');
      img.className = 'velune77-book-photo';
      img.alt = `Couverture de ${book.title || 'ce livre'}`;
      cover.appendChild(img);
    }
    img.src = url;
    cover.classList.add('has-photo');
    cover.style.setProperty('--book-cover', cssUrl(url));
  });

  const decorateGift = quietly('envie', async (gift) => {
    const display = doc.getElementById('intimate-display');
    if (!display || display.getAttribute('data-velune-id') !== String(gift.id)) return;
    const urls = await photoUrls(gift, 2);
    if (!urls.length || display.getAttribute('data-velune-id') !== String(gift.id)) return;
    const area = display.querySelector('.intimate-photo');
    if (!area) return;
    area.classList.toggle('has-two', urls.length === 2);
    area.innerHTML = giftImages(urls, gift.title);
  });

  // The story on screen, read from its own action menu.
  function shownStoryId() {
    const template = doc.querySelector('#memory-actions template');
    const edit = template && template.content.querySelector('[data-content-edit]');
    const ref = edit ? edit.getAttribute('data-content-edit') : '';
    return ref.startsWith('story:') ? ref.slice('story:'.length) : '';
  }

  function storedBooks() {
    try {
      const record = JSON.parse(deps.storage.getItem(CONTENT_KEY));
      return record && Array.isArray(record.bookSets) ? record.bookSets : [];
    } catch {
      return [];
    }
  }

  function refreshNow() {
    for (const strip of doc.querySelectorAll('.velune75-content-photos, .velune75-reader-photos')) strip.remove();
    const bridge = deps.bridge();
    if (!bridge) return;
    const storyId = shownStoryId();
    const story = storyId ? bridge.findContent('story', storyId) : null;
    if (story) decorateStory(story);
    for (const book of storedBooks()) if (book && Array.isArray(book.photoIds) && book.photoIds.length) decorateBook(book);
    const display = doc.getElementById('intimate-display');
    const giftId = display ? display.getAttribute('data-velune-id') : '';
    const gift = giftId ? bridge.findContent('gift', giftId) : null;
    if (gift) decorateGift(gift);
  }

  let timer = null;
  function refreshDecorations() {
    win.clearTimeout(timer);
    timer = win.setTimeout(() => {
      timer = null;
      try {
        refreshNow();
      } catch (error) {
        log.warn('Décorations photo', error);
      }
    }, REFRESH_DELAY_MS);
  }

  return { decorateStory, decorateBook, decorateGift, decorateBookText: () => {}, refreshDecorations };
}
