// What a run may never do: skip a partner's change because of this device, stop before the
// relay's last page, burn an invitation it cannot keep, send a token in clear, or go on talking to
// a relay that revoked it. Each device is the real engine over a stand-in relay.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { b64urlDecode, encoder } from '../../web/js/lib/core/encoding.js';
import { createListRefresh } from '../../web/js/lib/admin/devices.js';
import { encryptBytes, snapshotContext } from '../../web/js/lib/sync/envelope.js';
import { SAVE_FAILED } from '../../web/js/lib/sync/engine.js';
import { STORE_CLOSED } from '../../web/js/lib/sync/pairing.js';
import { fakeRelay, makeDevice } from '../support/sync-device.mjs';

const RELAY = 'https://relais.test';
const okPush = () => [200, '{"ok":true,"seq":1}'];
const keys = (relay) => relay.calls.map((c) => c.key);

async function ownerWith(routes) {
  const relay = fakeRelay(routes);
  const dev = makeDevice({ fetch: relay.fetch });
  await dev.core.createOwner();
  // Its public keys went out with an earlier push: runs here push only when a change or the caller asks.
  dev.core.patchAccount({ relayUrl: RELAY, keysPublishedAt: '2026-01-01T00:00:00.000Z' });
  return { dev, relay };
}

// A partner's snapshot holding one idea, sealed for `dev`'s space.
async function partnerRow(dev, seq, title) {
  const key = b64urlDecode(dev.secrets.get('masterKey'));
  const content = { ideas: [{ id: `idea-${title}`, title, text: '', createdAt: seq, updatedAt: seq }] };
  const envelope = await encryptBytes(key, encoder.encode(JSON.stringify(content)), snapshotContext(dev.account().veluneId));
  return { seq, deviceId: 'partner', memberId: 'quenda', envelope };
}

describe('a pull never skips a partner change because of this device', () => {
  // Each case breaks the device, runs, then mends it: the change comes on the next run.
  const cases = [
    ['the master key is missing', (dev) => dev.secrets.delete('masterKey'), 'Clé du Velune absente.'],
    ['the bridge is missing', (dev) => (dev.bridge = {}), 'Moteur du Velune indisponible.'],
    [
      'the merge cannot be saved',
      (dev) => {
        const setItem = dev.storage.setItem.bind(dev.storage);
        dev.storage.setItem = (k, v) => {
          if (k === 'velune-user-content-v1') throw new Error('QuotaExceededError');
          return setItem(k, v);
        };
        return () => (dev.storage.setItem = setItem);
      },
      SAVE_FAILED,
    ],
  ];
  for (const [name, breakIt, message] of cases) {
    it(`stops with an error and keeps the cursor when ${name}`, async () => {
      let rows = [];
      const { dev } = await ownerWith({ 'GET /v1/sync/pull': () => [200, JSON.stringify({ snapshots: rows })] });
      rows = [await partnerRow(dev, 4, 'Venise')];
      const key = dev.secrets.get('masterKey');
      const bridge = dev.bridge;
      const mend = breakIt(dev);
      const status = await dev.engine.syncNow();
      assert.deepEqual([status.state, status.message], ['error', `Synchronisation impossible · ${message}`]);
      assert.equal(dev.account().syncCursor, 0, 'the cursor stays before the change');

      if (typeof mend === 'function') mend();
      dev.secrets.set('masterKey', key);
      dev.bridge = bridge;
      assert.equal((await dev.engine.syncNow()).message, 'À jour · 1 changement distant fusionné');
      assert.ok(dev.ideaTitles().includes('Venise'));
      assert.equal(dev.account().syncCursor, 4);
    });
  }
});

describe("following the relay's pages", () => {
  it('pulls while the relay says more follow, and says "À jour" only after the last page', async () => {
    let pages = [];
    const seen = [];
    const { dev, relay } = await ownerWith({
      'GET /v1/sync/pull': () => {
        const page = pages.shift();
        seen.push(dev.statuses.at(-1).state);
        return [200, JSON.stringify(page)];
      },
    });
    pages = [
      { snapshots: [await partnerRow(dev, 1, 'Un'), await partnerRow(dev, 2, 'Deux')], more: true },
      { snapshots: [await partnerRow(dev, 3, 'Trois')], more: true },
      { snapshots: [await partnerRow(dev, 5, 'Cinq')] },
    ];
    const status = await dev.engine.syncNow();
    assert.deepEqual(
      relay.calls.map((c) => new URL(c.url).search),
      ['?since=0', '?since=2', '?since=3'],
    );
    assert.equal(status.message, 'À jour · 4 changement distant fusionné');
    assert.deepEqual(seen, ['syncing', 'syncing', 'syncing'], 'no "ok" between pages');
    assert.equal(dev.account().syncCursor, 5);
  });

  it('stops following a page that moves nothing, rather than asking for it forever', async () => {
    const { dev, relay } = await ownerWith({ 'GET /v1/sync/pull': () => [200, '{"snapshots":[],"more":true}'] });
    assert.equal((await dev.engine.syncNow()).state, 'ok');
    assert.equal(relay.calls.length, 1);
  });
});

