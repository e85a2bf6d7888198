// A whole device of the space in node: the real store, bridge, account and identity, the sync
// engine, pairing and triggers, over memory storage and a secret map. Only the window is a stand-in.
import { createAccountStore } from '../../web/js/lib/core/account.js';
import { createIdentity } from '../../web/js/lib/core/identity.js';
import { createAppSync } from '../../web/js/lib/bridge/app-sync.js';
import { buildContent } from '../../web/js/lib/data/content.js';
import { createStudio } from '../../web/js/lib/store/studio.js';
import { createDevices } from '../../web/js/lib/sync/devices.js';
import { createSyncEngine, DIRTY_KEY } from '../../web/js/lib/sync/engine.js';
import { createPairing } from '../../web/js/lib/sync/pairing.js';
import { createTriggers } from '../../web/js/lib/sync/triggers.js';
import { memoryStorage } from './memory-storage.mjs';

export const PREFIXES = { hash: 'vltest|', key: 'velune.test.pairing.k1|' };
const data = buildContent({ buildDate: '2026-03-10', access: {} });

// A window with what the triggers use; timers are real but the 30 s period is left out.
function standInWindow(dev) {
  const target = new EventTarget();
  const doc = new EventTarget();
  doc.visibilityState = 'visible';
  return {
    addEventListener: target.addEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    setInterval: () => 0,
    document: doc,
    console: dev.log,
  };
}

export function makeDevice({ fetch = (...a) => globalThis.fetch(...a), prefixes = PREFIXES, limitMs } = {}) {
  // dirtyAt[i]: the pending-change flag at the moment statuses[i] was told, which a later run may clear.
  const dev = { unlocked: true, online: true, messages: [], errors: [], warnings: [], statuses: [], dirtyAt: [], secrets: new Map() };
  dev.log = {
    error: (...args) => dev.errors.push(args),
    warn: (...args) => dev.warnings.push(args),
  };
  const storage = memoryStorage();
  dev.storage = storage;
  const win = standInWindow(dev);
  dev.win = win;
  const dispatch = (name, detail) => {
    if (name === 'velune:sync-status') {
      dev.statuses.push(detail);
      dev.dirtyAt.push(storage.getItem(DIRTY_KEY));
    }
    win.dispatchEvent(new CustomEvent(name, { detail }));
  };
  let applying = false;
  dev.studio = createStudio({
    data,
    storage,
    dispatch,
    message: (text) => dev.messages.push(text),
    syncApplying: () => applying,
    onProfileChange: () => {},
  });
  dev.studio.studioLoad();
  dev.bridge = createAppSync({
    studio: dev.studio,
    storage,
    setApplying: (on) => {
      applying = on;
    },
    refreshViews: () => {},
    updateProfileUI: () => {},
  });
  const accounts = createAccountStore({ storage, dispatch, platform: () => 'web' });
  const secrets = {
    isUnlocked: () => dev.unlocked,
    secretGet: async (k) => (dev.secrets.has(k) ? dev.secrets.get(k) : null),
    secretSet: async (k, v) => void dev.secrets.set(k, String(v)),
    secretRemove: async (k) => void dev.secrets.delete(k),
  };
  const identity = createIdentity(accounts, secrets, storage);
  dev.core = { ...accounts, ...secrets, ...identity };
  let triggers = null;
  dev.engine = createSyncEngine({
    core: dev.core,
    bridge: () => dev.bridge,
    fetch,
    storage,
    dispatch,
    online: () => dev.online,
    now: () => new Date(),
    log: dev.log,
    onChangeDuringRun: () => triggers.afterChange(),
    limitMs,
  });
  triggers = createTriggers(win, dev.engine);
  triggers.install();
  dev.pairing = createPairing({ core: dev.core, engine: dev.engine, fetch, prefixes, now: () => new Date() });
  dev.devices = createDevices({ core: dev.core, engine: dev.engine });
  dev.account = () => accounts.account();
  dev.dirty = () => storage.getItem(DIRTY_KEY);

  // Adds an idea the way the editor does: into the record, then persisted as a local change.
  dev.addIdea = (title) => {
    const at = Date.now();
    const idea = { id: `idea-${title}`, title, text: '', createdAt: at, updatedAt: at, updatedBy: 'tavrin' };
    dev.studio.userContent.ideas.push(idea);
    dev.studio.studioPersist();
    return idea;
  };
  dev.ideaTitles = () => dev.studio.userContent.ideas.map((i) => i.title);
  // A run of the caller's own: a run already started by a trigger is followed to its end first,
  // since asking during it only returns its "Synchronisation…".
  dev.syncOwn = async (options) => {
    for (;;) {
      await dev.engine.whenIdle();
      const status = await dev.engine.syncNow(options);
      if (status.state !== 'syncing') return status;
    }
  };
  return dev;
}

// Resolves once the device's status reaches `state` after `from` statuses were seen.
export function nextStatus(dev, state, from = dev.statuses.length, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      const found = dev.statuses.slice(from).find((s) => s.state === state);
      if (found) return resolve(found);
      if (Date.now() - started > timeoutMs) return reject(new Error(`no "${state}" status; saw ${JSON.stringify(dev.statuses.slice(from))}`));
      setTimeout(look, 10);
    };
    look();
  });
}

// A stand-in relay: `routes` maps "METHOD /path" to a function answering [status, body text];
// every request is kept in `calls`.
export function fakeRelay(routes) {
  const calls = [];
  const fetch = async (url, init) => {
    const { pathname } = new URL(url);
    calls.push({ key: `${init.method} ${pathname}`, url, init });
    const route = routes[`${init.method} ${pathname}`];
    if (!route) return new Response('{"error":"Chemin inconnu."}', { status: 404 });
    const [status, body] = await route(init);
    return new Response(body, { status });
  };
  return { fetch, calls };
}
