// The open wait at the relay: pulls when news comes, backs off on failures without ever spinning,
// leaves an older relay (no route) to the 30 s rhythm, and lets go when the page is hidden.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { BACKOFF_MAX_MS, backoffDelay, createLiveWait } from '../../web/js/lib/sync/live.js';

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

// A loop over a relay whose answers the test gives one by one, with timers it fires by hand.
function harness({ account = { relayUrl: 'https://relais.test', syncCursor: 4 } } = {}) {
  const h = {
    account,
    visible: true,
    online: true,
    unlocked: true,
    clock: 0,
    waits: [], // {path, resolve, reject, signal}
    timers: [], // {fn, ms}
    runs: 0,
    warnings: 0,
  };
  h.live = createLiveWait({
    api: (path, { signal }) =>
      new Promise((resolve, reject) => {
        const wait = { path, resolve, reject, signal };
        signal.addEventListener('abort', () => reject(Object.assign(new Error('aborted'), { name: 'AbortError' })));
        h.waits.push(wait);
      }),
    engine: {
      whenIdle: async () => undefined,
      syncNow: async () => {
        h.runs += 1;
        if (h.onRun) h.onRun();
      },
    },
    core: { account: () => h.account, isUnlocked: () => h.unlocked },
    visible: () => h.visible,
    online: () => h.online,
    now: () => h.clock,
    setTimeout: (fn, ms) => h.timers.push({ fn, ms }) - 1,
    clearTimeout: (id) => {
      if (h.timers[id]) h.timers[id].fn = null;
    },
    AbortController,
    log: { warn: () => (h.warnings += 1) },
  });
  h.fireTimer = async () => {
    const timer = h.timers.findLast((t) => t.fn);
    assert.ok(timer, 'a timer is set');
    const { fn } = timer;
    timer.fn = null;
    fn();
    await flush();
    return timer.ms;
  };
  h.lastWait = () => h.waits.at(-1);
  return h;
}

describe('the open wait', () => {
  it('asks from the cursor, pulls on news and waits again from the new cursor', async () => {
    const h = harness();
    h.onRun = () => (h.account = { ...h.account, syncCursor: 9 });
    h.live.start();
    await flush();
    assert.equal(h.lastWait().path, '/v1/sync/wait?since=4');
    h.clock += 3000;
    h.lastWait().resolve({ news: true, seq: 9 });
    await flush();
    assert.equal(h.runs, 1);
    assert.equal(h.waits.length, 2);
    assert.equal(h.lastWait().path, '/v1/sync/wait?since=9');
    // « rien de neuf » after its time: asked again at once, nothing pulled.
    h.clock += 25000;
    h.lastWait().resolve({ news: false, message: 'rien de neuf' });
    await flush();
    assert.equal(h.runs, 1);
    assert.equal(h.waits.length, 3);
    assert.equal(h.timers.length, 0);
  });

  it('backs off 1, 2, 4 … 60 s on failures, and a quick empty answer counts as one', async () => {
    assert.deepEqual([1, 2, 3, 6, 7, 8, 20].map(backoffDelay), [1000, 2000, 4000, 32000, 60000, 60000, 60000]);
    const h = harness();
    h.live.start();
    await flush();
    const delays = [];
    for (let i = 0; i < 8; i++) {
      h.lastWait().reject(new Error('Failed to fetch'));
      await flush();
      // No second request before the pause is over.
      assert.equal(h.waits.length, i + 1);
      delays.push(await h.fireTimer());
    }
    assert.deepEqual(delays, [1000, 2000, 4000, 8000, 16000, 32000, BACKOFF_MAX_MS, BACKOFF_MAX_MS]);
    // A relay that answers nothing new at once (a proxy, an old cursor) cannot make it spin either.
    const quick = harness();
    quick.live.start();
    await flush();
    quick.lastWait().resolve({ news: false });
    await flush();
    assert.equal(quick.waits.length, 1);
    assert.equal(await quick.fireTimer(), 1000);
    assert.equal(quick.waits.length, 2);
    // A good answer resets the back-off.
    quick.clock += 25000;
    quick.lastWait().resolve({ news: false });
    await flush();
    assert.equal(quick.live.failures(), 0);
  });

  it('leaves a relay without the route on the 30 s rhythm', async () => {
    const h = harness();
    h.live.start();
    await flush();
    h.lastWait().reject(Object.assign(new Error('Erreur relais 404'), { status: 404 }));
    await flush();
    h.live.start();
    h.live.stop();
    h.live.start();
    await flush();
    assert.equal(h.waits.length, 1);
    assert.equal(h.timers.length, 0);
    assert.equal(h.live.isRunning(), false);
    // Another relay address is asked again.
    h.account = { ...h.account, relayUrl: 'https://autre.test' };
    h.live.start();
    await flush();
    assert.equal(h.waits.length, 2);
  });

  it('holds no wait while hidden, offline, locked or revoked, and a refusal ends it after one run', async () => {
    const cases = [
      ['hidden', (h) => (h.visible = false)],
      ['offline', (h) => (h.online = false)],
      ['locked', (h) => (h.unlocked = false)],
      ['revoked', (h) => (h.account = { ...h.account, revokedAt: '2026-01-01T00:00:00.000Z' })],
      ['without relay', (h) => (h.account = { ...h.account, relayUrl: '' })],
    ];
    for (const [name, apply] of cases) {
      const h = harness();
      h.live.start();
      await flush();
      apply(h);
      h.live.stop();
      await flush();
      assert.equal(h.waits[0].signal.aborted, true, name);
      h.live.start();
      await flush();
      assert.equal(h.waits.length, 1, name);
      assert.equal(h.live.isRunning(), false, name);
    }
    // Hidden then visible again before the aborted wait settled: one loop goes on.
    const h = harness();
    h.live.start();
    await flush();
    h.live.stop();
    h.live.start();
    await flush();
    assert.equal(h.waits.length, 2);
    assert.equal(h.waits.filter((w) => !w.signal.aborted).length, 1);

    const refused = harness();
    refused.live.start();
    await flush();
    refused.lastWait().reject(Object.assign(new Error('Cet appareil a été révoqué.'), { status: 401 }));
    await flush();
    assert.equal(refused.runs, 1);
    assert.equal(refused.waits.length, 1);
    assert.equal(refused.live.isRunning(), false);
  });
});
