// The boot of the main page script over stand-in parts: the order of its steps (gate first, the
// rest in later tasks or at once when the password is submitted), a failing step that must not take
// the gate down, and a missing step that must stop it at once.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { bootApp } from '../../web/js/lib/shell/boot.js';

const RENDERERS = [
  'renderCounters',
  'renderStory',
  'renderConstellation',
  'renderBook30',
  'renderIdeas',
  'initLittleThings',
  'renderBooks',
  'renderGifts',
  'renderLingerieTabs',
  'renderLingerieDisplay',
];
const EFFECTS = ['initNav29', 'initApp53Decor', 'initApp60LittleScene', 'initV13Effects', 'initV15Motion'];

// Parts whose every function records its name when called, and a window whose frames and tasks
// wait in a queue until `drain` runs them.
function standIns({ openFlag = false } = {}) {
  const calls = [];
  const part = (names) => Object.fromEntries(names.map((name) => [name, () => calls.push(name)]));
  const listeners = {};
  const form = { addEventListener: (type, fn) => (listeners[`form:${type}`] = fn) };
  const root = { setAttribute: (name, value) => calls.push(`${name}=${value}`) };
  // The site waits out of layout: its parts (two here, one of them inside main) are let in one by
  // one.
  const sitePart = (id) => {
    const attributes = new Set();
    return {
      id,
      tagName: 'SECTION',
      attributes,
      setAttribute: (name) => attributes.add(name) && calls.push(`${id} ${name}`),
      removeAttribute: (name) => attributes.delete(name),
    };
  };
  const parts = [sitePart('nav-dock'), sitePart('histoire')];
  const siteAttributes = new Set(['data-deferred']);
  const site = {
    children: [parts[0], { tagName: 'MAIN', children: [parts[1]] }],
    hasAttribute: (name) => siteAttributes.has(name),
    removeAttribute: (name) => siteAttributes.delete(name) && calls.push(`site without ${name}`),
  };
  const elements = { 'gate-form': form, site };
  const doc = {
    documentElement: root,
    getElementById: (id) => elements[id] || null,
    querySelector: () => null,
    querySelectorAll: () => [],
  };
  const timers = [];
  const queue = [];
  const win = {
    addEventListener() {},
    setInterval: (fn, ms) => timers.push({ fn, ms }),
    setTimeout: (fn) => queue.push(fn),
    requestAnimationFrame: (fn) => queue.push(fn),
    performance: { mark: (name) => calls.push(`mark ${name}`) },
    Event: class {
      constructor(type) {
        this.type = type;
      }
    },
    dispatchEvent: (event) => calls.push(`event ${event.type}`),
  };
  const drain = () => {
    while (queue.length) queue.shift()();
  };
  // Runs queued frames and tasks until `name` has been called.
  const runUntil = (name) => {
    while (!calls.includes(name)) queue.shift()();
  };
  const deps = {
    doc,
    win,
    data: {},
    storage: {},
    studio: part(['studioLoad']),
    message: () => {},
    sections: part([...RENDERERS, 'renderReunionQuick', 'renderBigEventCountdown']),
    calendar: part(['cal28Init']),
    studioInit: part(['initStudio']),
    motion: part(EFFECTS),
    site: { ...part(['restoreOpenSite']), isOpenFlagSet: () => openFlag },
    bind: () => calls.push('bind'),
  };
  const submit = () => listeners['form:submit']();
  return { deps, calls, timers, drain, runUntil, submit };
}

const BOOT_END = ['data-velune-boot=ended', 'mark velune:boot-end', 'event velune:boot-end'];
const LAY_OUT = ['nav-dock data-laid-out', 'histoire data-laid-out'];
const REMEASURE = ['event resize'];
const REST = [...RENDERERS, 'cal28Init', 'initStudio', ...EFFECTS];

describe('boot of the main page script', () => {
  it('binds the gate first, then draws every section, starts the effects and lays out the site in later tasks, and ends the boot last', () => {
    const { deps, calls, timers, drain } = standIns();
    bootApp(deps);
    assert.deepEqual(calls, ['studioLoad', 'bind']);
    drain();
    assert.deepEqual(calls, ['studioLoad', 'bind', ...REST, ...LAY_OUT, ...REMEASURE, ...BOOT_END]);
    assert.equal(timers.length, 1);
    calls.length = 0;
    timers[0].fn();
    assert.deepEqual(calls, ['renderReunionQuick', 'renderBigEventCountdown']);
  });

  it('finishes every step left at the submission of the password, once, in order', () => {
    const { deps, calls, timers, drain, runUntil, submit } = standIns();
    bootApp(deps);
    runUntil('renderStory');
    assert.ok(!calls.includes('renderConstellation'));
    submit();
    const afterSubmit = calls.slice();
    assert.deepEqual(afterSubmit, ['studioLoad', 'bind', ...REST, ...LAY_OUT, ...REMEASURE, ...BOOT_END]);
    drain();
    submit();
    assert.deepEqual(calls, afterSubmit);
    assert.equal(timers.length, 1);
  });

  it('boots a window restored open in one go, and restores it before the boot ends', () => {
    const { deps, calls, timers, drain } = standIns({ openFlag: true });
    bootApp(deps);
    assert.deepEqual(calls, ['studioLoad', 'site without data-deferred', ...REST, 'bind', 'restoreOpenSite', ...BOOT_END]);
    drain();
    assert.equal(calls.length, REST.length + 4 + BOOT_END.length);
    assert.equal(timers.length, 1);
  });

  it('reports a section that fails and still binds the gate and the rest of the shell', (t) => {
    const { deps, calls, drain } = standIns();
    deps.sections.renderStory = () => {
      throw new Error('broken story');
    };
    const logged = t.mock.method(console, 'error', () => {});
    bootApp(deps);
    drain();
    assert.equal(logged.mock.calls[0].arguments[0], 'Démarrage : renderStory');
    assert.ok(calls.includes('renderConstellation') && calls.includes('initV15Motion'));
    assert.deepEqual(calls.slice(1, 2), ['bind']);
    assert.deepEqual(calls.slice(-BOOT_END.length), BOOT_END);
  });

  const missing = [
    ['a section renderer', (deps) => delete deps.sections.renderGifts, /renderGifts/],
    ['the calendar', (deps) => delete deps.calendar.cal28Init, /cal28Init/],
    ['an effect', (deps) => delete deps.motion.initV13Effects, /initV13Effects/],
    ['a timed redraw', (deps) => delete deps.sections.renderBigEventCountdown, /renderBigEventCountdown/],
    ['the shell bindings', (deps) => delete deps.bind, /\bbind\b/],
    ['the restore of an open window', (deps) => delete deps.site.restoreOpenSite, /restoreOpenSite/],
    ['the open window check', (deps) => delete deps.site.isOpenFlagSet, /isOpenFlagSet/],
  ];
  for (const [what, remove, named] of missing) {
    it(`stops before any step when ${what} is missing, and names it`, () => {
      const { deps, calls } = standIns();
      remove(deps);
      assert.throws(() => bootApp(deps), named);
      assert.deepEqual(calls, []);
    });
  }
});
