// Page script photos-v75: the encrypted photo store and everything the couple sees of it (the
// library, the picker, the viewer, the editor's photo block and the decorations), VELUNE_PHOTOS.
import { pageStorage } from '../lib/core/page-storage.js';
import { publish } from '../lib/core/publish.js';
import { randomId } from '../lib/core/ids.js';
import { createBlobStore } from '../lib/photos/blob-store.js';
import { createDecorations } from '../lib/photos/decorations.js';
import { createPreparer } from '../lib/photos/prepare.js';
import { createQueue } from '../lib/photos/queue.js';
import { createWorkerSealer } from '../lib/photos/worker-sealer.js';
import { createPhotoStore } from '../lib/photos/store.js';
import { installPhotoTriggers } from '../lib/photos/triggers.js';
import { readyDateFormat } from '../lib/photos/texts.js';
import { createPhotoViews } from '../lib/photos/views.js';
import { whenBooted } from '../lib/shell/boot-end.js';

const bridge = () => window.VELUNE_APP_SYNC;
const storage = pageStorage(window);
let views = null;
let decorations = null;

function indexedDbOrNone() {
  try {
    return window.indexedDB || null;
  } catch {
    return null; // storage disabled by the browser
  }
}

const store = createPhotoStore({
  core: window.VELUNE_CORE,
  bridge,
  media: () => window.VELUNE_MEDIA_SYNC,
  blobs: createBlobStore({ indexedDB: indexedDbOrNone(), now: () => Date.now() }),
  preparer: createPreparer(window),
  sealer: createWorkerSealer(window, 'assets/js/photo-worker.js'),
  queue: createQueue(storage),
  urls: { create: (blob) => URL.createObjectURL(blob), revoke: (url) => URL.revokeObjectURL(url) },
  online: () => navigator.onLine !== false,
  now: () => Date.now(),
  newId: () => randomId('photo'),
  log: console,
  status: (text, tone) => views.status(text, tone),
  progress: (text) => views.progress(text),
  beforeImport: () => window.setTimeout(readyDateFormat, 0),
  onPhotoAdded: (id) => views.showAdded(id),
  attach: (id) => views.attachToEditor(id),
  afterImport: () => {
    views.renderLibrary();
    views.renderSelection();
    decorations.refreshDecorations();
  },
  afterDelete: () => {},
});

decorations = createDecorations({ doc: document, win: window, storage, store, bridge, log: console });
views = createPhotoViews({
  doc: document,
  win: window,
  storage,
  store,
  bridge,
  refreshDecorations: decorations.refreshDecorations,
});

installPhotoTriggers(window, {
  redraw: () => views.renderLibrary(),
  flush: () => store.flushPending(),
  purgeExpired: () => store.purgeExpired(),
  cleanupOrphans: store.cleanupOrphans,
  refreshDecorations: decorations.refreshDecorations,
});

function start() {
  views.bind();
  views.renderLibrary();
  decorations.refreshDecorations();
}

publish('VELUNE_PHOTOS', {
  mountEditor: views.mountEditor,
  currentSelection: views.currentSelection,
  closePicker: views.closePicker,
  refreshDecorations: decorations.refreshDecorations,
  decorateStory: decorations.decorateStory,
  decorateBook: decorations.decorateBook,
  decorateGift: decorations.decorateGift,
  decorateBookText: decorations.decorateBookText,
  objectUrl: store.objectUrl,
  importFiles: store.importFiles,
  flushPending: store.flushPending,
});

// Its decorations read the sections the boot draws.
whenBooted(document, window, start);
