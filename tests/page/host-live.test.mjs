import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  BEAT_EVERY,
  BEAT_PATH,
  HOST_GONE_MESSAGE,
  LIVE_PATH,
  QUICK_BREAK,
  REOPEN_PAUSE,
  createHostLiveness,
} from '../../web/js/lib/core/host-live.js';

// A host stand-in: each fetch takes the next scripted answer; a stream's body ends when the test
// says so. Timers are recorded, never run on their own.
function harness(answers) {
  const calls = [];
  const streams = [];
  const timers = { at: 0, timeouts: [], intervals: new Map(), nextId: 1 };
  const gone = [];
  const fetch = async (path, init = {}) => {
    calls.push({ path, method: init.method || 'GET', session: init.headers['X-Velune-Session'] });
    const answer = answers.shift();
    if (!answer || answer === 'refused') throw new TypeError('Failed to fetch');
    if (answer === 'stream') {
      let end;
      const ended = new Promise((resolve, reject) => (end = { resolve, reject }));
      const body = { getReader: () => ({ read: () => ended }) };
      streams.push(end);
      return { ok: true, status: 200, body };
    }
    return { ok: answer < 300, status: answer, body: null };
  };
  const live = createHostLiveness({
    fetch,
    session: 'tok',
    onGone: (message) => gone.push(message),
    timers: {
      setTimeout: (fn, ms) => timers.timeouts.push({ fn, ms }),
      setInterval: (fn, ms) => {
        timers.intervals.set(timers.nextId, { fn, ms });
        return timers.nextId++;
      },
      clearInterval: (id) => timers.intervals.delete(id),
      now: () => timers.at,
    },
  });
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { live, calls, streams, timers, gone, settle };
}

describe('host liveness', () => {
  it('holds one stream with the token, reopens it at once when it ends, and sends no beats meanwhile', async () => {
    const h = harness(['stream', 'stream']);
    h.live.open();
    await h.settle();
    h.live.open(); // a thaw while the stream is open changes nothing
    await h.settle();
    assert.deepEqual(h.calls, [{ path: LIVE_PATH, method: 'GET', session: 'tok' }]);
    assert.equal(h.live.state(), 'open');
    assert.equal(h.timers.intervals.size, 0);

    h.timers.at += QUICK_BREAK + 60_000;
    h.streams[0].resolve({ done: true });
    await h.settle();
    assert.equal(h.calls.length, 2);
    assert.equal(h.calls[1].path, LIVE_PATH);
    assert.equal(h.live.state(), 'open');
    assert.deepEqual(h.gone, []);
  });

  const endings = [
    { name: 'nothing listens any more', after: 'refused' },
    { name: 'another instance serves the port', after: 403 },
  ];
  for (const { name, after } of endings) {
    it(`tells the couple once and asks nothing more when ${name}`, async () => {
      const h = harness(['stream', after]);
      h.live.open();
      await h.settle();
      h.timers.at += 45_000; // frozen
      h.streams[0].reject(new TypeError('network error')); // the host's end, seen on thaw
      await h.settle();
      h.live.open(); // later wake-ups
      for (let i = 0; i < 3; i++) h.live.open();
      await h.settle();
      assert.deepEqual(h.gone, [HOST_GONE_MESSAGE]);
      assert.equal(h.live.state(), 'gone');
      assert.deepEqual(
        h.calls.map((c) => c.path),
        [LIVE_PATH, LIVE_PATH],
      );
      assert.equal(h.timers.intervals.size, 0);
      assert.equal(h.timers.timeouts.length, 0);
    });
  }

  it('falls back to heartbeats on a host without streams, and stops them once a stream opens', async () => {
    const h = harness([404, 204, 'stream']);
    h.live.open();
    await h.settle();
    assert.equal(h.live.state(), 'beating');
    const [[id, interval]] = [...h.timers.intervals];
    assert.equal(interval.ms, BEAT_EVERY);
    interval.fn();
    await h.settle();
    assert.deepEqual(h.calls[1], { path: BEAT_PATH, method: 'POST', session: 'tok' });

    h.live.open(); // a wake-up tries the stream again
    await h.settle();
    assert.equal(h.live.state(), 'open');
    assert.equal(h.timers.intervals.has(id), false);
  });

  it('waits before reopening a stream that keeps breaking as soon as it opens', async () => {
    const h = harness(['stream', 'stream']);
    h.live.open();
    await h.settle();
    h.timers.at += QUICK_BREAK - 1;
    h.streams[0].resolve({ done: true });
    await h.settle();
    assert.equal(h.calls.length, 1);
    assert.deepEqual(
      h.timers.timeouts.map((t) => t.ms),
      [REOPEN_PAUSE],
    );
    h.timers.timeouts[0].fn();
    await h.settle();
    assert.equal(h.calls.length, 2);
    assert.equal(h.live.state(), 'open');
  });
});