describe('joining', () => {
  // An owner A whose invitation B claims through the same stand-in relay.
  async function invitation() {
    let stored = null;
    const routes = {
      'POST /v1/pair/create': (init) => ((stored = JSON.parse(init.body)), okPush()),
      'POST /v1/pair/claim': () => [200, JSON.stringify({ envelope: stored.envelope })],
      'POST /v1/devices/label': okPush,
      'POST /v1/sync/push': okPush,
      'GET /v1/sync/pull': () => [200, '{"snapshots":[]}'],
    };
    const { dev: a, relay } = await ownerWith(routes);
    const { code } = await a.pairing.createInvitation('quenda');
    const b = makeDevice({ fetch: relay.fetch });
    relay.calls.length = 0;
    return { b, code, relay };
  }

  it('never claims while the secret store is closed, nor from a relay reached in clear', async () => {
    const { b, code, relay } = await invitation();
    b.unlocked = false;
    await assert.rejects(b.pairing.claimInvitation(RELAY, code), { message: STORE_CLOSED });
    b.unlocked = true;
    for (const address of ['http://relais.test', 'http://192.168.1.20:8787', 'ftp://relais.test']) {
      await assert.rejects(b.pairing.claimInvitation(address, code), { message: 'Utilise HTTPS, ou localhost pour les essais.' }, address);
    }
    assert.deepEqual(relay.calls, [], 'the invitation is still unused');
    assert.equal((await b.pairing.claimInvitation(RELAY, code)).memberId, 'quenda');
  });

  it('names itself at the relay on its first run, once', async () => {
    const { b, code, relay } = await invitation();
    await b.pairing.claimInvitation(RELAY, code);
    relay.calls.length = 0;
    await b.engine.syncNow({ forcePush: true });
    assert.deepEqual(keys(relay), ['POST /v1/devices/label', 'POST /v1/sync/push', 'GET /v1/sync/pull']);
    assert.deepEqual(JSON.parse(relay.calls[0].init.body), { deviceId: b.account().deviceId, deviceLabel: b.account().deviceLabel });
    relay.calls.length = 0;
    await b.engine.syncNow({ forcePush: true });
    assert.deepEqual(keys(relay), ['POST /v1/sync/push', 'GET /v1/sync/pull']);
  });
});

describe('talking to the relay', () => {
  it('sends no token to an address kept from before that is neither HTTPS nor loopback', async () => {
    const { dev, relay } = await ownerWith({ 'POST /v1/sync/push': okPush });
    dev.core.patchAccount({ relayUrl: 'http://relais.lan:8787' });
    const status = await dev.engine.syncNow({ forcePush: true });
    assert.equal(status.message, 'Synchronisation impossible · Utilise HTTPS, ou localhost pour les essais.');
    assert.deepEqual(relay.calls, []);
  });

  it('a revoked device says so, keeps its changes and stops asking', async () => {
    const { dev, relay } = await ownerWith({ 'POST /v1/sync/push': () => [401, '{"error":"Cet appareil a été révoqué."}'] });
    dev.addIdea('Après la révocation');
    const status = await dev.engine.syncNow();
    assert.deepEqual([status.state, status.message], ['revoked', 'Cet appareil a été retiré du Velune. Tes changements restent sur cet appareil.']);
    assert.ok(dev.account().revokedAt);
    assert.equal(dev.dirty(), '1');
    relay.calls.length = 0;
    assert.equal((await dev.engine.syncNow({ forcePush: true })).state, 'revoked');
    assert.deepEqual(relay.calls, []);
  });

  it('asks for the device list when the account changes what it shows, not for a run, and not while hidden', async () => {
    const { dev, relay } = await ownerWith({
      'POST /v1/sync/push': okPush,
      'GET /v1/sync/pull': () => [200, '{"snapshots":[{"seq":7,"deviceId":"x"}]}'],
      'GET /v1/devices': () => [200, '{"devices":[]}'],
    });
    let visible = true;
    const asked = [];
    const refresh = createListRefresh({ visible: () => visible, load: () => asked.push(dev.devices.listDevices()) });
    dev.win.addEventListener('velune:account-changed', (event) => refresh.accountChanged(event.detail));
    refresh.accountChanged(dev.account());
    assert.equal(asked.length, 1);

    await dev.engine.syncNow({ forcePush: true });
    await dev.engine.syncNow({ forcePush: true });
    assert.equal(dev.account().syncCursor, 7, 'the runs saved their cursor and time');
    assert.equal(asked.length, 1, 'no list for a run');

    visible = false;
    dev.core.patchAccount({ deviceLabel: 'Edge · Windows' });
    assert.equal(asked.length, 1, 'nothing while hidden');
    visible = true;
    refresh.shown();
    refresh.shown();
    assert.equal(asked.length, 2, 'asked once when shown again');
    await Promise.all(asked);
    assert.equal(relay.calls.filter((c) => c.key === 'GET /v1/devices').length, 2);
  });
});
