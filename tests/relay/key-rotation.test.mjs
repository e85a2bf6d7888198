// The page's key epochs against the real relay: a space begun by the former build (no device keys,
// every snapshot under the first key) rotates its key at its first revocation, the remaining devices
// take the new key by themselves, and a forged bundle is refused without changing any key.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';

import { b64urlDecode, b64urlEncode, decoder, encoder } from '../../web/js/lib/core/encoding.js';
import { encryptBytes, snapshotContext } from '../../web/js/lib/sync/envelope.js';
import { BUNDLE_REFUSED, makeBundle, makeDevicePairs } from '../../web/js/lib/sync/keys.js';
import { makeDevice } from '../support/sync-device.mjs';
import { pull, readInfo, request, startRelay, suiteScope } from './relay-fixture.mjs';

const tokenOf = (dev) => ({ token: dev.secrets.get('deviceToken') });
const spaceKeys = (dev) => JSON.parse(dev.secrets.get('spaceKeys') || '{"current":0,"keys":{}}');

// What the former build left on a device: no pairs, nothing learnt, and its snapshot at the relay
// sealed under the first key without public keys.
async function asFormerBuild(relay, dev) {
  dev.secrets.delete('deviceKeys');
  dev.storage.removeItem('velune-key-view-v42');
  dev.core.patchAccount({ keysPublishedAt: '' });
  const account = dev.account();
  const plain = encoder.encode(JSON.stringify(dev.bridge.exportSnapshot()));
  const envelope = await encryptBytes(b64urlDecode(dev.secrets.get('masterKey')), plain, snapshotContext(account.veluneId));
  const body = { veluneId: account.veluneId, deviceId: account.deviceId, memberId: account.memberId, envelope };
  assert.equal((await request(relay, 'POST', '/v1/sync/push', { ...tokenOf(dev), body })).status, 200);
}

describe('key rotation between devices', () => {
  const scope = suiteScope();
  let relay, a, b, c;

  before(async () => {
    relay = await startRelay(scope);
    a = makeDevice();
    await a.core.createOwner();
    await a.pairing.bootstrapRelay(relay.url, (await readInfo(relay)).bootstrapSecret);
    b = makeDevice();
    await b.pairing.claimInvitation(relay.url, (await a.pairing.createInvitation('quenda')).code);
    c = makeDevice();
    await c.pairing.claimInvitation(relay.url, (await a.pairing.createInvitation('tavrin')).code);
    for (const dev of [a, b, c]) await asFormerBuild(relay, dev);
  });

  it('a space of the former build syncs, publishes its keys, and rotates at its first revocation', async () => {
    a.addIdea('Avant');
    for (const dev of [a, b, c, a]) assert.equal((await dev.syncOwn()).state, 'ok');
    assert.ok(c.ideaTitles().includes('Avant'));
    const rows = await pull(relay, { token: a.secrets.get('deviceToken') }, 0);
    assert.deepEqual(
      rows.map((r) => r.keyEpoch),
      [0, 0, 0],
      'epoch 0 until a revocation',
    );

    const answer = await a.devices.revokeDevice(c.account().deviceId);
    assert.deepEqual([answer.keyEpoch, answer.withoutKey], [1, []]);
    assert.equal(spaceKeys(a).current, 1);
    await a.engine.whenIdle();

    // B was told nothing: its next run finds a row under a key it lacks, takes its bundle and re-seals.
    b.addIdea('Après, chez Quenda');
    const status = await b.syncOwn();
    assert.equal(status.state, 'ok', status.message);
    assert.deepEqual(spaceKeys(b), spaceKeys(a));
    a.addIdea('Après, chez Tavrin');
    await a.syncOwn();
    await b.syncOwn();
    await a.syncOwn();
    for (const dev of [a, b]) assert.ok(['Avant', 'Après, chez Quenda', 'Après, chez Tavrin'].every((t) => dev.ideaTitles().includes(t)));
    assert.deepEqual(
      (await pull(relay, { token: a.secrets.get('deviceToken') }, 0)).map((r) => r.keyEpoch),
      [1, 1],
    );

    // The revoked device keeps what it had and is told so; it holds no later key.
    assert.equal((await c.syncOwn()).state, 'revoked');
    assert.deepEqual(spaceKeys(c), { current: 0, keys: {} });
  });

  it('refuses a forged bundle with its message and changes no key', async () => {
    const before = { keys: b.secrets.get('spaceKeys'), cursor: b.account().syncCursor };
    const account = b.account();
    const revokedPairs = JSON.parse(c.secrets.get('deviceKeys'));
    const bPublic = { ecdh: JSON.parse(b.secrets.get('deviceKeys')).ecdh.public };
    const keys = { ...spaceKeys(b).keys, 2: b64urlEncode(crypto.getRandomValues(new Uint8Array(32))) };
    const forge = (over) =>
      makeBundle({
        veluneId: account.veluneId,
        epoch: 2,
        from: c.account().deviceId,
        signer: revokedPairs,
        to: account.deviceId,
        recipient: bPublic,
        keys,
        revoked: [],
        ...over,
      });
    const unsigned = async () => {
      const text = await forge({ from: 'personne', signer: await makeDevicePairs() });
      const parsed = JSON.parse(decoder.decode(b64urlDecode(text)));
      delete parsed.sig;
      return b64urlEncode(encoder.encode(JSON.stringify(parsed)));
    };
    const aPairs = JSON.parse(a.secrets.get('deviceKeys'));
    const forgeries = [
      ['signed by the revoked device', () => forge({})],
      ['signed by nobody', unsigned],
      // Genuinely A's, but wrapped for A itself.
      ['wrapped for another device', () => forge({ from: a.account().deviceId, signer: aPairs, recipient: { ecdh: aPairs.ecdh.public } })],
    ];
    for (const [name, make] of forgeries) {
      const bundle = await make();
      // A relay that lies: it says the space moved to epoch 2 and hands the forged bundle.
      const lying = makeDevice({
        fetch: async (url, init) => {
          const path = new URL(url).pathname;
          if (path === '/v1/keys') return new Response(JSON.stringify({ keyEpoch: 2, bundleEpoch: 2, bundle }));
          if (path === '/v1/sync/push') return new Response('{"error":"Une nouvelle clé du Velune a été créée."}', { status: 409 });
          return globalThis.fetch(url, init);
        },
      });
      for (const [k, v] of b.secrets) lying.secrets.set(k, v);
      for (const k of ['velune-account-v74', 'velune-key-view-v42', 'velune-user-content-v1']) lying.storage.setItem(k, b.storage.getItem(k));
      lying.studio.studioLoad();
      lying.addIdea(`Falsifiée ${name}`);
      const status = await lying.syncOwn();
      assert.deepEqual([status.state, status.message], ['error', `Synchronisation impossible · ${BUNDLE_REFUSED}`], name);
      assert.equal(lying.secrets.get('spaceKeys'), before.keys, name);
      assert.equal(lying.account().syncCursor, before.cursor, name);
    }
  });
});
