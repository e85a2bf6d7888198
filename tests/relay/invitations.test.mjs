// Invitations: handed out once, only before they expire, to exactly one of many concurrent claims.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { describe, test } from 'node:test';

import { bootstrapSpace, devices, digest, invitationBody, invite, pull, relayOn, request, STORES } from './relay-fixture.mjs';

const claim = (relay, codeHash) => request(relay, 'POST', '/v1/pair/claim', { body: { codeHash } });

for (const store of STORES) {
  const { startRelay } = relayOn(store);

  describe(`relay invitations on ${store.name}`, () => {
    test('a second claim, an unknown code and a late claim are refused with their own texts', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);

      const inv = await invite(relay, owner, 'quenda');
      assert.equal((await claim(relay, inv.codeHash)).status, 200);
      const again = await claim(relay, inv.codeHash);
      assert.equal(again.status, 410);
      assert.equal(again.json.error, 'Cette invitation a déjà été utilisée.');
      assert.equal(again.json.envelope, undefined);

      const unknown = await claim(relay, digest('vl-pair|NOPE'));
      assert.equal(unknown.status, 404);
      assert.equal(unknown.json.error, 'Invitation inconnue. Vérifie le code.');

      const soon = await invite(relay, owner, 'quenda', 1500);
      await sleep(soon.expiresAt - Date.now() + 50);
      const late = await claim(relay, soon.codeHash);
      assert.equal(late.status, 410);
      assert.equal(late.json.error, 'Cette invitation a expiré. Crée un nouveau code.');
    });

    test('of 50 concurrent claims of one code exactly one gets the envelope', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const inv = await invite(relay, owner, 'tavrin');
      const answers = await Promise.all(Array.from({ length: 50 }, () => claim(relay, inv.codeHash)));
      const won = answers.filter((a) => a.status === 200);
      assert.equal(won.length, 1);
      assert.deepEqual(won[0].json.envelope, inv.envelope);
      assert.ok(answers.filter((a) => a.status !== 200).every((a) => a.status === 410));
    });

    test('revoking the pending device cancels its invitation', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const inv = await invite(relay, owner, 'quenda');
      const revoke = await request(relay, 'POST', '/v1/devices/revoke', {
        token: owner.token,
        body: { deviceId: inv.device.deviceId },
      });
      assert.equal(revoke.status, 200);
      const res = await claim(relay, inv.codeHash);
      assert.equal(res.status, 410);
      assert.equal(res.json.error, 'Cette invitation a été annulée.');
    });

    test('creation refuses clashes and past dates, and brings far dates back to a day', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const first = invitationBody('quenda');
      assert.equal((await request(relay, 'POST', '/v1/pair/create', { token: owner.token, body: first.body })).status, 200);

      const fresh = () => invitationBody('quenda').body;
      const cases = [
        ['same code', { ...fresh(), codeHash: first.body.codeHash }, 409, "Ce code d'invitation existe déjà."],
        ['same pending device', { ...fresh(), pendingDeviceId: first.body.pendingDeviceId }, 409, 'Cet appareil est déjà enregistré sur ce relais.'],
        ['pending device is the owner', { ...fresh(), pendingDeviceId: owner.deviceId }, 409, 'Cet appareil est déjà enregistré sur ce relais.'],
        ['same token', { ...fresh(), tokenHash: first.body.tokenHash }, 409, "Ce jeton d'appareil est déjà enregistré."],
        ["owner's token", { ...fresh(), tokenHash: digest(owner.token) }, 409, "Ce jeton d'appareil est déjà enregistré."],
        [
          'already expired',
          { ...fresh(), expiresAt: new Date(Date.now() - 1000).toISOString() },
          400,
          "Cette invitation serait déjà expirée : vérifie l'heure de cet appareil.",
        ],
      ];
      const countBefore = (await devices(relay, owner)).length;
      for (const [name, body, status, error] of cases) {
        const res = await request(relay, 'POST', '/v1/pair/create', { token: owner.token, body });
        assert.equal(res.status, status, name);
        assert.equal(res.json.error, error, name);
      }
      assert.equal((await devices(relay, owner)).length, countBefore);

      const far = { ...fresh(), expiresAt: '2999-01-01T00:00:00+02:00' };
      const res = await request(relay, 'POST', '/v1/pair/create', { token: owner.token, body: far });
      assert.equal(res.status, 200);
      const capped = Date.parse(res.json.expiresAt) - Date.now();
      assert.ok(capped > 23.9 * 3600e3 && capped <= 24 * 3600e3, res.json.expiresAt);
    });

    test('a claimed token works at once, and an invitation left unclaimed takes its device with it', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const claimed = await invite(relay, owner, 'quenda', 3000);
      assert.equal((await claim(relay, claimed.codeHash)).status, 200);
      assert.deepEqual(await pull(relay, claimed.device, 0), []);
      const unclaimed = await invite(relay, owner, 'quenda', 1500);
      assert.equal((await devices(relay, owner)).length, 3);
      await sleep(Math.max(claimed.expiresAt, unclaimed.expiresAt) - Date.now() + 50);
      await relay.stop();

      // The sweep at start forgets the pending device whose token never left the inviter.
      const again = await startRelay(t, { dataDir: relay.dataDir });
      const ids = (await devices(again, owner)).map((d) => d.deviceId);
      assert.deepEqual(ids, [owner.deviceId, claimed.device.deviceId]);
      const gone = await request(again, 'GET', '/v1/devices', { token: unclaimed.device.token });
      assert.equal(gone.status, 401);
      // The late claim still hears "expired" rather than "unknown".
      assert.equal((await claim(again, unclaimed.codeHash)).status, 410);
    });
  });
}
