// The boot of the main page script over stand-in parts: the order of its steps, a failing step
// that must not take the gate down, and a missing step that must stop it at once.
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

// Parts whose every function records its name when called.
function standIns() {
  const calls = [];
  const part = (names) => Object.fromEntries(names.map((name) => [name, () => calls.push(name)]));
  const emptyDoc = { getElementById: () => null, querySelector: () => null, querySelectorAll: () => [] };
  const timers = [];
  const deps = {
    doc: emptyDoc,
    win: { addEventListener() {}, setInterval: (fn, ms) => timers.push({ fn, ms }) },
    data: {},
    storage: {},
    studio: part(['studioLoad']),
    message: () => {},
    sections: part([...RENDERERS, 'renderReunionQuick', 'renderBigEventCountdown']),
    calendar: part(['cal28Init']),
    studioInit: part(['initStudio']),
    motion: part(EFFECTS),
    site: part(['restoreOpenSite']),
    bind: () => calls.push('bind'),
  };
  return { deps, calls, timers };
}

describe('boot of the main page script', () => {
  it('loads the record, draws every section, then starts the effects, binds the shell and restores an open window', () => {
    const { deps, calls, timers } = standIns();
    bootApp(deps);
    assert.deepEqual(calls, ['studioLoad', ...RENDERERS, 'cal28Init', 'initStudio', ...EFFECTS, 'bind', 'restoreOpenSite']);
    assert.equal(timers.length, 1);
    calls.length = 0;
    timers[0].fn();
    assert.deepEqual(calls, ['renderReunionQuick', 'renderBigEventCountdown']);
  });

  it('reports a section that fails and still binds the gate and the rest of the shell', (t) => {
    const { deps, calls } = standIns();
    deps.sections.renderStory = () => {
      throw new Error('broken story');
    };
    const logged = t.mock.method(console, 'error', () => {});
    bootApp(deps);
    assert.equal(logged.mock.calls[0].arguments[0], 'Démarrage : renderStory');
    assert.ok(calls.includes('renderConstellation') && calls.includes('initV15Motion'));
    assert.deepEqual(calls.slice(-2), ['bind', 'restoreOpenSite']);
  });

  const missing = [
    ['a section renderer', (deps) => delete deps.sections.renderGifts, /renderGifts/],
    ['the calendar', (deps) => delete deps.calendar.cal28Init, /cal28Init/],
    ['an effect', (deps) => delete deps.motion.initV13Effects, /initV13Effects/],
    ['a timed redraw', (deps) => delete deps.sections.renderBigEventCountdown, /renderBigEventCountdown/],
    ['the shell bindings', (deps) => delete deps.bind, /\bbind\b/],
    ['the restore of an open window', (deps) => delete deps.site.restoreOpenSite, /restoreOpenSite/],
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
