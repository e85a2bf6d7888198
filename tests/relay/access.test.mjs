// Who may do what: spaces never see each other, pushes speak only for their own device, only owners
// revoke, members invite only for their own profile, and a revoked device is refused everywhere.
import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { before, describe, test } from 'node:test';

import {
  bootstrapSpace,
  devices,
  invitationBody,
  join,
  newToken,
  pull,
  push,
  pushBody,
  readInfo,
  relayOn,
  request,
  STORES,
  suiteScope,
} from './relay-fixture.mjs';

for (const store of STORES) {
  const { startRelay, runCommand } = relayOn(store);

  describe(`relay access on ${store.name}`, () => {
    // Two spaces on one relay: A (owner + Quenda) and B (owner), each with a snapshot and a photo.
    const scope = suiteScope();
    let relay, a, aQuenda, b, bPhoto, bSeq;
    before(async () => {
      relay = await startRelay(scope);
      a = await bootstrapSpace(relay);
      await runCommand(relay.dataDir, 'mint-secret');
      b = await bootstrapSpace(relay, { secret: (await readInfo(relay)).bootstrapSecret });
      aQuenda = await join(relay, a, 'quenda');
      await push(relay, a);
      bSeq = await push(relay, b);
      bPhoto = randomBytes(1000);
      await request(relay, 'PUT', '/v1/media/shared-id/display', { token: b.token, body: bPhoto });
    });

    test('a token of space A reaches nothing of space B', async () => {
      // Pull and device list answer A's rows only.
      const rows = await pull(relay, a, 0);
      assert.ok(rows.length > 0);
      assert.ok(rows.every((r) => r.deviceId !== b.deviceId));
      assert.ok(!rows.some((r) => r.seq === bSeq));
      assert.deepEqual((await devices(relay, a)).map((d) => d.deviceId).sort(), [a.deviceId, aQuenda.deviceId].sort());

      // B's photo id is absent from A's point of view; A writing and deleting under it leaves B's bytes alone.
      assert.equal((await request(relay, 'GET', '/v1/media/shared-id/display', { token: a.token })).status, 404);
      const mine = randomBytes(10);
      await request(relay, 'PUT', '/v1/media/shared-id/display', { token: a.token, body: mine });
      assert.ok((await request(relay, 'GET', '/v1/media/shared-id/display', { token: a.token })).bytes.equals(mine));
      assert.equal((await request(relay, 'DELETE', '/v1/media/shared-id', { token: a.token })).status, 200);
      const still = await request(relay, 'GET', '/v1/media/shared-id/display', { token: b.token });
      assert.ok(still.bytes.equals(bPhoto));

      // Revoking B's device from A is "unknown device", and B's device keeps working.
      const revoke = await request(relay, 'POST', '/v1/devices/revoke', { token: a.token, body: { deviceId: b.deviceId } });
      assert.equal(revoke.status, 404);
      assert.equal(revoke.json.error, 'Appareil inconnu dans ce Velune.');
      assert.equal((await devices(relay, b)).length, 1);

      // A push naming B's space is refused, and B sees no new row.
      const intoB = await request(relay, 'POST', '/v1/sync/push', {
        token: a.token,
        body: { ...pushBody(a), veluneId: b.veluneId },
      });
      assert.equal(intoB.status, 403);
      assert.deepEqual(
        (await pull(relay, b, 0)).map((r) => r.seq),
        [bSeq],
      );

      // An invitation made by A registers its device in A, never in B.
      const { body } = invitationBody('quenda');
      assert.equal((await request(relay, 'POST', '/v1/pair/create', { token: a.token, body })).status, 200);
      assert.ok(!(await devices(relay, b)).some((d) => d.deviceId === body.pendingDeviceId));
      assert.ok((await devices(relay, a)).some((d) => d.deviceId === body.pendingDeviceId));
    });

    test("a push speaks only for the token's own space, device and member", async () => {
      const before = await pull(relay, a, 0);
      const cases = [
        ['another device of the space', { deviceId: aQuenda.deviceId }],
        ['another member', { memberId: 'quenda' }],
        ['another space', { veluneId: b.veluneId }],
        ['an invented device', { deviceId: randomUUID() }],
      ];
      for (const [name, change] of cases) {
        const res = await request(relay, 'POST', '/v1/sync/push', { token: a.token, body: { ...pushBody(a), ...change } });
        assert.equal(res.status, 403, name);
        assert.equal(res.json.error, "Cet envoi ne correspond pas à l'appareil authentifié.", name);
      }
      assert.deepEqual(await pull(relay, a, 0), before);
    });

    test('members invite only for their own profile and never revoke; owners never revoke themselves', async () => {
      const asMember = await request(relay, 'POST', '/v1/pair/create', {
        token: aQuenda.token,
        body: invitationBody('tavrin').body,
      });
      assert.equal(asMember.status, 403);
      assert.equal(asMember.json.error, 'Tu peux seulement ajouter un appareil à ton propre profil.');
      const own = invitationBody('quenda');
      assert.equal((await request(relay, 'POST', '/v1/pair/create', { token: aQuenda.token, body: own.body })).status, 200);

      const memberRevoke = await request(relay, 'POST', '/v1/devices/revoke', {
        token: aQuenda.token,
        body: { deviceId: a.deviceId },
      });
      assert.equal(memberRevoke.status, 403);
      assert.equal(memberRevoke.json.error, 'Seul Tavrin propriétaire peut révoquer un appareil.');
      const self = await request(relay, 'POST', '/v1/devices/revoke', { token: a.token, body: { deviceId: a.deviceId } });
      assert.equal(self.status, 409);
      assert.equal(self.json.error, "Impossible de révoquer l'appareil actuellement utilisé.");
      assert.ok((await devices(relay, a)).every((d) => d.revoked === false));

      // A device invited for Tavrin is an owner: it may invite Quenda and revoke.
      const tavrin2 = await join(relay, a, 'tavrin');
      assert.equal((await request(relay, 'POST', '/v1/pair/create', { token: tavrin2.token, body: invitationBody('quenda').body })).status, 200);
      assert.equal(
        (await request(relay, 'POST', '/v1/devices/revoke', { token: tavrin2.token, body: { deviceId: own.pending.deviceId } })).status,
        200,
      );
    });

    test('unknown, missing and revoked tokens are refused on every endpoint', async () => {
      const victim = await join(relay, a, 'quenda');
      await push(relay, victim);
      const revoke = await request(relay, 'POST', '/v1/devices/revoke', { token: a.token, body: { deviceId: victim.deviceId } });
      assert.equal(revoke.status, 200);

      const calls = [
        ['POST', '/v1/pair/create', invitationBody('quenda').body],
        ['POST', '/v1/sync/push', pushBody(victim)],
        ['GET', '/v1/sync/pull?since=0'],
        ['GET', '/v1/devices'],
        ['POST', '/v1/devices/revoke', { deviceId: a.deviceId }],
        ['PUT', '/v1/media/p1/display', randomBytes(100)],
        ['GET', '/v1/media/shared-id/display'],
        ['DELETE', '/v1/media/shared-id'],
      ];
      const credentials = [
        ['revoked', { token: victim.token }, 'Cet appareil a été révoqué.'],
        ['unknown', { token: newToken() }, 'Appareil inconnu du relais.'],
        ['missing', {}, "Authentification de l'appareil requise."],
        ['other scheme', { headers: { Authorization: 'Basic ' + victim.token } }, "Authentification de l'appareil requise."],
      ];
      for (const [who, auth, error] of credentials) {
        for (const [method, path, body] of calls) {
          const res = await request(relay, method, path, { ...auth, body });
          assert.equal(res.status, 401, `${who} ${method} ${path}`);
          assert.equal(res.json.error, error, `${who} ${method} ${path}`);
          assert.equal(res.headers['www-authenticate'], 'Bearer');
        }
      }
      // Nothing the refused calls carried was stored: B's photo is intact, A has no photo p1.
      assert.equal((await request(relay, 'GET', '/v1/media/p1/display', { token: a.token })).status, 404);
      assert.ok((await request(relay, 'GET', '/v1/media/shared-id/display', { token: b.token })).bytes.equals(bPhoto));
      // The revoked device's snapshot went with it; a lowercase scheme is accepted.
      const res = await request(relay, 'GET', '/v1/sync/pull?since=0', { headers: { Authorization: 'bearer ' + a.token } });
      assert.equal(res.status, 200);
      assert.ok(!res.json.snapshots.some((r) => r.deviceId === victim.deviceId));
    });
  });
}
