// Key epochs at the relay: the epoch kept beside each snapshot, a revocation that moves the space to
// its next key in the same transaction as its bundles, pushes under an older key refused from then
// on, and each bundle handed only to its own device.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import {
  b64url,
  bootstrapSpace,
  databaseFor,
  envelope,
  join,
  pull,
  pushBody,
  RELAY_BIN,
  relayOn,
  request,
  STORES,
  suiteScope,
} from './relay-fixture.mjs';

const OLD_KEY = "Une nouvelle clé du Velune a été créée : cet appareil doit la recevoir avant d'envoyer ses changements.";
const bundleText = (size = 300) => b64url(Buffer.alloc(size, 7));

const pushAt = (relay, device, keyEpoch, env = envelope()) =>
  request(relay, 'POST', '/v1/sync/push', {
    token: device.token,
    body: keyEpoch === undefined ? pushBody(device, env) : { ...pushBody(device, env), keyEpoch },
  });
const rotate = (relay, caller, body) => request(relay, 'POST', '/v1/keys/rotate', { token: caller.token, body });
const keys = (relay, device) => request(relay, 'GET', '/v1/keys', { token: device.token });

// Owner, partner and a third device that will be revoked, each with a snapshot under epoch 0. A
// secret opens one space only: each gets its own, as an operator would mint it.
async function space(relay, runCommand) {
  await runCommand(relay.dataDir, 'mint-secret');
  const owner = await bootstrapSpace(relay);
  const partner = await join(relay, owner, 'quenda');
  const third = await join(relay, owner, 'tavrin');
  for (const d of [owner, partner, third]) assert.equal((await pushAt(relay, d)).status, 200);
  return { owner, partner, third };
}

