import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { NONCE_BYTES, PROOF_PATH, PROOF_TICK, PROOF_TICKS, proveHost } from '../../web/js/lib/core/host-proof.js';
import { HOST_GONE_MESSAGE } from '../../web/js/lib/core/host-live.js';
import { createWorkerSealer } from '../../web/js/lib/photos/worker-sealer.js';

const SESSION = 'pZ3kq0v7c1yWm2LrXo9bT4eN6sHd8uJf5gAiVtQwE0M';
const hmac = (key, bytes) => createHmac('sha256', key).update(bytes).digest('base64url');
const settle = () => new Promise((resolve) => setImmediate(resolve));

// A listener on the port: `answer(nonce, url)` makes its reply (a Response, or a promise of one, or
// throws as a refused connection does). Every request is recorded with its headers; the window's
// interval ticks only when the test says so.
function listener(answer) {
  const asked = [];
  const ticks = new Map();
  let nextId = 1;
  const fetch = async (url, init = {}) => {
    asked.push({ url, headers: { ...(init.headers || {}) } });
    const nonce = Buffer.from(new URL(url, 'http://127.0.0.1:37654').searchParams.get('nonce') ?? '', 'base64url');
    return answer(nonce, url);
  };
  const timers = {
    setInterval: (fn, ms) => {
      ticks.set(nextId, { fn, ms });
      return nextId++;
    },
    clearInterval: (id) => ticks.delete(id),
  };
  const tick = (n) => {
    for (let i = 0; i < n; i++) for (const { fn } of [...ticks.values()]) fn();
  };
  const prove = () => proveHost({ fetch, session: SESSION, crypto: globalThis.crypto, timers });
  return { asked, ticks, tick, prove };
}

const json = (value, status = 200) => new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

describe('the host proof', () => {
  it('accepts the HMAC of its own fresh nonce under the session, asked without the session', async () => {
    const l = listener((nonce) => json({ proof: hmac(SESSION, nonce) }));
    assert.equal(await l.prove(), true);
    assert.equal(await l.prove(), true);
    assert.equal(l.asked.length, 2);
    const nonces = l.asked.map(({ url }) => {
      const at = new URL(url, 'http://127.0.0.1:37654');
      assert.equal(at.pathname, PROOF_PATH);
      assert.deepEqual([...at.searchParams.keys()], ['nonce']);
      return at.searchParams.get('nonce');
    });
    for (const nonce of nonces) {
      assert.match(nonce, /^[A-Za-z0-9_-]{43}$/);
      assert.equal(Buffer.from(nonce, 'base64url').length, NONCE_BYTES);
    }
    assert.notEqual(nonces[0], nonces[1], 'a fresh nonce each time');
    for (const { headers } of l.asked) assert.deepEqual(Object.keys(headers), [], 'no session, no header at all');
    assert.equal(l.ticks.size, 0, 'its wait is over');
  });

  const refusals = [
    { name: 'a proof under another session', answer: (nonce) => json({ proof: hmac(`${SESSION}x`, nonce) }) },
    { name: 'a proof of another nonce', answer: (nonce) => json({ proof: hmac(SESSION, Buffer.concat([nonce, Buffer.from([0])])) }) },
    { name: 'the right proof cut short', answer: (nonce) => json({ proof: hmac(SESSION, nonce).slice(0, 42) }) },
    { name: 'the session itself for a proof', answer: () => json({ proof: SESSION }) },
    { name: 'the nonce sent back', answer: (nonce) => json({ proof: nonce.toString('base64url') }) },
    { name: 'no proof in a 200', answer: () => json({ ok: true }) },
    { name: 'a proof that is no text', answer: (nonce) => json({ proof: [...Buffer.from(hmac(SESSION, nonce), 'base64url')] }) },
    { name: 'a proof that is no base64', answer: () => json({ proof: '%%%%' }) },
    { name: 'an answer that is no JSON', answer: () => new Response('<html>bonjour</html>', { status: 200 }) },
    { name: 'the right proof under an error status', answer: (nonce) => json({ proof: hmac(SESSION, nonce) }, 404) },
    { name: 'a refused connection', answer: () => Promise.reject(new TypeError('Failed to fetch')) },
  ];
  for (const { name, answer } of refusals) {
    it(`refuses ${name}`, async () => {
      const l = listener(answer);
      assert.equal(await l.prove(), false);
      assert.equal(l.ticks.size, 0);
    });
  }

  it('waits for a slow proof while its window ticks, and takes it when it comes in time', async () => {
    let reply;
    const l = listener((nonce) => new Promise((resolve) => (reply = () => resolve(json({ proof: hmac(SESSION, nonce) })))));
    let verdict = null;
    const proving = l.prove().then((v) => (verdict = v));
    await settle();
    assert.deepEqual(
      [...l.ticks.values()].map((t) => t.ms),
      [PROOF_TICK],
    );
    l.tick(PROOF_TICKS - 1);
    await settle();
    assert.equal(verdict, null, 'still waiting');
    reply();
    assert.equal(await proving, true);
    assert.equal(l.ticks.size, 0);
  });

  it('gives a proof up after its ticks, and a late right answer changes nothing', async () => {
    let reply;
    const l = listener((nonce) => new Promise((resolve) => (reply = () => resolve(json({ proof: hmac(SESSION, nonce) })))));
    const verdict = l.prove();
    await settle();
    l.tick(PROOF_TICKS);
    assert.equal(await verdict, false);
    assert.equal(l.ticks.size, 0);
    reply();
    await settle();
    assert.equal(await verdict, false);
  });
});

