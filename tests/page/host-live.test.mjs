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
  holdOnePerProfile,
} from '../../web/js/lib/core/host-live.js';

// A host stand-in: each fetch takes the next scripted answer; a stream's body ends when the test
// says so; each proof takes the next scripted verdict (true when none is left), and is recorded
// among the calls as PROOF. Timers are recorded, never run on their own.
const PROOF = 'proof';
function harness(answers, verdicts = []) {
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
  const prove = async () => {
    calls.push({ path: PROOF });
    return verdicts.length ? verdicts.shift() : true;
  };
  const live = createHostLiveness({
    fetch,
    prove,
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
  it('proves the host before each opening, holds one stream with the token, reopens it at once when it ends, and sends no beats meanwhile', async () => {
    const h = harness(['stream', 'stream']);
    h.live.open();
    await h.settle();
    h.live.open(); // a thaw while the stream is open changes nothing
    await h.settle();
    assert.deepEqual(h.calls, [{ path: PROOF }, { path: LIVE_PATH, method: 'GET', session: 'tok' }]);
    assert.equal(h.live.state(), 'open');
    assert.equal(h.timers.intervals.size, 0);

    h.timers.at += QUICK_BREAK + 60_000;
    h.streams[0].resolve({ done: true });
    await h.settle();
    assert.deepEqual(
      h.calls.map((c) => c.path),
      [PROOF, LIVE_PATH, PROOF, LIVE_PATH],
    );
    assert.equal(h.live.state(), 'open');
    assert.deepEqual(h.gone, []);
  });

  const endings = [
    {
      name: 'nothing listens any more, or a listener that cannot prove itself',
      answers: ['stream'],
      verdicts: [true, false],
      asked: [PROOF, LIVE_PATH, PROOF],
    },
    {
      name: 'the host ends between its proof and the stream',
      answers: ['stream', 'refused'],
      verdicts: [],
      asked: [PROOF, LIVE_PATH, PROOF, LIVE_PATH],
    },
    { name: 'another instance serves the port', answers: ['stream', 403], verdicts: [], asked: [PROOF, LIVE_PATH, PROOF, LIVE_PATH] },
  ];
  for (const { name, answers, verdicts, asked } of endings) {
    it(`tells the couple once and asks nothing more when ${name}`, async () => {
      const h = harness(answers, verdicts);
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
        asked,
      );
      assert.equal(h.timers.intervals.size, 0);
      assert.equal(h.timers.timeouts.length, 0);
    });
  }

  it('sends nothing at all to a port whose listener cannot prove itself from the start', async () => {
    const h = harness([], [false]);
    h.live.open();
    await h.settle();
    assert.deepEqual(h.calls, [{ path: PROOF }]);
    assert.deepEqual(h.gone, [HOST_GONE_MESSAGE]);
  });

  it('falls back to heartbeats on a host without streams, proving it before each, and stops them once a stream opens', async () => {
    const h = harness([404, 204, 'stream']);
    h.live.open();
    await h.settle();
    assert.equal(h.live.state(), 'beating');
    const [[id, interval]] = [...h.timers.intervals];
    assert.equal(interval.ms, BEAT_EVERY);
    interval.fn();
    await h.settle();
    assert.deepEqual(h.calls.slice(2), [{ path: PROOF }, { path: BEAT_PATH, method: 'POST', session: 'tok' }]);

    h.live.open(); // a wake-up tries the stream again
    await h.settle();
    assert.equal(h.live.state(), 'open');
    assert.equal(h.timers.intervals.has(id), false);
  });

  it('sends no heartbeat to a listener that cannot prove itself, and ends', async () => {
    const h = harness([404], [true, false]);
    h.live.open();
    await h.settle();
    const [[, interval]] = [...h.timers.intervals];
    interval.fn();
    await h.settle();
    assert.deepEqual(
      h.calls.map((c) => c.path),
      [PROOF, LIVE_PATH, PROOF],
    );
    assert.deepEqual(h.gone, [HOST_GONE_MESSAGE]);
    assert.equal(h.timers.intervals.size, 0);
  });

  it('waits before reopening a stream that keeps breaking as soon as it opens', async () => {
    const h = harness(['stream', 'stream']);
    h.live.open();
    await h.settle();
    h.timers.at += QUICK_BREAK - 1;
    h.streams[0].resolve({ done: true });
    await h.settle();
    assert.equal(h.calls.length, 2);
    assert.deepEqual(
      h.timers.timeouts.map((t) => t.ms),
      [REOPEN_PAUSE],
    );
    h.timers.timeouts[0].fn();
    await h.settle();
    assert.equal(h.calls.length, 4);
    assert.equal(h.live.state(), 'open');
  });

  it('ends quietly when the host was found gone elsewhere, even with an opening under way', async () => {
    const h = harness(['stream']);
    h.live.open(); // its proof is under way
    h.live.end();
    await h.settle();
    h.live.open();
    await h.settle();
    assert.deepEqual(h.calls, [{ path: PROOF }], 'the stream is not opened after the end');
    assert.deepEqual(h.gone, [], 'whoever found it told the couple');
    assert.equal(h.live.state(), 'gone');
  });
});

describe('one stream per profile', () => {
  const without = [
    { name: 'a browser without Web Locks', locks: undefined },
    { name: 'Web Locks that refuse the request', locks: { request: () => Promise.reject(new DOMException('refused', 'SecurityError')) } },
  ];
  for (const { name, locks } of without) {
    it(`every window holds its own stream in ${name}`, async () => {
      let held = 0;
      const holding = holdOnePerProfile(locks, 'velune-host-live:tok', () => (held += 1));
      await new Promise((resolve) => setImmediate(resolve));
      assert.equal(held, 1);
      assert.equal(holding(), true);
    });
  }

  it('a waiting window holds nothing until the lock is its own, then for its whole life', async () => {
    let grant;
    const requested = [];
    const locks = {
      request: (name, callback) => {
        requested.push(name);
        grant = callback;
        return new Promise(() => {});
      },
    };
    let held = 0;
    const holding = holdOnePerProfile(locks, 'velune-host-live:tok', () => (held += 1));
    assert.deepEqual(requested, ['velune-host-live:tok']);
    assert.equal(holding(), false);
    assert.equal(held, 0);
    const kept = grant();
    assert.equal(held, 1);
    assert.equal(holding(), true);
    const released = await Promise.race([kept.then(() => 'released'), new Promise((resolve) => setImmediate(() => resolve('kept')))]);
    assert.equal(released, 'kept');
  });
});
