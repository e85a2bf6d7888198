// Every connection is bounded, signed in or not: clients that pipeline requests and never read the
// answers, waits piled up by one owner's invite → wait → revoke loop, and waits beyond their caps.
// Attackers connect from other loopback addresses (127.0.0.2 and up), each a client address of its own.
import assert from 'node:assert/strict';
import net from 'node:net';
import { readdirSync } from 'node:fs';
import { describe, test } from 'node:test';

import { bootstrapSpace, join, openWait, pull, push, relayOn, request, startRelay, STORES } from './relay-fixture.mjs';
import { within } from '../support/load.mjs';

// Generous bounds on a busy machine; each is the longest a condition may take, never a pause.
const WAIT = 30_000;

// Resolves once `check()` holds, polling; rejects after `ms`.
async function until(ms, check, label) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`${label}: not within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Sends `count` pipelined health checks and never reads an answer; resolved once connected. The
// answers far outgrow the socket buffers, so the relay stalls writing them.
function pipeliner(relay, localAddress, count = 200000) {
  return new Promise((resolve, reject) => {
    const s = net.createConnection({ host: relay.host, port: relay.port, localAddress });
    s.on('error', () => {});
    s.once('connect', () => {
      s.pause();
      s.write('GET /healthz HTTP/1.1\r\nHost: relay\r\n\r\n'.repeat(count));
      resolve(s);
    });
    s.once('close', () => reject(new Error('closed before it was open')));
  });
}

// Resolves once the wait's request is out and has had a moment to be taken in (no answer is implied).
const sentAndSettled = async (wait, ms = 300) => {
  await wait.written;
  await Promise.race([wait.answer.catch(() => {}), new Promise((resolve) => setTimeout(resolve, ms))]);
};
const descriptors = (relay) => readdirSync(`/proc/${relay.proc.pid}/fd`).length;

describe('clients that never read their answers', () => {
  const cases = [
    // Deadlines far off: the newcomer gets a slot from a connection stalled on writing.
    { name: 'are evicted for a newcomer while the slots are full', args: ['--header-seconds', '300', '--write-seconds', '300'] },
    // A short write deadline: each is cut once its answer has waited that long for a reader.
    { name: 'are cut at their write deadline', args: ['--header-seconds', '300', '--write-seconds', '1'], cut: true },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const relay = await startRelay(t, { args: ['--max-connections', '8', '--max-connections-per-address', '4', ...c.args] });
      const owner = await bootstrapSpace(relay);
      const sockets = [];
      t.after(() => sockets.forEach((s) => s.destroy()));
      for (const from of ['127.0.0.2', '127.0.0.3']) for (let i = 0; i < 4; i++) sockets.push(await pipeliner(relay, from));
      // The relay has stopped reading them: their requests back up on this side.
      await until(WAIT, () => sockets.every((s) => s.closed || s.writableLength > 0), 'every pipeliner stalled');

      const health = await within(WAIT, request(relay, 'GET', '/healthz'), 'newcomer while every slot is taken');
      assert.equal(health.status, 200);
      const seq = await within(WAIT, push(relay, owner), 'push while attacked');
      assert.ok((await within(WAIT, pull(relay, owner, 0), 'pull while attacked')).some((r) => r.seq === seq));
      if (c.cut) await until(WAIT, () => sockets.every((s) => s.closed), 'every pipeliner cut off');
    });
  }
});

for (const store of STORES) {
  const { startRelay: startOn } = relayOn(store);

  describe(`waits on ${store.name}`, () => {
    test('beyond the cap of an address or of the relay, a wait is answered at once; refusals are logged', async (t) => {
      const relay = await startOn(t, { args: ['--wait-seconds', '300', '--max-waits', '3', '--max-waits-per-address', '2'] });
      const owner = await bootstrapSpace(relay);
      const devices = [owner];
      for (let i = 0; i < 4; i++) devices.push(await join(relay, owner, 'quenda'));
      const since = await push(relay, owner);
      const held = [];
      // Two from one address are held; a third from it is answered at once, and so is a fourth overall.
      for (const [device, from, heldOpen] of [
        [devices[1], '127.0.0.2', true],
        [devices[2], '127.0.0.2', true],
        [devices[3], '127.0.0.2', false],
        [devices[3], '127.0.0.3', true],
        [devices[4], '127.0.0.4', false],
      ]) {
        const wait = openWait(relay, device, since, from);
        if (heldOpen) {
          held.push(wait.answer);
          await sentAndSettled(wait);
        } else {
          assert.deepEqual((await within(WAIT, wait.answer, 'wait over a cap')).json, { news: false, message: 'rien de neuf' });
        }
      }
      // The held ones were not answered: the next push wakes them, like any wait.
      const seq = await push(relay, owner);
      const woken = await within(WAIT, Promise.all(held), 'held waits woken');
      for (const res of woken) assert.deepEqual(res.json, { news: true, seq });

      const refused = await within(WAIT, openWait(relay, { token: 'x'.repeat(43) }, 0).answer, 'refused wait');
      assert.equal(refused.status, 401);
      await until(WAIT, () => /GET \/v1\/sync\/wait 401 /.test(relay.stderr), 'refused wait logged');
      assert.ok(!relay.stderr.includes(owner.token), 'no token in the log');
    });

    test('an invite → wait → revoke loop under a low open-file limit: each wait is answered 401 at once, no descriptor is left', async (t) => {
      const relay = await startOn(t, {
        prefix: ['prlimit', '--nofile=160', '--'],
        args: ['--wait-seconds', '300', '--max-connections', '16'],
      });
      assert.match(relay.stdout, /Fichiers ouverts : 160 au plus ; attentes tenues à la fois : \d+ au plus\./);
      const owner = await bootstrapSpace(relay);
      const before = descriptors(relay);
      // More rounds than the process has descriptors.
      for (let round = 0; round < 200; round++) {
        const device = await join(relay, owner, 'quenda');
        const wait = openWait(relay, device, 0);
        await sentAndSettled(wait, 30);
        const res = await request(relay, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: device.deviceId } });
        assert.equal(res.status, 200);
        const ended = await within(WAIT, wait.answer, 'wait of the revoked device');
        assert.equal(ended.status, 401, `round ${round}`);
      }
      await until(WAIT, () => descriptors(relay) <= before + 8, 'descriptors given back');
      assert.equal((await within(WAIT, request(relay, 'GET', '/healthz'), 'health after the loop')).status, 200);
    });
  });
}