// A window whose port is held by a listener that knows `key` (or by nothing to prove, with no host):
// its workers answer each job at once, and its idle timer runs when the test says so.
function photoWindow({ host = true, key = SESSION } = {}) {
  const win = new EventTarget();
  const asked = [];
  const started = [];
  const gone = [];
  const timeouts = new Map();
  let nextTimeout = 1;
  class Worker {
    constructor(url) {
      started.push(url);
    }
    postMessage({ id }) {
      queueMicrotask(() => this.onmessage({ data: { id, ok: true, result: `sealed ${id}` } }));
    }
    terminate() {}
  }
  Object.assign(win, {
    VELUNE_WINDOWS_HOST: host ? { secure: true, session: SESSION } : undefined,
    crypto: globalThis.crypto,
    CustomEvent,
    Worker,
    OffscreenCanvas: class {},
    createImageBitmap: () => {},
    setInterval: () => 0,
    clearInterval: () => {},
    setTimeout: (fn) => (timeouts.set(nextTimeout, fn), nextTimeout++),
    clearTimeout: (id) => timeouts.delete(id),
    fetch: async (url) => {
      asked.push(url);
      const nonce = Buffer.from(new URL(url, 'http://127.0.0.1:37654').searchParams.get('nonce'), 'base64url');
      return json({ proof: hmac(key, nonce) });
    },
  });
  win.addEventListener('velune:host-gone', (event) => gone.push(event.detail.message));
  const idle = () => [...timeouts.values()].forEach((fn) => fn());
  return { win, asked, started, gone, idle };
}

describe('code loaded after the boot', () => {
  const WORKER = 'assets/js/photo-worker.js';

  it('starts the photo worker once its host has proved itself, and proves it again at each start', async () => {
    const w = photoWindow();
    const sealer = createWorkerSealer(w.win, WORKER);
    assert.deepEqual(await Promise.all([sealer.prepare(), sealer.prepare()]), ['sealed 1', 'sealed 2']);
    assert.deepEqual(w.started, [WORKER]);
    assert.equal(w.asked.length, 1, 'one proof for one start');
    w.idle();
    assert.equal(await sealer.prepare(), 'sealed 3');
    assert.deepEqual(w.started, [WORKER, WORKER]);
    assert.equal(w.asked.length, 2);
    assert.ok(w.asked.every((url) => url.startsWith(`${PROOF_PATH}?nonce=`)));
    assert.deepEqual(w.gone, []);
  });

  it('asks a listener that cannot prove itself for no worker, and tells the host has gone', async () => {
    const w = photoWindow({ key: 'another-session' });
    const sealer = createWorkerSealer(w.win, WORKER);
    await assert.rejects(sealer.prepare(), (error) => error.message === HOST_GONE_MESSAGE && !error.fallback);
    assert.deepEqual(w.started, []);
    assert.deepEqual(w.gone, [HOST_GONE_MESSAGE]);
  });

  it('asks for no proof where the page has no host', async () => {
    const w = photoWindow({ host: false });
    assert.equal(await createWorkerSealer(w.win, WORKER).prepare(), 'sealed 1');
    assert.deepEqual(w.started, [WORKER]);
    assert.deepEqual(w.asked, []);
  });
});
