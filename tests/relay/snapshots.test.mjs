// Snapshots: sequence numbers only grow, each device keeps only its newest whole snapshot, and a kill
// in the middle of pushes leaves a sound database.
import assert from 'node:assert/strict';
import { mkdir, rm } from 'node:fs/promises';
import { describe, test } from 'node:test';

import { bootstrapSpace, envelope, join, pull, push, pushBody, relayOn, request, STORES } from './relay-fixture.mjs';

for (const store of STORES) {
  const { startRelay, runCommand, backup } = relayOn(store);

  describe(`relay snapshots on ${store.name}`, () => {
    test('retention keeps the newest snapshot of each device; cursors see every newer one', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const quenda = await join(relay, owner, 'quenda');

      const seqs = [];
      const latest = new Map();
      for (let i = 0; i < 9; i++) {
        const device = i % 3 === 2 ? quenda : owner;
        const env = envelope(100 + i);
        seqs.push(await push(relay, device, env));
        latest.set(device.deviceId, { seq: seqs.at(-1), env });
      }
      for (let i = 1; i < seqs.length; i++) assert.ok(seqs[i] > seqs[i - 1], 'seq strictly increasing');

      // A fresh cursor pulls one snapshot per device, in sequence order, each the device's newest.
      const fresh = await pull(relay, quenda, 0);
      assert.deepEqual(
        fresh,
        [...latest.entries()]
          .map(([deviceId, { seq, env }]) => ({
            seq,
            deviceId,
            memberId: deviceId === quenda.deviceId ? 'quenda' : 'tavrin',
            keyEpoch: 0,
            envelope: env,
          }))
          .sort((x, y) => x.seq - y.seq),
      );

      // A cursor from the middle sees only rows above it; older rows of a device are gone for good.
      const mid = seqs[4];
      const rows = await pull(relay, quenda, mid);
      assert.ok(rows.every((r) => r.seq > mid));
      assert.deepEqual(
        rows.map((r) => r.seq),
        fresh.filter((r) => r.seq > mid).map((r) => r.seq),
      );
      assert.deepEqual(await pull(relay, quenda, seqs.at(-1)), []);
      // An absent cursor counts as zero.
      const bare = await request(relay, 'GET', '/v1/sync/pull', { token: owner.token });
      assert.deepEqual(bare.json.snapshots, fresh);
    });

    test('a kill during pushes leaves the database sound and each row whole', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const quenda = await join(relay, owner, 'quenda');
      const sent = new Map();
      // Killed once a few pushes have been answered, so others are surely half received or half written.
      let answered = 0;
      let killed;
      const fire = (device) => {
        const env = envelope(150_000);
        sent.set(env.iv, env);
        return request(relay, 'POST', '/v1/sync/push', { token: device.token, body: pushBody(device, env) }).then(
          (res) => {
            if (res.status === 200 && ++answered === 3) killed = relay.kill();
          },
          () => {},
        );
      };
      const inFlight = [];
      for (let i = 0; i < 40; i++) inFlight.push(fire(i % 2 ? quenda : owner));
      await Promise.all(inFlight);
      assert.ok(killed, 'the relay answered three pushes before the kill');
      await killed;
      assert.ok(answered < 40);

      assert.equal((await runCommand(relay.dataDir, 'check')).trim(), 'ok');
      const again = await startRelay(t, { dataDir: relay.dataDir });
      const rows = await pull(again, owner, 0);
      assert.ok(rows.length <= 2);
      assert.equal(new Set(rows.map((r) => r.deviceId)).size, rows.length);
      for (const row of rows) assert.deepEqual(row.envelope, sent.get(row.envelope.iv));
      // The relay carries on where it stopped.
      const seq = await push(again, owner);
      assert.ok(rows.every((r) => r.seq < seq));
    });

    test('a backup copies a consistent database while the relay runs', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const env = envelope(2000);
      const seq = await push(relay, owner, env);
      const copyDir = `${relay.dataDir}-copy`;
      t.after(() => rm(copyDir, { recursive: true, force: true }));
      await mkdir(copyDir);
      await backup(relay, copyDir);
      const restored = await startRelay(t, { dataDir: copyDir });
      assert.deepEqual(await pull(restored, owner, 0), [{ seq, deviceId: owner.deviceId, memberId: 'tavrin', keyEpoch: 0, envelope: env }]);
    });
  });
}
