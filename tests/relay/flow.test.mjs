// The relay as the page uses it: bootstrap, invitations, sync, devices, revocation and photos,
// then the same data after a restart.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import { mkdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import {
  bootstrapBody,
  bootstrapSpace,
  devices,
  envelope,
  invite,
  newToken,
  pull,
  push,
  readInfo,
  RELAY_BIN,
  relayOn,
  request,
  STORES,
  tempDir,
  veluneIdOf,
} from './relay-fixture.mjs';

const run = promisify(execFile);
const haveScript = await run('script', ['--version']).then(
  () => true,
  () => false,
);

for (const store of STORES) {
  const { startRelay, runCommand } = relayOn(store);

  describe(`relay flow on ${store.name}`, () => {
    test('bootstrap, invite, claim, push, pull, devices, revoke and media', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay, { label: 'PC Windows' });

      // Invitation for Quenda: the pending device's token works as soon as the envelope is claimed.
      const inv = await invite(relay, owner, 'quenda');
      const claim = await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } });
      assert.equal(claim.status, 200);
      assert.deepEqual(claim.json.envelope, inv.envelope);
      const quenda = inv.device;

      // Envelopes travel unchanged, seq grows, each side sees both rows in order.
      const ownerEnv = envelope(300);
      const quendaEnv = envelope(500);
      const s1 = await push(relay, owner, ownerEnv);
      const s2 = await push(relay, quenda, quendaEnv);
      assert.ok(s2 > s1);
      for (const reader of [owner, quenda]) {
        const rows = await pull(relay, reader, 0);
        assert.deepEqual(rows, [
          { seq: s1, deviceId: owner.deviceId, memberId: 'tavrin', keyEpoch: 0, envelope: ownerEnv },
          { seq: s2, deviceId: quenda.deviceId, memberId: 'quenda', keyEpoch: 0, envelope: quendaEnv },
        ]);
      }
      assert.deepEqual(await pull(relay, owner, s2), []);
      assert.deepEqual(
        (await pull(relay, owner, s1)).map((r) => r.seq),
        [s2],
      );

      // Both devices listed, seen, with their profiles; the invited one has no label of its own.
      const list = await devices(relay, quenda);
      assert.deepEqual(
        list.map(({ deviceId, memberId, deviceLabel, revoked }) => ({ deviceId, memberId, deviceLabel, revoked })),
        [
          { deviceId: owner.deviceId, memberId: 'tavrin', deviceLabel: 'PC Windows', revoked: false },
          { deviceId: quenda.deviceId, memberId: 'quenda', deviceLabel: '', revoked: false },
        ],
      );
      for (const d of list) {
        assert.match(d.lastSeenAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
        assert.ok(Math.abs(Date.parse(d.lastSeenAt) - Date.now()) < 5000);
      }

      // Photos: stored bytes come back as they were, per variant; DELETE drops every variant.
      const display = randomBytes(150_000);
      const thumb = randomBytes(20_000);
      const id = randomUUID();
      for (const [variant, bytes] of [
        ['display', display],
        ['thumb', thumb],
      ]) {
        const put = await request(relay, 'PUT', `/v1/media/${id}/${variant}`, { token: owner.token, body: bytes });
        assert.equal(put.status, 200, put.text);
      }
      const got = await request(relay, 'GET', `/v1/media/${id}/display`, { token: quenda.token });
      assert.equal(got.status, 200);
      assert.equal(got.headers['content-type'], 'application/octet-stream');
      assert.ok(got.bytes.equals(display));
      assert.ok((await request(relay, 'GET', `/v1/media/${id}/thumb`, { token: quenda.token })).bytes.equals(thumb));
      assert.equal((await request(relay, 'DELETE', `/v1/media/${id}`, { token: quenda.token })).status, 200);
      for (const variant of ['display', 'thumb']) {
        const gone = await request(relay, 'GET', `/v1/media/${id}/${variant}`, { token: owner.token });
        assert.equal(gone.status, 404);
        assert.equal(gone.json.error, 'Photo absente du relais.');
      }
      // Deleting what is not there is still a success: the page's delete queue must be able to finish.
      assert.equal((await request(relay, 'DELETE', `/v1/media/${id}`, { token: owner.token })).status, 200);

      // Revocation by the owner: the device is marked and its token refused from then on.
      const revoke = await request(relay, 'POST', '/v1/devices/revoke', {
        token: owner.token,
        body: { deviceId: quenda.deviceId },
      });
      assert.equal(revoke.status, 200, revoke.text);
      const after = await devices(relay, owner);
      assert.equal(after.find((d) => d.deviceId === quenda.deviceId).revoked, true);
      const refused = await request(relay, 'GET', '/v1/sync/pull?since=0', { token: quenda.token });
      assert.equal(refused.status, 401);
      assert.equal(refused.json.error, 'Cet appareil a été révoqué.');
    });

    test('the first start writes an owner-only info file, prints only its path off a terminal, and a secret bootstraps one space', async (t) => {
      const relay = await startRelay(t, { args: ['--public-url', 'https://relais.example.org/'] });
      const info = await readInfo(relay);
      assert.equal(info.relayUrl, 'https://relais.example.org');
      assert.match(info.bootstrapSecret, /^[A-Za-z0-9_-]{43}$/);
      assert.equal((await stat(`${relay.dataDir}/relay-info.json`)).mode & 0o777, 0o600);
      assert.equal((await stat(relay.dataDir)).mode & 0o777, 0o700);
      // Standard output is a pipe here, as under a service manager that keeps it in a log.
      assert.ok(relay.stdout.includes(`${relay.dataDir}/relay-info.json`), relay.stdout);
      assert.ok(!relay.stdout.includes(info.bootstrapSecret));
      assert.ok(!relay.stderr.includes(info.bootstrapSecret));

      const owner = { veluneId: veluneIdOf(), deviceId: randomUUID(), token: newToken() };
      const send = (device, secret = info.bootstrapSecret) =>
        request(relay, 'POST', '/v1/bootstrap', { headers: { 'X-Bootstrap-Secret': secret }, body: bootstrapBody(device) });

      assert.equal((await send(owner)).status, 200);
      // The page may retry: the same space, device and token succeed again and change nothing.
      assert.equal((await send(owner)).status, 200);
      assert.equal((await devices(relay, owner)).length, 1);

      const cases = [
        {
          name: 'another space with the used secret',
          device: { veluneId: veluneIdOf(), deviceId: randomUUID(), token: newToken() },
          status: 409,
          error: "Ce secret d'activation a déjà servi pour un autre Velune.",
        },
        {
          name: 'the same space with another device',
          device: { veluneId: owner.veluneId, deviceId: randomUUID(), token: newToken() },
          status: 409,
          error: 'Ce Velune est déjà initialisé sur ce relais.',
        },
        {
          name: 'the same device with another token',
          device: { ...owner, token: newToken() },
          status: 409,
          error: 'Ce Velune est déjà initialisé sur ce relais.',
        },
        {
          name: 'a wrong secret',
          device: { veluneId: veluneIdOf(), deviceId: randomUUID(), token: newToken() },
          secret: 'x'.repeat(43),
          status: 401,
          error: "Secret d'activation invalide.",
        },
      ];
      for (const c of cases) {
        const res = await send(c.device, c.secret);
        assert.equal(res.status, c.status, c.name);
        assert.equal(res.json.error, c.error, c.name);
      }
      const missing = await request(relay, 'POST', '/v1/bootstrap', { body: bootstrapBody(owner) });
      assert.equal(missing.status, 401);
      assert.equal(missing.json.error, "Secret d'activation manquant.");
      assert.equal((await devices(relay, owner)).length, 1);

      // A fresh secret from the command, taken while the relay runs, opens a second space.
      const minted = await runCommand(relay.dataDir, 'mint-secret');
      const info2 = await readInfo(relay);
      const secret2 = info2.bootstrapSecret;
      assert.notEqual(secret2, info.bootstrapSecret);
      assert.equal(info2.relayUrl, 'https://relais.example.org');
      assert.ok(!minted.includes(secret2));
      assert.ok(minted.includes(`${relay.dataDir}/relay-info.json`), minted);
      assert.equal((await stat(`${relay.dataDir}/relay-info.json`)).mode & 0o777, 0o600);
      const other = { veluneId: veluneIdOf(), deviceId: randomUUID(), token: newToken() };
      assert.equal((await send(other, secret2)).status, 200);
    });

    test('an operator secret from the environment replaces the drawn one', async (t) => {
      const secret = 'secret-choisi-par-l-operateur-' + randomUUID();
      const relay = await startRelay(t, { env: { VELUNE_RELAY_BOOTSTRAP_SECRET: secret } });
      assert.ok(!relay.stdout.includes("Secret d'activation"));
      await assert.rejects(readInfo(relay), { code: 'ENOENT' });
      await bootstrapSpace(relay, { secret });
    });

    test('on a terminal a drawn secret is shown once', { skip: !haveScript && 'the script command is not installed' }, async (t) => {
      const dataDir = path.join(await tempDir(t), 'data');
      await mkdir(dataDir);
      // script(1) gives the command a terminal of its own as standard output.
      const { stdout } = await run('script', [
        '-qec',
        `${RELAY_BIN} mint-secret --data ${dataDir} --public-url https://relais.example.org`,
        '/dev/null',
      ]);
      const { bootstrapSecret } = JSON.parse(await readFile(path.join(dataDir, 'relay-info.json'), 'utf8'));
      assert.ok(stdout.includes(bootstrapSecret), stdout);
    });

    test('a restart keeps spaces, devices, snapshots, media and spent secrets', async (t) => {
      const first = await startRelay(t);
      const secret = (await readInfo(first)).bootstrapSecret;
      const owner = await bootstrapSpace(first, { secret });
      const inv = await invite(first, owner, 'quenda');
      await request(first, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } });
      const env = envelope(1000);
      const seq = await push(first, inv.device, env);
      const photo = randomBytes(4096);
      await request(first, 'PUT', '/v1/media/photo-1/thumb', { token: owner.token, body: photo });
      const listed = await devices(first, owner);
      const stopped = await first.stop();
      assert.equal(stopped.code, 0);

      const second = await startRelay(t, { dataDir: first.dataDir });
      // Not a first start: no new secret is drawn or printed.
      assert.ok(!second.stdout.includes('Secret'));
      assert.equal((await readInfo(second)).bootstrapSecret, secret);
      assert.deepEqual(await pull(second, owner, 0), [{ seq, deviceId: inv.device.deviceId, memberId: 'quenda', keyEpoch: 0, envelope: env }]);
      assert.deepEqual(
        (await devices(second, inv.device)).map(({ deviceId, revoked }) => ({ deviceId, revoked })),
        listed.map(({ deviceId, revoked }) => ({ deviceId, revoked })),
      );
      const media = await request(second, 'GET', '/v1/media/photo-1/thumb', { token: inv.device.token });
      assert.ok(media.bytes.equals(photo));
      const claimAgain = await request(second, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } });
      assert.equal(claimAgain.status, 404);
      const reuse = await request(second, 'POST', '/v1/bootstrap', {
        headers: { 'X-Bootstrap-Secret': secret },
        body: bootstrapBody({ veluneId: veluneIdOf(), deviceId: randomUUID(), token: newToken() }),
      });
      assert.equal(reuse.status, 409);
      // Sequence numbers keep growing across restarts.
      assert.ok((await push(second, owner)) > seq);
    });
  });
}
