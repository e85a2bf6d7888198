// Two relay processes over one PostgreSQL database, as behind a load balancer: each request may land
// on either, and every rule of the relay must hold as if there were one.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { describe, test } from 'node:test';

import { makeDevice } from '../support/sync-device.mjs';
import {
  bootstrapSpace,
  databaseFor,
  databaseName,
  devices,
  envelope,
  invitationBody,
  invite,
  join,
  pull,
  push,
  pushBody,
  readInfo,
  request,
  sharedPostgres,
  startRelay,
  tempDir,
} from './relay-fixture.mjs';

// Two relays started at the same moment over a fresh database, each with its own data folder.
async function twoRelays(t, args = []) {
  const base = await tempDir(t);
  const shared = path.join(base, 'shared');
  const url = await databaseFor(shared);
  const relays = await Promise.all(['a', 'b'].map((name) => startRelay(t, { dataDir: path.join(base, name), args: [...args, '--database', url] })));
  const printers = relays.filter((r) => r.stdout.includes("Secret d'activation"));
  return { a: relays[0], b: relays[1], db: databaseName(shared), printers };
}

// The owner of a fresh space, bootstrapped through the relay that drew the secret.
async function ownerOf(pair) {
  const [printer] = pair.printers;
  return bootstrapSpace(printer, { secret: (await readInfo(printer)).bootstrapSecret });
}

const statuses = (answers) => answers.map((a) => a.status).sort();

