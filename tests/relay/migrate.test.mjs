// A one-couple SQLite relay moved into PostgreSQL: the couple's devices, paired on the old relay, go
// on syncing and fetching their photos at the same address without pairing again.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { makeDevice } from '../support/sync-device.mjs';
import { databaseFor, invite, RELAY_BIN, readInfo, relayOn, request, startRelay, STORES, tempDir } from './relay-fixture.mjs';

const run = promisify(execFile);
const postgres = relayOn(STORES.find((s) => s.postgres));

describe('moving a SQLite relay into PostgreSQL', () => {
  test('copies devices, snapshots and photos, checks them, and the devices carry on', async (t) => {
    const old = await startRelay(t);
    const a = makeDevice();
    await a.core.createOwner();
    await a.pairing.bootstrapRelay(old.url, (await readInfo(old)).bootstrapSecret);
    const b = makeDevice();
    const { code } = await a.pairing.createInvitation('quenda');
    await b.pairing.claimInvitation(old.url, code);
    a.addIdea('Avant le déménagement');
    await a.syncOwn();
    await b.syncOwn();
    assert.ok(b.ideaTitles().includes('Avant le déménagement'));
    const photos = { display: randomBytes(2_500_000), thumb: randomBytes(20_000) };
    for (const [variant, bytes] of Object.entries(photos)) {
      const put = await request(old, 'PUT', `/v1/media/photo-1/${variant}`, { token: a.secrets.get('deviceToken'), body: bytes });
      assert.equal(put.status, 200);
    }
    // An invitation still pending moves too.
    const ownerDevice = { token: a.secrets.get('deviceToken'), veluneId: a.account().veluneId };
    await invite(old, ownerDevice, 'tavrin');
    await old.stop();

    const database = await databaseFor(old.dataDir);
    const migrate = () => run(RELAY_BIN, ['--data', old.dataDir, '--database', database, '--migrate-from-sqlite', old.dataDir]);
    const { stdout } = await migrate();
    // Two snapshots: Quenda's device published its public keys with its first run.
    assert.match(
      stdout,
      /^Copie vérifiée : 1 Velune, 3 appareils, 1 invitations, 2 snapshots \(\d+ octets\), 2 variantes de photos \(2520000 octets\), 1 secrets d'activation\.\n$/,
    );
    // A second copy into the same database finds the space there and writes nothing.
    await assert.rejects(migrate(), (e) => e.code === 1 && /est déjà dans la base\./.test(e.stderr));
    assert.equal((await postgres.runCommand(old.dataDir, 'check')).trim(), 'ok');

    // The new relay at the old address: the devices know nothing of the move.
    const moved = await postgres.startRelay(t, { dataDir: old.dataDir, listen: `127.0.0.1:${old.port}` });
    assert.equal(moved.url, old.url);
    assert.ok(!moved.stdout.includes('Secret'), 'the spent secret came along: no new one is drawn');
    b.addIdea('Après le déménagement');
    const status = await b.syncOwn();
    assert.equal(status.state, 'ok', JSON.stringify(status));
    await a.syncOwn();
    assert.ok(a.ideaTitles().includes('Après le déménagement'));
    for (const [variant, bytes] of Object.entries(photos)) {
      const got = await request(moved, 'GET', `/v1/media/photo-1/${variant}`, { token: b.secrets.get('deviceToken') });
      assert.equal(got.status, 200);
      assert.ok(got.bytes.equals(bytes), variant);
    }
  });
});

describe('operator mistakes around PostgreSQL', () => {
  test('are told in French, before anything is served or written', async (t) => {
    const data = path.join(await tempDir(t), 'data');
    const database = await databaseFor(data);
    const unreachable = (await databaseFor(path.join(data, 'other'))).replace(/relay_\w+/, 'absente');
    const cases = [
      { args: ['--database', 'mysql://relais/velune'], code: 2, error: /L'adresse de la base doit commencer par postgresql:\/\// },
      { args: ['--migrate-from-sqlite', data], code: 2, error: /donne aussi --database postgresql:\/\// },
      { args: ['--database', unreachable], code: 1, error: /Impossible d'ouvrir la base PostgreSQL/ },
      { args: ['--database', database, '--migrate-from-sqlite', path.join(data, 'nulle-part')], code: 1, error: /Aucune base SQLite/ },
      { args: ['backup', path.join(data, 'copie.sqlite3'), '--database', database], code: 1, error: /pg_dump/ },
    ];
    for (const c of cases) {
      await assert.rejects(run(RELAY_BIN, ['--data', data, ...c.args]), (e) => {
        assert.equal(e.code, c.code, c.args.join(' '));
        assert.match(e.stderr, c.error, c.args.join(' '));
        return true;
      });
    }
  });
});
