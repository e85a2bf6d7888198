import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { NONCE_BYTES, PROOF_PATH, PROOF_TICK, PROOF_TICKS, proveHost } from '../../web/js/lib/core/host-proof.js';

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
