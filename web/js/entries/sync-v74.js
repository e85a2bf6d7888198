// Page script sync-v74: encrypted snapshot sync through the relay, pairing and the device list
// (VELUNE_SYNC).
import { PAIR_PREFIXES } from 'velune:build-settings';
import { pageStorage } from '../lib/core/page-storage.js';
import { publish } from '../lib/core/publish.js';
import { createDevices } from '../lib/sync/devices.js';
import { createSyncEngine } from '../lib/sync/engine.js';
import { createLiveWait, installLiveWait } from '../lib/sync/live.js';
import { createPairing } from '../lib/sync/pairing.js';
import { normalizeRelay } from '../lib/sync/relay.js';
import { createTriggers } from '../lib/sync/triggers.js';

const core = window.VELUNE_CORE;
const now = () => new Date();
const fetchFn = (...args) => window.fetch(...args);

let triggers = null;
const engine = createSyncEngine({
  core,
  bridge: () => window.VELUNE_APP_SYNC,
  fetch: fetchFn,
  storage: pageStorage(window),
  dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
  online: () => navigator.onLine !== false,
  now,
  log: console,
  // A change saved during a run was not in its push: its own timer fired into the busy run.
  onChangeDuringRun: () => triggers.afterChange(),
});
triggers = createTriggers(window, engine);
triggers.install();

installLiveWait(
  window,
  createLiveWait({
    api: engine.api,
    engine,
    core,
    visible: () => document.visibilityState === 'visible',
    online: () => navigator.onLine !== false,
    now: () => Date.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (id) => window.clearTimeout(id),
    AbortController: window.AbortController,
    log: console,
  }),
);

const pairing = createPairing({ core, engine, fetch: fetchFn, prefixes: PAIR_PREFIXES, now });
const devices = createDevices({ core, engine });

publish('VELUNE_SYNC', {
  status: engine.status,
  syncNow: engine.syncNow,
  whenIdle: engine.whenIdle,
  normalizeRelay,
  lastStatus: engine.lastStatus,
  bootstrapRelay: pairing.bootstrapRelay,
  createInvitation: pairing.createInvitation,
  claimInvitation: pairing.claimInvitation,
  compactCode: pairing.compactCode,
  listDevices: devices.listDevices,
  revokeDevice: devices.revokeDevice,
  renameDevice: devices.renameDevice,
});
