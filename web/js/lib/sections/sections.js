// The home sections and the collection views of the main page script, and the redraw of every
// view after a change of the record.
import { expandCalendarItemDates } from '../calendar/expand.js';
import { needs } from '../shell/needs.js';
import { setStoryIndex, storyIndex } from '../shell/story-index.js';
import { createBookView } from './book-view.js';
import { createCollectionsView } from './collections-view.js';
import { createConstellationView } from './constellation-view.js';
import { createHome } from './home.js';
import { buildReunions } from './reunions.js';
import { createStoryView } from './story-view.js';

// `deps`: { doc, win, data(), studio, photos, now(), renderCalendar(), renderManage() }; `photos`
// is the photo layer, the last two redraw the calendar and the manage panel.
export function createSections(deps) {
  needs('createSections', deps, ['data', 'now', 'renderCalendar', 'renderManage']);
  const { doc, win, data, studio, photos, now } = deps;
  const list = (kind) => studio.studioCurrentList(kind);

  function veluneReunions() {
    const content = studio.userContent || {};
    const hidden = new Set(Array.isArray(content.hiddenCalendarBuiltIns) ? content.hiddenCalendarBuiltIns : []);
    return buildReunions(data(), content, expandCalendarItemDates, hidden);
  }

  const home = createHome({ doc, win, data, reunions: veluneReunions, now });
  const story = createStoryView({ doc, win, list, photos });
  const sky = createConstellationView({ doc, win, list });
  const book = createBookView({ doc, win, list, photos });
  const views = createCollectionsView({ doc, list, photos });

  // One failing view must not keep the others from drawing.
  const step = (name, fn) => {
    try {
      fn();
    } catch (error) {
      console.warn(`Rafraîchissement : ${name}`, error);
    }
  };

  function studioRefreshViews() {
    step('renderStory', story.renderStory);
    step('renderConstellation', sky.renderConstellation);
    step('renderBook30List', book.renderBook30List);
    step('book30Reader', () => {
      if (book.isOpen()) book.entries().length ? book.updateBook30(false) : book.closeBook30();
    });
    step('renderBooks', views.renderBooks);
    step('renderIdeas', views.renderIdeas);
    step('renderLingerieTabs', views.renderLingerieTabs);
    step('renderLingerieDisplay', views.renderLingerieDisplay);
    step('renderGifts', views.renderGifts);
    step('cal28Render', deps.renderCalendar);
    step('renderJourneyDates', home.renderJourneyDates);
    step('renderReunionQuick', home.renderReunionQuick);
    step('renderManage', deps.renderManage);
    photos.refreshDecorations();
  }

  // What the editor does to the views after a deletion or a save.
  function afterDelete(kind) {
    if (kind === 'story') setStoryIndex(Math.min(storyIndex(), Math.max(0, list('story').length - 1)));
    else if (kind === 'word') sky.closeConstellation();
    else if (kind === 'bookText' && book.isOpen()) book.closeBook30();
    else if (kind === 'gift') views.clampWishIndex();
  }

  // A memory or a wish just saved is the one the couple wants to see.
  function afterSave(kind, item) {
    if (kind === 'gift') views.showWish(item.id);
    if (kind !== 'story') return;
    const at = list('story').findIndex((s) => s && s.id === item.id);
    if (at >= 0) setStoryIndex(at);
  }

  // The sections' own controls: the story's date path, the wish tabs, the book covers that fail.
  function bind() {
    story.bindDatePath();
    views.bindTabs();
    views.bindCoverFallback();
  }

  return {
    renderCounters: home.renderCounters,
    renderReunionQuick: home.renderReunionQuick,
    renderBigEventCountdown: home.renderBigEventCountdown,
    initLittleThings: home.initLittleThings,
    veluneReunions,
    renderStory: story.renderStory,
    updateMemory: story.updateMemory,
    storyEntries: story.storyEntries,
    renderConstellation: sky.renderConstellation,
    renderBook30: book.renderBook30,
    closeBook30: book.closeBook30,
    renderIdeas: views.renderIdeas,
    renderBooks: views.renderBooks,
    renderLingerieTabs: views.renderLingerieTabs,
    renderLingerieDisplay: views.renderLingerieDisplay,
    renderGifts: views.renderGifts,
    studioRefreshViews,
    afterDelete,
    afterSave,
    bind,
  };
}
