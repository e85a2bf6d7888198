// Invitations: handed out once, only before they expire, to exactly one of many concurrent claims;
// and never more of them, nor more bytes, than the space has room for.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { describe, test } from 'node:test';

import { bootstrapSpace, devices, digest, envelope, invitationBody, invite, join, pull, push, relayOn, request, STORES } from './relay-fixture.mjs';

const claim = (relay, codeHash) => request(relay, 'POST', '/v1/pair/claim', { body: { codeHash } });

for (const store of STORES) {
  const { startRelay } = relayOn(store);

  describe(`relay invitations on ${store.name}`, () => {
    test('a second claim, an unknown code and a late claim are refused', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);

      const inv = await invite(relay, owner, 'quenda');
      assert.equal((await claim(relay, inv.codeHash)).status, 200);
      // A claimed invitation is deleted at once: a second claim finds nothing, like an unknown code.
      for (const codeHash of [inv.codeHash, digest('vl-pair|NOPE')]) {
        const res = await claim(relay, codeHash);
        assert.equal(res.status, 404);
        assert.equal(res.json.error, 'Invitation inconnue, déjà utilisée ou expirée. Vérifie le code ou crée un nouveau code.');
        assert.equal(res.json.envelope, undefined);
      }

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
      assert.ok(answers.filter((a) => a.status !== 200).every((a) => a.status === 404));
    });

    test('revoking the pending device deletes its invitation and forgets the device', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const inv = await invite(relay, owner, 'quenda');
      const revoke = await request(relay, 'POST', '/v1/devices/revoke', {
        token: owner.token,
        body: { deviceId: inv.device.deviceId },
      });
      assert.equal(revoke.status, 200);
      const res = await claim(relay, inv.codeHash);
      assert.equal(res.status, 404);
      assert.equal(res.json.envelope, undefined);
      assert.deepEqual(
        (await devices(relay, owner)).map((d) => d.deviceId),
        [owner.deviceId],
      );
    });

    test('creation refuses clashes and past dates, and brings far dates back to a quarter of an hour', async (t) => {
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
      // Ten minutes of life plus five for a clock running ahead.
      const capped = Date.parse(res.json.expiresAt) - Date.now();
      assert.ok(capped > 14 * 60e3 && capped <= 15 * 60e3, res.json.expiresAt);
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
      // The expired invitation itself is gone too.
      assert.equal((await claim(again, unclaimed.codeHash)).status, 404);
    });

    test('floods of invitations stop at the space cap and its quota, and deleted rows free their room', async (t) => {
      const relay = await startRelay(t, { args: ['--max-invitations', '4', '--max-space-snapshot-bytes', '9000'] });
      const owner = await bootstrapSpace(relay);
      const quenda = await join(relay, owner, 'quenda');
      const create = (caller, body) => request(relay, 'POST', '/v1/pair/create', { token: caller.token, body });
      const FULL = "Trop d'invitations en attente pour ce Velune. Réessaie dans quelques minutes.";

      // A member's invitations that expire in a moment fill the cap only until they expire.
      const short = [];
      for (let i = 0; i < 4; i++) short.push(await invite(relay, quenda, 'quenda', 1500));
      const over = await create(quenda, invitationBody('quenda').body);
      assert.equal(over.status, 429);
      assert.equal(over.json.error, FULL);
      await sleep(Math.max(...short.map((s) => s.expiresAt)) - Date.now() + 50);
      assert.equal((await create(quenda, invitationBody('quenda').body)).status, 200);

      // An owner looping create and revoke leaves no row behind.
      for (let i = 0; i < 40; i++) {
        const { body, pending } = invitationBody('tavrin');
        assert.equal((await create(owner, body)).status, 200, `round ${i}`);
        const res = await request(relay, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: pending.deviceId } });
        assert.equal(res.status, 200, `round ${i}`);
      }
      assert.equal((await devices(relay, owner)).length, 3);

      // A claim deletes its row at once.
      const claimed = [];
      for (let i = 0; i < 3; i++) claimed.push(await invite(relay, owner, 'quenda'));
      assert.equal((await create(owner, invitationBody('quenda').body)).status, 429);
      assert.equal((await claim(relay, claimed[0].codeHash)).status, 200);
      assert.equal((await create(owner, invitationBody('quenda').body)).status, 200);

      // Envelope bytes count against the space's snapshot quota, with its snapshots.
      for (const { device } of claimed.slice(1)) {
        await request(relay, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: device.deviceId } });
      }
      await push(relay, owner, envelope(3000));
      const heavy = () => ({ ...invitationBody('quenda').body, envelope: envelope(2500) });
      assert.equal((await create(owner, heavy())).status, 200);
      const full = await create(owner, heavy());
      assert.equal(full.status, 413);
      assert.equal(full.json.error, "Ce Velune n'a plus de place pour ses données sur ce relais.");
    });
  });
}