for (const store of STORES) {
  const { startRelay, runCommand } = relayOn(store);

  describe(`key epochs on ${store.name}`, () => {
    let relay;
    const scope = suiteScope();
    test('start', async () => {
      relay = await startRelay(scope, { args: ['--max-space-snapshot-bytes', '6000'] });
    });

    test('a push names its epoch or is epoch 0, and the relay checks it and hands it back with the row', async () => {
      const { owner, partner } = await space(relay, runCommand);
      const cases = [
        [-1, 400],
        [1.5, 400],
        ['0', 400],
        [1_000_001, 400],
        [1, 409],
        [0, 200],
      ];
      for (const [keyEpoch, status] of cases) {
        const res = await pushAt(relay, partner, keyEpoch);
        assert.equal(res.status, status, JSON.stringify(keyEpoch));
        if (status === 400) assert.match(res.json.error, /keyEpoch/);
      }
      const rows = await pull(relay, owner, 0);
      assert.deepEqual(
        rows.map((r) => r.keyEpoch),
        [0, 0, 0],
      );
      assert.deepEqual((await keys(relay, owner)).json, { keyEpoch: 0, bundle: null });
    });

    test('a revocation with its bundles moves the space to the next key: older pushes are refused, bundles go to their own devices', async () => {
      const { owner, partner, third } = await space(relay, runCommand);
      const forOwner = bundleText(200);
      const forPartner = bundleText(300);
      const done = await rotate(relay, owner, {
        deviceId: third.deviceId,
        keyEpoch: 1,
        bundles: [
          { deviceId: owner.deviceId, bundle: forOwner },
          { deviceId: partner.deviceId, bundle: forPartner },
        ],
      });
      assert.equal(done.status, 200, done.text);

      for (const d of [owner, partner]) {
        const old = await pushAt(relay, d);
        assert.equal(old.status, 409);
        assert.equal(old.json.error, OLD_KEY);
      }
      assert.equal((await pushAt(relay, partner, 1)).status, 200);
      assert.equal((await pushAt(relay, third, 1)).status, 401, 'the revoked device writes nothing');
      const rows = await pull(relay, owner, 0);
      assert.deepEqual(
        rows.map((r) => [r.deviceId === partner.deviceId ? 'partner' : 'owner', r.keyEpoch]),
        [
          ['owner', 0],
          ['partner', 1],
        ],
      );

      // Photo variants name their epoch the same way (absent: 0).
      const put = (epoch) =>
        request(relay, 'PUT', `/v1/media/photo-1/thumb${epoch === undefined ? '' : `?keyEpoch=${epoch}`}`, {
          token: owner.token,
          body: Buffer.alloc(40, 1),
        });
      assert.deepEqual(await Promise.all([undefined, 0, 1, 2, 'x'].map(async (epoch) => (await put(epoch)).status)), [409, 409, 200, 409, 400]);
      assert.deepEqual((await keys(relay, owner)).json, { keyEpoch: 1, bundleEpoch: 1, bundle: forOwner });
      assert.deepEqual((await keys(relay, partner)).json, { keyEpoch: 1, bundleEpoch: 1, bundle: forPartner });
      assert.equal((await keys(relay, third)).status, 401);
      // A device that joins afterwards gets no bundle: its invitation brought the keys.
      const late = await join(relay, owner, 'quenda');
      assert.deepEqual((await keys(relay, late)).json, { keyEpoch: 1, bundle: null });

      // The next revocation replaces each device's bundle.
      const again = await rotate(relay, owner, { deviceId: late.deviceId, keyEpoch: 2, bundles: [{ deviceId: partner.deviceId, bundle: forOwner }] });
      assert.equal(again.status, 200, again.text);
      assert.deepEqual((await keys(relay, partner)).json, { keyEpoch: 2, bundleEpoch: 2, bundle: forOwner });
      assert.deepEqual((await keys(relay, owner)).json, { keyEpoch: 2, bundleEpoch: 1, bundle: forOwner });
    });

    test('a refused rotation revokes nothing and changes no epoch', async () => {
      const { owner, partner, third } = await space(relay, runCommand);
      const outsider = (await space(relay, runCommand)).partner;
      const bundles = [{ deviceId: partner.deviceId, bundle: bundleText() }];
      const cases = [
        ['the epoch is not the next one', owner, { deviceId: third.deviceId, keyEpoch: 2, bundles }, 409],
        [
          'a bundle for a device of another space',
          owner,
          { deviceId: third.deviceId, keyEpoch: 1, bundles: [...bundles, { deviceId: outsider.deviceId, bundle: bundleText() }] },
          404,
        ],
        [
          'a bundle for the revoked device itself',
          owner,
          { deviceId: third.deviceId, keyEpoch: 1, bundles: [{ deviceId: third.deviceId, bundle: bundleText() }] },
          404,
        ],
        [
          'bundles that would pass the quota',
          owner,
          {
            deviceId: third.deviceId,
            keyEpoch: 1,
            bundles: [
              { deviceId: partner.deviceId, bundle: bundleText(3000) },
              { deviceId: owner.deviceId, bundle: bundleText(3000) },
            ],
          },
          413,
        ],
        ['a member revokes', partner, { deviceId: third.deviceId, keyEpoch: 1, bundles }, 403],
        ['no epoch', owner, { deviceId: third.deviceId, bundles }, 400],
        ['epoch 0', owner, { deviceId: third.deviceId, keyEpoch: 0, bundles }, 400],
        ['no bundle list', owner, { deviceId: third.deviceId, keyEpoch: 1 }, 400],
        [
          'a bundle that is not base64url',
          owner,
          { deviceId: third.deviceId, keyEpoch: 1, bundles: [{ deviceId: partner.deviceId, bundle: 'a b' }] },
          400,
        ],
        [
          'a bundle over 4096 bytes',
          owner,
          { deviceId: third.deviceId, keyEpoch: 1, bundles: [{ deviceId: partner.deviceId, bundle: 'a'.repeat(4097) }] },
          400,
        ],
        ['two bundles for one device', owner, { deviceId: third.deviceId, keyEpoch: 1, bundles: [...bundles, ...bundles] }, 400],
      ];
      for (const [name, caller, body, status] of cases) {
        const res = await rotate(relay, caller, body);
        assert.equal(res.status, status, `${name}: ${res.text}`);
        assert.equal(typeof res.json.error, 'string', name);
      }
      assert.equal((await pushAt(relay, third, 0)).status, 200, 'still a device of the space');
      assert.deepEqual((await keys(relay, partner)).json, { keyEpoch: 0, bundle: null });
      // The quota counts kept bundles like snapshots: the same bundles fit once the space is at rest.
      const fits = await rotate(relay, owner, { deviceId: third.deviceId, keyEpoch: 1, bundles });
      assert.equal(fits.status, 200, fits.text);
    });
  });
}

describe('key epochs moved from SQLite into PostgreSQL', () => {
  test('the space keeps its epoch, its rows their epochs, and each device its bundle', async (t) => {
    const sqlite = relayOn(STORES.find((s) => !s.postgres));
    const postgres = relayOn(STORES.find((s) => s.postgres));
    const old = await sqlite.startRelay(t);
    const { owner, partner, third } = await space(old, sqlite.runCommand);
    const forPartner = bundleText();
    assert.equal(
      (await rotate(old, owner, { deviceId: third.deviceId, keyEpoch: 1, bundles: [{ deviceId: partner.deviceId, bundle: forPartner }] })).status,
      200,
    );
    assert.equal((await pushAt(old, partner, 1)).status, 200);
    await old.stop();

    const database = await databaseFor(old.dataDir);
    await promisify(execFile)(RELAY_BIN, ['--data', old.dataDir, '--database', database, '--migrate-from-sqlite', old.dataDir]);
    const moved = await postgres.startRelay(t, { dataDir: old.dataDir });
    assert.deepEqual((await keys(moved, partner)).json, { keyEpoch: 1, bundleEpoch: 1, bundle: forPartner });
    assert.deepEqual(
      (await pull(moved, owner, 0)).map((r) => r.keyEpoch),
      [0, 1],
    );
    assert.equal((await pushAt(moved, owner, 0)).status, 409);
  });
});
