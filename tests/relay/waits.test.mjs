// Waiting for news: a device holds one request open and the relay answers it when another device of
// its space pushes, or with « rien de neuf » once its time is up. Waiting devices hold no slot.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { bootstrapSpace, join, openWait, pull, push, readInfo, relayOn, request, runCommand, startRelay, tempDir } from './relay-fixture.mjs';
import path from 'node:path';
import { within } from '../support/load.mjs';

// Generous bounds on a busy machine; each is the longest a condition may take, never a pause.
const WAIT = 30_000;

const wait = (relay, device, since) => request(relay, 'GET', `/v1/sync/wait?since=${since}`, { token: device.token });

// Settles with 'pending' when the request has not been answered yet: lets a test show an answer has
// not come without waiting for it.
const settled = (promise) => Promise.race([promise, new Promise((resolve) => setImmediate(() => resolve('pending')))]);

describe('relay waits', () => {
  test('answers news from another device, at once or when it lands, never its own pushes', async (t) => {
    // A long wait time: every answer in this test must come from news or a replacement.
    const relay = await startRelay(t, { args: ['--wait-seconds', '300'] });
    const owner = await bootstrapSpace(relay);
    const quenda = await join(relay, owner, 'quenda');

    const first = await push(relay, owner);
    // Already above the cursor: answered at once with the highest seq, no envelope.
    const ready = await within(WAIT, wait(relay, quenda, 0), 'wait with news already there');
    assert.equal(ready.status, 200);
    assert.deepEqual(ready.json, { news: true, seq: first });

    // Nothing above the cursor: the wait stays open while the waiting device pushes itself.
    const pending = wait(relay, quenda, first);
    const own = await push(relay, quenda);
    assert.ok(own > first);
    // A request made after its own push reached the relay is answered by then if it was going to be.
    await pull(relay, quenda, 0);
    assert.equal(await settled(pending), 'pending', 'its own push woke the waiting device');

    // The partner's push wakes it with the new seq.
    const next = await push(relay, owner);
    const woken = await within(WAIT, pending, 'wait woken by a push');
    assert.deepEqual(woken.json, { news: true, seq: next });
    assert.match(woken.headers['access-control-allow-origin'] ?? '', /\*/);

    // Only the device's own snapshot lies above the cursor: that is no news either.
    const quiet = wait(relay, owner, next);
    await push(relay, owner);
    await pull(relay, owner, 0);
    assert.equal(await settled(quiet), 'pending');
    // A second wait of the same device replaces the first, which answers at once with nothing new.
    const replacing = wait(relay, owner, next);
    const replaced = await within(WAIT, quiet, 'replaced wait');
    assert.deepEqual(replaced.json, { news: false, message: 'rien de neuf' });
    const last = await push(relay, quenda);
    assert.deepEqual((await within(WAIT, replacing, 'replacing wait')).json, { news: true, seq: last });
  });

  test('refuses strangers and bad cursors, and says « rien de neuf » once its time is up', async (t) => {
    const relay = await startRelay(t, { args: ['--wait-seconds', '1'] });
    const owner = await bootstrapSpace(relay);
    const quenda = await join(relay, owner, 'quenda');
    const seq = await push(relay, owner);

    assert.equal((await request(relay, 'GET', '/v1/sync/wait?since=0')).status, 401);
    assert.equal((await request(relay, 'GET', '/v1/sync/wait?since=0', { token: 'x'.repeat(43) })).status, 401);
    const bad = await wait(relay, quenda, 'abc');
    assert.equal(bad.status, 400);
    assert.equal(typeof bad.json.error, 'string');
    assert.equal((await request(relay, 'POST', '/v1/sync/wait?since=0', { token: quenda.token, body: {} })).status, 405);

    const idle = await within(WAIT, wait(relay, quenda, seq), 'wait running out');
    assert.equal(idle.status, 200);
    assert.deepEqual(idle.json, { news: false, message: 'rien de neuf' });
  });

  test('hundreds of waiting devices hold no slot: other devices of the relay are served meanwhile', async (t) => {
    // Far fewer slots than waiting devices, all from one address: waits must count against neither cap.
    const relay = await startRelay(t, {
      args: [
        ...['--wait-seconds', '300', '--max-devices', '600', '--max-connections', '128', '--max-connections-per-address', '64'],
        // The waits' own cap per address is another matter (bounds.test.mjs).
        ...['--max-waits-per-address', '0'],
      ],
    });
    const owner = await bootstrapSpace(relay);
    await runCommand(relay.dataDir, 'mint-secret');
    const other = await bootstrapSpace(relay, { secret: (await readInfo(relay)).bootstrapSecret });
    const otherQuenda = await join(relay, other, 'quenda');

    const waiters = [];
    for (let i = 0; i < 499; i++) waiters.push(await join(relay, owner, i % 2 ? 'quenda' : 'tavrin'));
    waiters.push(owner);
    // Opened one after another, each once the previous one is sent: a burst of fresh connections
    // would meet the caps before their requests are read, which is what the caps are for.
    let answered = 0;
    const waits = [];
    for (const d of waiters) {
      const sent = openWait(relay, d, 0);
      waits.push(
        sent.answer.then((res) => {
          answered++;
          return res;
        }),
      );
      await sent.written;
    }
    // The pusher's own wait is still open when the relay stops.
    waits[1].catch(() => {});
    // Counted against either cap, these waits would have the relay refuse the next connections or
    // hold them in its listen queue.
    for (let round = 0; round < 3; round++) {
      const seq = await within(WAIT, push(relay, other), 'push while hundreds wait');
      const rows = await within(WAIT, pull(relay, otherQuenda, 0), 'pull while hundreds wait');
      assert.ok(rows.some((r) => r.seq === seq));
    }
    assert.equal(answered, 0, 'a wait was answered without news');

    // One push of the space wakes every other waiting device with its seq.
    const pusher = waiters[1];
    const seq = await push(relay, pusher);
    const answers = await within(WAIT * 2, Promise.all(waits.filter((_, i) => i !== 1)), 'waits woken');
    for (const res of answers) assert.deepEqual(res.json, { news: true, seq });
    assert.equal(await settled(waits[1]), 'pending', 'the pusher woke itself');
  });

  test('over PostgreSQL, a push through one relay process wakes a wait held by another', async (t) => {
    const pg = relayOn({ postgres: true });
    const dataDir = path.join(await tempDir(t), 'data');
    const first = await pg.startRelay(t, { dataDir, args: ['--wait-seconds', '300'] });
    const second = await pg.startRelay(t, { dataDir, args: ['--wait-seconds', '300'] });
    const owner = await bootstrapSpace(first);
    const quenda = await join(first, owner, 'quenda');
    const since = await push(second, quenda);
    const pending = wait(first, owner, 0);
    // Quenda's snapshot was already there: answered at once by the store.
    assert.deepEqual((await within(WAIT, pending, 'wait with news in the database')).json, { news: true, seq: since });
    const held = wait(first, owner, since);
    await pull(first, owner, 0);
    assert.equal(await settled(held), 'pending');
    const seq = await push(second, quenda);
    assert.deepEqual((await within(WAIT, held, 'wait woken through the database')).json, { news: true, seq });
  });
});
