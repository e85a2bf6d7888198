// A stolen device and what it leaves behind: who invited whom, revocation of a device together with
// the ones it planted, its snapshots gone, and who may rename which device.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { bootstrapSpace, devices, envelope, invite, join, pull, push, readInfo, relayOn, request, STORES } from './relay-fixture.mjs';

const revoke = (relay, caller, body) => request(relay, 'POST', '/v1/devices/revoke', { token: caller.token, body });
const label = (relay, caller, deviceId, deviceLabel) =>
  request(relay, 'POST', '/v1/devices/label', { token: caller.token, body: { deviceId, deviceLabel } });
const REVOKED = 'Cet appareil a été révoqué.';

for (const store of STORES) {
  const { startRelay, runCommand } = relayOn(store);

  describe(`revocation on ${store.name}`, () => {
    test('a stolen device and the device it planted are revoked together and leave nothing behind', async (t) => {
      const relay = await startRelay(t, { args: ['--max-space-snapshot-bytes', '14000'] });
      const owner = await bootstrapSpace(relay, { label: 'PC Windows' });
      const quenda = await join(relay, owner, 'quenda');
      await push(relay, quenda, envelope(100));
      const stolen = await join(relay, owner, 'tavrin');
      await push(relay, stolen, envelope(3500));

      // The thief invites a device of its own, claims it and uses it once; it also leaves one unclaimed.
      const planted = await join(relay, stolen, 'tavrin');
      await push(relay, planted, envelope(3500));
      const waiting = await invite(relay, stolen, 'quenda');

      const rows = Object.fromEntries((await devices(relay, owner)).map((d) => [d.deviceId, d]));
      const shape = (d) => ({ invitedBy: d.invitedBy, pending: d.pending, joined: 'joinedAt' in d, expires: 'invitationExpiresAt' in d });
      assert.deepEqual(shape(rows[owner.deviceId]), { invitedBy: null, pending: false, joined: true, expires: false });
      assert.deepEqual(shape(rows[stolen.deviceId]), { invitedBy: owner.deviceId, pending: false, joined: true, expires: false });
      assert.deepEqual(shape(rows[planted.deviceId]), { invitedBy: stolen.deviceId, pending: false, joined: true, expires: false });
      assert.deepEqual(shape(rows[waiting.device.deviceId]), { invitedBy: stolen.deviceId, pending: true, joined: false, expires: true });
      assert.ok(Math.abs(Date.parse(rows[waiting.device.deviceId].invitationExpiresAt) - waiting.expiresAt) < 1000);
      assert.ok(Math.abs(Date.parse(rows[planted.deviceId].joinedAt) - Date.now()) < 60_000);

      // The space is near its quota while the thief's snapshots count.
      const bigPush = { veluneId: owner.veluneId, deviceId: owner.deviceId, memberId: 'tavrin', envelope: envelope(3500) };
      assert.equal((await request(relay, 'POST', '/v1/sync/push', { token: owner.token, body: bigPush })).status, 413);

      const done = await revoke(relay, owner, { deviceId: stolen.deviceId, alsoRevoke: [planted.deviceId] });
      assert.equal(done.status, 200, done.text);

      for (const [who, device] of [
        ['stolen', stolen],
        ['planted', planted],
      ]) {
        const res = await request(relay, 'GET', '/v1/sync/pull?since=0', { token: device.token });
        assert.equal(res.status, 401, who);
        assert.equal(res.json.error, REVOKED, who);
      }
      // The thief's unclaimed invitation went with it, and its device with it.
      assert.equal((await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash: waiting.codeHash } })).status, 404);
      assert.equal((await request(relay, 'GET', '/v1/devices', { token: waiting.device.token })).status, 401);

      // A newcomer sees only the couple's snapshots, and the freed room takes the owner's push.
      const newcomer = await join(relay, owner, 'quenda');
      const seen = (await pull(relay, newcomer, 0)).map((r) => r.deviceId);
      assert.deepEqual(seen, [quenda.deviceId]);
      assert.equal((await request(relay, 'POST', '/v1/sync/push', { token: owner.token, body: bigPush })).status, 200);

      const after = Object.fromEntries((await devices(relay, owner)).map((d) => [d.deviceId, d]));
      assert.equal(after[stolen.deviceId].revoked, true);
      assert.equal(after[planted.deviceId].revoked, true);
      assert.equal(after[waiting.device.deviceId], undefined, 'a device that never served is forgotten');
      assert.equal(after[quenda.deviceId].revoked, false);
    });

    test('revocation requests are checked whole before anything is revoked', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const laptop = await join(relay, owner, 'tavrin');
      const quenda = await join(relay, owner, 'quenda');
      await pull(relay, quenda, 0);
      const ids = (n) => Array.from({ length: n }, () => laptop.deviceId);
      const cases = [
        [
          'alsoRevoke not a list',
          owner,
          { deviceId: laptop.deviceId, alsoRevoke: laptop.deviceId },
          400,
          'Champ « alsoRevoke » manquant ou invalide.',
        ],
        ['alsoRevoke too long', owner, { deviceId: laptop.deviceId, alsoRevoke: ids(65) }, 400, 'Champ « alsoRevoke » manquant ou invalide.'],
        ['alsoRevoke with a bad id', owner, { deviceId: laptop.deviceId, alsoRevoke: ['../x'] }, 400, 'Champ « alsoRevoke » manquant ou invalide.'],
        ['alsoRevoke with a number', owner, { deviceId: laptop.deviceId, alsoRevoke: [7] }, 400, 'Champ « alsoRevoke » manquant ou invalide.'],
        [
          'an unknown id among them',
          owner,
          { deviceId: laptop.deviceId, alsoRevoke: [quenda.deviceId, 'inconnu'] },
          404,
          'Appareil inconnu dans ce Velune.',
        ],
        [
          'itself among them',
          owner,
          { deviceId: laptop.deviceId, alsoRevoke: [owner.deviceId] },
          409,
          "Impossible de révoquer l'appareil actuellement utilisé.",
        ],
        ['a member', quenda, { deviceId: laptop.deviceId }, 403, 'Seul Tavrin propriétaire peut révoquer un appareil.'],
      ];
      for (const [name, caller, body, status, error] of cases) {
        const res = await revoke(relay, caller, body);
        assert.equal(res.status, status, name);
        assert.equal(res.json.error, error, name);
      }
      assert.ok(
        (await devices(relay, owner)).every((d) => !d.revoked),
        'nothing was revoked',
      );
      // Up to 64 more ids pass, repeats included.
      assert.equal((await revoke(relay, owner, { deviceId: laptop.deviceId, alsoRevoke: ids(64) })).status, 200);
    });
  });

  describe(`device labels on ${store.name}`, () => {
    test('a device renames itself, an owner any device, a member the devices of its profile', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const laptop = await join(relay, owner, 'tavrin');
      const quenda = await join(relay, owner, 'quenda');
      const phone = await join(relay, quenda, 'quenda');
      const gone = await join(relay, owner, 'quenda');
      await pull(relay, gone, 0);
      assert.equal((await revoke(relay, owner, { deviceId: gone.deviceId })).status, 200);
      await runCommand(relay.dataDir, 'mint-secret');
      const stranger = await bootstrapSpace(relay, { secret: (await readInfo(relay)).bootstrapSecret });

      const OTHER = 'Tu peux seulement renommer un appareil de ton propre profil.';
      const UNKNOWN = 'Appareil inconnu dans ce Velune.';
      const cases = [
        // [caller, target, label, status, error]
        ['quenda', 'quenda', 'Téléphone de Quenda', 200],
        ['quenda', 'phone', 'Tablette', 200],
        ['quenda', 'owner', 'Piraté', 403, OTHER],
        ['quenda', 'laptop', 'Piraté', 403, OTHER],
        ['laptop', 'laptop', 'Portable', 200],
        ['laptop', 'phone', 'Tablette de Quenda', 200],
        ['owner', 'quenda', 'Téléphone Q', 200],
        ['owner', 'stranger', 'Piraté', 404, UNKNOWN],
        ['stranger', 'owner', 'Piraté', 404, UNKNOWN],
        ['quenda', 'inconnu', 'Piraté', 404, UNKNOWN],
        ['gone', 'gone', 'Revenu', 401, REVOKED],
        ['owner', 'owner', 'x'.repeat(201), 400, 'Champ « deviceLabel » manquant ou invalide.'],
      ];
      const who = { owner, laptop, quenda, phone, gone, stranger, inconnu: { deviceId: 'inconnu' } };
      for (const [caller, target, text, status, error] of cases) {
        const res = await label(relay, who[caller], who[target].deviceId, text);
        const name = `${caller} → ${target}`;
        assert.equal(res.status, status, name);
        if (error) assert.equal(res.json.error, error, name);
        else assert.deepEqual(res.json, { ok: true }, name);
      }
      const labels = Object.fromEntries((await devices(relay, owner)).map((d) => [d.deviceId, d.deviceLabel]));
      assert.equal(labels[owner.deviceId], 'PC Windows');
      assert.equal(labels[laptop.deviceId], 'Portable');
      assert.equal(labels[quenda.deviceId], 'Téléphone Q');
      assert.equal(labels[phone.deviceId], 'Tablette de Quenda');
      assert.equal((await devices(relay, stranger))[0].deviceLabel, 'PC Windows');
    });
  });
}
