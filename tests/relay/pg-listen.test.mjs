// Two relay processes over one PostgreSQL database answer the token check and "nothing above this
// cursor" from memory, kept current by the database's notifications. What one process commits, the
// other honours once the note has arrived; while a process cannot listen, it asks the database.
import assert from 'node:assert/strict';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { before, describe, test } from 'node:test';

import {
  bootstrapSpace,
  databaseFor,
  databaseName,
  envelope,
  join,
  openWait,
  pull,
  push,
  pushBody,
  readInfo,
  request,
  sharedPostgres,
  startRelay,
  suiteScope,
  tempDir,
} from './relay-fixture.mjs';

// Polls `probe` until it answers something truthy; the test's own timeout bounds it.
async function until(probe) {
  for (;;) {
    const value = await probe();
    if (value) return value;
    await sleep(10);
  }
}

const scope = suiteScope();
let a, b, db, owner;
before(async () => {
  const base = await tempDir(scope);
  const url = await databaseFor(path.join(base, 'shared'));
  db = databaseName(path.join(base, 'shared'));
  [a, b] = await Promise.all(['a', 'b'].map((name) => startRelay(scope, { dataDir: path.join(base, name), args: ['--database', url] })));
  const printer = a.stdout.includes("Secret d'activation") ? a : b;
  owner = await bootstrapSpace(printer, { secret: (await readInfo(printer)).bootstrapSecret });
});

// The newest seq a device can pull through `relay`.
const newest = async (relay, device) => Math.max(0, ...(await pull(relay, device, 0)).map((r) => r.seq));

describe('relay processes answering from memory over one PostgreSQL database', () => {
  test('a revocation through one is refused by the other at once for writes, and for everything once its note arrives', async () => {
    const laptop = await join(a, owner, 'tavrin');
    // Known to b's memory, with a wait held there.
    await pull(b, laptop, 0);
    const since = await newest(b, laptop);
    const wait = openWait(b, laptop, since);
    await wait.written;
    await request(a, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: laptop.deviceId } });

    const write = await request(b, 'POST', '/v1/sync/push', { token: laptop.token, body: pushBody(laptop) });
    assert.equal(write.status, 401);
    const read = await until(async () => {
      const res = await request(b, 'GET', `/v1/sync/pull?since=${since}`, { token: laptop.token });
      return res.status !== 200 && res;
    });
    assert.equal(read.status, 401);
    assert.equal(read.json.error, 'Cet appareil a été révoqué.');
    assert.equal((await wait.answer).status, 401);
  });

  test('pushes through both reach a reader through either, each seq once and in order, never "nothing new" after news', async () => {
    const phone = await join(a, owner, 'quenda');
    const tablet = await join(b, owner, 'quenda');
    const reader = await join(b, owner, 'tavrin');
    // Which device pushes through which process, and which process the reader waits and pulls at.
    const rounds = [
      [owner, a, b],
      [phone, b, a],
      [tablet, a, a],
      [owner, b, b],
      [phone, a, b],
      [tablet, b, a],
      [owner, a, b],
      [phone, b, b],
    ];
    let cursor = await newest(a, reader);
    const pushed = [];
    const seen = [];
    for (const [writer, via, readAt] of rounds) {
      const wait = openWait(readAt, reader, cursor);
      await wait.written;
      pushed.push(await push(via, writer, envelope(500)));
      const { status, json } = await wait.answer;
      assert.equal(status, 200);
      assert.deepEqual(json, { news: true, seq: pushed.at(-1) });
      const rows = await pull(readAt, reader, cursor);
      assert.deepEqual(
        rows.map((r) => r.seq),
        [pushed.at(-1)],
      );
      seen.push(...rows.map((r) => r.seq));
      cursor = rows.at(-1).seq;
      assert.deepEqual(await pull(readAt, reader, cursor), []);
    }
    assert.deepEqual(seen, pushed);
    assert.deepEqual(
      [...pushed].sort((x, y) => x - y),
      pushed,
    );
  });

  test('a process whose notification connection is cut asks the database meanwhile, then listens again and catches up', async () => {
    const pg = await sharedPostgres();
    const writer = await join(a, owner, 'quenda');
    const reader = await join(a, owner, 'tavrin');
    const doomed = await join(a, owner, 'quenda');
    // All three known to b's memory, and the space's snapshots too.
    for (const d of [writer, reader, doomed]) await pull(b, d, 0);
    let cursor = await newest(b, reader);

    // b cannot listen again until the database takes connections anew.
    await pg.sql('postgres', `ALTER DATABASE ${db} ALLOW_CONNECTIONS false`);
    try {
      const cut = await pg.sql(
        'postgres',
        `SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'velune-relay listen ${b.proc.pid}'`,
      );
      assert.equal(cut, 't');
      await until(() => b.stderr.includes('écoute des envois de la base interrompue'));

      // Unheard by b, and still answered right by it.
      const seq = await push(a, writer, envelope(300));
      assert.deepEqual(
        (await pull(b, reader, cursor)).map((r) => r.seq),
        [seq],
      );
      cursor = seq;
      await request(a, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: doomed.deviceId } });
      assert.equal((await request(b, 'GET', '/v1/sync/pull?since=0', { token: doomed.token })).status, 401);

      // A wait held while b is deaf; the push it misses is found once b listens again.
      const wait = openWait(b, reader, cursor);
      await wait.written;
      const missed = await push(a, writer, envelope(300));
      await pg.sql('postgres', `ALTER DATABASE ${db} ALLOW_CONNECTIONS true`);
      assert.deepEqual((await wait.answer).json, { news: true, seq: missed });
      await until(() => b.stderr.includes('écoute des envois de la base rétablie'));
      cursor = missed;
    } finally {
      await pg.sql('postgres', `ALTER DATABASE ${db} ALLOW_CONNECTIONS true`);
    }

    // Listening again: a push through a wakes a wait at b.
    const wait = openWait(b, reader, cursor);
    await wait.written;
    const seq = await push(a, writer, envelope(300));
    assert.deepEqual((await wait.answer).json, { news: true, seq });
    assert.deepEqual(
      (await pull(b, reader, cursor)).map((r) => r.seq),
      [seq],
    );
  });
});
