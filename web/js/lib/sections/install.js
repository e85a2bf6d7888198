// Plugs the home sections, the collection views, the pickers and the editor into the main page
// script: offers their entry points to the boot, the calendar and the manage panel by name.
import { expandCalendarItemDates } from '../calendar/expand.js';
import { createEditor } from '../editor/editor.js';
import { createStudioInit } from '../editor/studio-init.js';
import { createPickers } from '../pickers/pickers.js';
import { app } from '../shell/app-context.js';
import { call, provide } from '../shell/hooks.js';
import { setStoryIndex, storyIndex } from '../shell/story-index.js';
import { createActionMenus, moduleActionMenu } from './action-menu.js';
import { createBookView } from './book-view.js';
import { nextBigEvent } from './big-event.js';
import { createCollectionsView } from './collections-view.js';
import { createConstellationView } from './constellation-view.js';
import { monthsTogether } from './days.js';
import { createHome } from './home.js';
import { photoHook } from './photo-hooks.js';
import { buildReunions, reunionRangeText, reunionRouteText } from './reunions.js';
import { createStoryView } from './story-view.js';
import { bookCountWords } from './view-rules.js';

export function installSections(win = window, doc = document) {
  const now = () => new Date();
  const data = () => app.data || win.VELUNE_DATA || {};
  const studio = () => app.studio;
  const list = (kind) => (app.studio ? app.studio.studioCurrentList(kind) : []);

  function veluneReunions() {
    const content = (app.studio && app.studio.userContent) || {};
    const hidden = new Set(Array.isArray(content.hiddenCalendarBuiltIns) ? content.hiddenCalendarBuiltIns : []);
    return buildReunions(data(), content, expandCalendarItemDates, hidden);
  }

  const home = createHome({ doc, win, data, reunions: veluneReunions, now });
  const story = createStoryView({ doc, win, list });
  const sky = createConstellationView({ doc, win, list });
  const book = createBookView({ doc, win, list });
  const views = createCollectionsView({ doc, list });
  const menus = createActionMenus(doc, win);
  const pickers = createPickers(doc, win, now);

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
      if (book.isOpen()) (book.entries().length ? book.updateBook30(false) : book.closeBook30());
    });
    step('renderBooks', views.renderBooks);
    step('renderIdeas', views.renderIdeas);
    step('renderLingerieTabs', views.renderLingerieTabs);
    step('renderLingerieDisplay', views.renderLingerieDisplay);
    step('renderGifts', views.renderGifts);
    step('cal28Render', () => call('cal28Render'));
    step('renderJourneyDates', home.renderJourneyDates);
    step('renderReunionQuick', home.renderReunionQuick);
    step('renderManage', () => call('renderManage'));
    photoHook(win, 'refreshDecorations');
  }

  function afterDelete(kind) {
    if (kind === 'story') setStoryIndex(Math.min(storyIndex(), Math.max(0, list('story').length - 1)));
    else if (kind === 'word') sky.closeConstellation();
    else if (kind === 'bookText' && book.isOpen()) book.closeBook30();
    else if (kind === 'gift') views.clampWishIndex();
  }

  // A memory just saved is the one the couple wants to see.
  function afterSave(kind, item) {
    if (kind !== 'story') return;
    const at = list('story').findIndex((s) => s && s.id === item.id);
    if (at >= 0) setStoryIndex(at);
  }

  const editor = createEditor({
    doc,
    win,
    studio,
    message: (text, tone) => (app.message ? app.message(text, tone) : undefined),
    pickers,
    menus,
    refresh: studioRefreshViews,
    afterDelete,
    afterSave,
    now,
  });
  const studioInit = createStudioInit({ doc, win, studio, editor, menus, pickers });

  const entries = {
    renderCounters: home.renderCounters,
    renderReunionQuick: home.renderReunionQuick,
    renderBigEventCountdown: home.renderBigEventCountdown,
    renderJourneyDates: home.renderJourneyDates,
    initLittleThings: home.initLittleThings,
    getUpcomingReunions: home.getUpcomingReunions,
    veluneReunions,
    monthsTogether,
    nextBigEvent: () => nextBigEvent(data().dates, now()),
    reunionRangeText,
    reunionRouteText,
    renderStory: story.renderStory,
    updateMemory: story.updateMemory,
    storyEntries: story.storyEntries,
    renderConstellation: sky.renderConstellation,
    constellationMoments: sky.constellationMoments,
    openConstellationMoment: sky.openConstellationMoment,
    closeConstellation: sky.closeConstellation,
    renderBook30: book.renderBook30,
    renderBook30List: book.renderBook30List,
    openBook30: book.openBook30,
    closeBook30: book.closeBook30,
    updateBook30: book.updateBook30,
    renderIdeas: views.renderIdeas,
    renderBooks: views.renderBooks,
    bookCountWords,
    renderLingerieTabs: views.renderLingerieTabs,
    renderLingerieDisplay: views.renderLingerieDisplay,
    renderGifts: views.renderGifts,
    studioRefreshViews,
    moduleActionMenu,
    openModuleActionMenu: menus.openModuleActionMenu,
    closeModuleActionMenus: menus.closeModuleActionMenus,
    ensureModuleActionPortal: menus.ensureModuleActionPortal,
    positionModuleActionPortal: menus.positionModuleActionPortal,
    initRomanticPickers: pickers.initRomanticPickers,
    romanticPickerOpen: pickers.romanticPickerOpen,
    romanticPickerClose: pickers.romanticPickerClose,
    romanticPickerEnsure: pickers.romanticPickerEnsure,
    romanticPickerRender: pickers.romanticPickerRender,
    contentEditorOpen: editor.contentEditorOpen,
    contentEditorClose: editor.contentEditorClose,
    studioSetFields: editor.studioSetFields,
    studioSubmit: editor.studioSubmit,
    contentDelete: editor.contentDelete,
    initStudio: studioInit.initStudio,
  };
  for (const [name, fn] of Object.entries(entries)) provide(name, fn);

  story.bindDatePath();
  views.bindTabs();
  views.bindCoverFallback();
  return entries;
}
