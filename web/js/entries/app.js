// Page script app, the composition root of the main page script: it builds the content store, the
// sections, the calendar, the editor, the manage panel and the page shell, in this order, hands
// each part the functions it needs by name, publishes VELUNE_APP_SYNC, and runs the boot.
import { installAppSync } from '../lib/bridge/install.js';
import { createCalendarSection } from '../lib/calendar/wiring.js';
import { pageStorage } from '../lib/core/page-storage.js';
import { createEditor } from '../lib/editor/editor.js';
import { createDeletedView } from '../lib/history/deleted-view.js';
import { createHistoryKeeper } from '../lib/history/keeper.js';
import { createNoticeView } from '../lib/history/notice-view.js';
import { createHistoryStore } from '../lib/history/store.js';
import { createVersionsView } from '../lib/history/versions-view.js';
import { createStudioInit } from '../lib/editor/studio-init.js';
import { createManage } from '../lib/manage/manage.js';
import { createMotion } from '../lib/motion/motion.js';
import { createPickers } from '../lib/pickers/pickers.js';
import { createActionMenus, moduleActionMenu } from '../lib/sections/action-menu.js';
import { createPhotoLayer } from '../lib/sections/photo-layer.js';
import { createSections } from '../lib/sections/sections.js';
import { bind } from '../lib/shell/bind.js';
import { bootApp } from '../lib/shell/boot.js';
import { createProfileUI } from '../lib/shell/profile-ui.js';
import { createReopen } from '../lib/shell/reopen.js';
import { createSite } from '../lib/shell/site.js';
import { createStatus } from '../lib/shell/status.js';
import { CONTENT_KEY, loadRecord } from '../lib/store/record.js';
import { createStudio } from '../lib/store/studio.js';
import { installTabKeys } from '../lib/shell/tab-keys.js';
import { installFocusRescue } from '../lib/shell/focus-rescue.js';

const win = window;
const doc = document;
const data = win.VELUNE_DATA;
const builtIn = () => data || {};
const now = () => new Date();

// The store, the status line it speaks through, and the profile display it keeps current.
const storage = pageStorage(win);
const message = createStatus(doc, win);
const studio = createStudio({
  data,
  storage,
  dispatch: (name, detail) => win.dispatchEvent(new CustomEvent(name, { detail })),
  message,
  syncApplying: () => win.VELUNE_SYNC_APPLYING === true,
  onProfileChange: () => profiles.updateProfileUI(),
  onWrite: (text, source) => keptHistory.written(text, source),
});
const profiles = createProfileUI(studio, doc, win);

// The local history: every write of the record is compared with the one before it, after the
// save has answered, and what it replaced or deleted is kept in IndexedDB.
function storedText() {
  try {
    return storage.getItem(CONTENT_KEY);
  } catch {
    return null;
  }
}
// The text as stored when the page starts, read as the store reads it, so the first write is
// compared with what the page showed: defaults included when nothing was stored yet.
const startText = storedText();
const keptHistory = createHistoryKeeper({
  store: createHistoryStore({ indexedDB: win.indexedDB }),
  initialRecord: () => loadRecord(startText, data, studio.studioDeviceId),
  now: () => Date.now(),
  deviceId: () => (studio.userContent && studio.userContent.sync && studio.userContent.sync.deviceId) || studio.studioDeviceId(),
  profile: () => studio.activeProfileId(),
  schedule: (run) => win.setTimeout(run, 0),
  onConflicts: (conflicts) => notice.show(conflicts),
  onFailure: (text) => message(text, 'error'),
  onChange: () => deletedView.render(),
});

// The sections, with the page's action menus, date pickers and the photo layer (another page
// script, optional). Their redraw of every view ends with the calendar and the manage panel,
// built below: those two are reached when a redraw runs, never while building.
const photos = createPhotoLayer(win);
const menus = createActionMenus(doc, win);
const pickers = createPickers(doc, win, now);
const sections = createSections({
  doc,
  win,
  data: builtIn,
  studio,
  photos,
  now,
  renderCalendar: () => calendar.cal28Render(),
  renderManage: () => {
    manage.renderManage();
    deletedView.render();
  },
});

const calendar = createCalendarSection({
  doc,
  win,
  data: builtIn,
  content: () => studio.userContent || {},
  now,
  message,
  initPickers: pickers.initRomanticPickers,
  actionMenu: moduleActionMenu,
  reunions: sections.veluneReunions,
});

const editor = createEditor({
  doc,
  win,
  studio,
  message,
  pickers,
  menus,
  photos,
  refresh: sections.studioRefreshViews,
  afterDelete: sections.afterDelete,
  afterSave: sections.afterSave,
  now,
  onOpen: (kind, item) => versions.show(kind, item),
  onClose: () => versions.hide(),
});

const versions = createVersionsView({
  doc,
  history: keptHistory,
  studio,
  message,
  refresh: sections.studioRefreshViews,
  closeEditor: editor.contentEditorClose,
  now: () => Date.now(),
});
const deletedView = createDeletedView({
  doc,
  history: keptHistory,
  studio,
  message,
  refreshViews: sections.studioRefreshViews,
  now: () => Date.now(),
});
// The notice opens the item in the editor with its versions unfolded.
const notice = createNoticeView({
  doc,
  openHistory(kind, id) {
    const item = studio.studioFind(kind, id);
    if (!item) return;
    editor.contentEditorOpen(kind, item);
    versions.show(kind, item, true);
  },
});

const manage = createManage({
  doc,
  win,
  data,
  studio,
  message,
  refreshViews: sections.studioRefreshViews,
  closeEditor: editor.contentEditorClose,
  closeMenus: menus.closeModuleActionMenus,
  updateProfileUI: profiles.updateProfileUI,
  noteCause: keptHistory.noteCause,
});

// The page-wide click dispatch: every content and manage control acts through it.
const studioInit = createStudioInit({ doc, win, studio, editor, menus, pickers, manage, updateProfileUI: profiles.updateProfileUI });

// The shell: open and lock, navigation and effects.
const closeLayers = () => {
  manage.closeManageView();
  editor.contentEditorClose();
  pickers.romanticPickerClose();
  menus.closeModuleActionMenus();
};
const site = createSite({ doc, win, profiles, closeLayers, closeBook30: sections.closeBook30 });
const motion = createMotion({ doc, win, openManageView: manage.openManageView });

manage.bind();
versions.bind();
deletedView.bind();
notice.bind();
installAppSync({
  win,
  studio,
  storage,
  refreshViews: sections.studioRefreshViews,
  updateProfileUI: profiles.updateProfileUI,
  noteMerge: (merge) => keptHistory.noteCause('partner', merge),
});
sections.bind();
installTabKeys(doc);
installFocusRescue(doc, win);

bootApp({
  doc,
  win,
  data,
  storage,
  studio,
  message,
  sections,
  calendar,
  studioInit,
  motion,
  site,
  bind: () => bind({ doc, win, access: data.access, studio, message, profiles, site, story: sections, closeLayers }),
});

// A window restored open passed no gate: sharing waits for the password, asked for in place.
const reopen = createReopen({ doc, win, access: data.access, core: () => win.VELUNE_CORE || null });
if (site.isOpenFlagSet()) reopen.offer();