describe('two relay processes over one PostgreSQL database', () => {
  test('started together, they make the schema once and draw one bootstrap secret', async (t) => {
    const pair = await twoRelays(t);
    assert.equal(pair.printers.length, 1, 'exactly one process prints a secret');
    const pg = await sharedPostgres();
    assert.equal(await pg.sql(pair.db, 'SELECT count(*) FROM bootstrap_secrets'), '1');
    assert.equal(await pg.sql(pair.db, 'SELECT count(*) FROM velune_schema'), '1');
    // The secret works through the process that did not draw it too.
    const other = pair.printers[0] === pair.a ? pair.b : pair.a;
    await bootstrapSpace(other, { secret: (await readInfo(pair.printers[0])).bootstrapSecret });
  });

  test('50 concurrent claims of one invitation, spread over both, have exactly one winner', async (t) => {
    const pair = await twoRelays(t);
    const owner = await ownerOf(pair);
    const inv = await invite(pair.a, owner, 'quenda');
    const answers = await Promise.all(
      Array.from({ length: 50 }, (_, i) => request(i % 2 ? pair.b : pair.a, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } })),
    );
    const winners = answers.filter((a) => a.status === 200);
    assert.equal(winners.length, 1);
    assert.deepEqual(winners[0].json.envelope, inv.envelope);
    assert.deepEqual(statuses(answers.filter((a) => a.status !== 200)), Array(49).fill(404));
  });

  test('device, snapshot and photo quotas hold when writes arrive at both at once', async (t) => {
    const pair = await twoRelays(t, ['--max-devices', '5', '--max-space-snapshot-bytes', '40000', '--max-space-media-bytes', '10000']);
    const owner = await ownerOf(pair);
    const at = (i) => (i % 2 ? pair.b : pair.a);

    // Room for four more devices, twelve invitations at once.
    const bodies = Array.from({ length: 12 }, () => invitationBody('quenda'));
    const created = await Promise.all(bodies.map(({ body }, i) => request(at(i), 'POST', '/v1/pair/create', { token: owner.token, body })));
    assert.deepEqual(statuses(created), [...Array(4).fill(200), ...Array(8).fill(429)]);
    const members = bodies
      .filter((_, i) => created[i].status === 200)
      .map(({ pending }) => ({ ...pending, veluneId: owner.veluneId, memberId: 'quenda' }));
    assert.equal((await devices(pair.b, owner)).length, 5);

    // Five snapshots of about 12 kB for 40 kB of room: three fit, whichever process they reach.
    const pushes = await Promise.all(
      [owner, ...members].map((d, i) => request(at(i), 'POST', '/v1/sync/push', { token: d.token, body: pushBody(d, envelope(9000)) })),
    );
    assert.deepEqual(statuses(pushes), [200, 200, 200, 413, 413]);
    assert.equal((await pull(pair.b, owner, 0)).length, 3);

    // Eight photos of 3000 bytes for 10 000 bytes of room: three fit.
    const puts = await Promise.all(
      Array.from({ length: 8 }, (_, i) => request(at(i), 'PUT', `/v1/media/p${i}/display`, { token: owner.token, body: randomBytes(3000) })),
    );
    assert.deepEqual(statuses(puts), [200, 200, 200, 413, 413, 413, 413, 413]);
  });

  test("a revocation through one refuses the revoked device's writes at the other at once, and its reads once told", async (t) => {
    const pair = await twoRelays(t);
    const owner = await ownerOf(pair);
    const laptop = await join(pair.a, owner, 'tavrin');
    assert.deepEqual(await pull(pair.b, laptop, 0), []);

    // The revoked device floods invitations through the other process while the owner revokes it.
    const minted = [];
    const flood = [];
    for (let i = 0; i < 40; i++) {
      const { body, pending } = invitationBody('tavrin');
      minted.push({ pending, codeHash: body.codeHash });
      flood.push(request(pair.b, 'POST', '/v1/pair/create', { token: laptop.token, body }));
      if (i === 10) flood.push(request(pair.a, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: laptop.deviceId } }));
    }
    await Promise.all(flood);

    // A write checks inside its transaction; a read trusts the other's memory until its note arrives.
    const push = await request(pair.b, 'POST', '/v1/sync/push', { token: laptop.token, body: pushBody(laptop) });
    assert.equal(push.status, 401);
    assert.equal(push.json.error, 'Cet appareil a été révoqué.');
    let read;
    do read = await request(pair.b, 'GET', '/v1/sync/pull?since=0', { token: laptop.token });
    while (read.status === 200);
    assert.equal(read.status, 401);
    assert.equal(read.json.error, 'Cet appareil a été révoqué.');
    for (const [i, { pending, codeHash }] of minted.entries()) {
      const relay = i % 2 ? pair.a : pair.b;
      assert.notEqual((await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash } })).status, 200);
      assert.equal((await request(relay, 'GET', '/v1/devices', { token: pending.token })).status, 401);
    }
  });

  test('a cursor never passes a snapshot that commits later, with pushes racing on both', async (t) => {
    const pair = await twoRelays(t);
    const owner = await ownerOf(pair);
    const writers = [owner];
    for (let i = 0; i < 5; i++) writers.push(await join(pair.a, owner, i % 2 ? 'quenda' : 'tavrin'));
    const reader = await join(pair.b, owner, 'quenda');

    const last = new Map();
    let writing = true;
    const pushing = Promise.all(
      writers.map(async (d, w) => {
        for (let i = 0; i < 12; i++) last.set(d.deviceId, await push((i + w) % 2 ? pair.b : pair.a, d, envelope(2000)));
      }),
    ).finally(() => (writing = false));
    const seen = new Set();
    let cursor = 0;
    const readOnce = async (relay) => {
      for (const row of await pull(relay, reader, cursor)) {
        assert.ok(row.seq > cursor);
        seen.add(row.seq);
        cursor = row.seq;
      }
    };
    for (let i = 0; writing; i++) await readOnce(i % 2 ? pair.a : pair.b);
    await pushing;
    await readOnce(pair.a);
    for (const [deviceId, seq] of last) assert.ok(seen.has(seq), `the newest snapshot of ${deviceId} reached the reader`);
  });

  test("two devices sync through different processes with the page's own sync code", async (t) => {
    const pair = await twoRelays(t);
    const secret = (await readInfo(pair.printers[0])).bootstrapSecret;
    const a = makeDevice();
    await a.core.createOwner();
    await a.pairing.bootstrapRelay(pair.a.url, secret);
    const b = makeDevice();
    const { code } = await a.pairing.createInvitation('quenda');
    await b.pairing.claimInvitation(pair.b.url, code);
    assert.equal(b.account().relayUrl, pair.b.url);

    a.addIdea('Pique-nique au lac');
    await a.syncOwn();
    await b.syncOwn();
    assert.ok(b.ideaTitles().includes('Pique-nique au lac'));
    b.addIdea('Cinéma dimanche');
    await b.syncOwn();
    await a.syncOwn();
    assert.ok(a.ideaTitles().includes('Cinéma dimanche'));
  });
});
