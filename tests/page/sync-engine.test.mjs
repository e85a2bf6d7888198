// The sync engine against relays that misbehave (HTML, empty bodies, errors, no answer at all) and
// snapshots that do not belong, plus the triggers that start runs. The relay here is a fake fetch;
// the real relay is met in tests/relay/page-client.test.mjs.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { b64urlDecode, encoder } from '../../web/js/lib/core/encoding.js';
import { decryptBytes, encryptBytes, snapshotContext } from '../../web/js/lib/sync/envelope.js';
import { KEY_NOT_RECEIVED } from '../../web/js/lib/sync/epochs.js';
import { createTriggers } from '../../web/js/lib/sync/triggers.js';
import { fakeRelay, makeDevice } from '../support/sync-device.mjs';

const RELAY = 'https://relais.test';

async function ownerWith(relay) {
  const dev = makeDevice({ fetch: relay.fetch });
  await dev.core.createOwner();
  // Its public keys went out with an earlier push: runs here push only when a change or the caller asks.
  dev.core.patchAccount({ relayUrl: RELAY, keysPublishedAt: '2026-01-01T00:00:00.000Z' });
  return dev;
}

const okPush = () => [200, '{"ok":true,"seq":1}'];
const emptyPull = () => [200, '{"snapshots":[]}'];

describe('runs that cannot start', () => {
  it('reports local, locked and offline without a request, keeping the dirty flag', async () => {
    const relay = fakeRelay({});
    const fresh = makeDevice({ fetch: relay.fetch });
    assert.deepEqual(pick(await fresh.engine.syncNow()), ['local', 'Local uniquement · relais non configuré']);
    await fresh.core.createOwner();
    assert.equal((await fresh.engine.syncNow()).state, 'local', 'an account without relay');

    const dev = await ownerWith(relay);
    dev.unlocked = false;
    assert.deepEqual(pick(await dev.engine.syncNow()), ['locked', "Synchronisation en attente d'ouverture du Velune"]);
    dev.unlocked = true;
    dev.online = false;
    dev.addIdea('Hors ligne');
    assert.deepEqual(pick(await dev.engine.syncNow({ forcePush: true })), ['offline', 'Hors ligne · changements conservés localement']);
    assert.equal(dev.dirty(), '1');
    assert.equal(relay.calls.length, 0);
    assert.deepEqual(dev.engine.lastStatus(), dev.statuses.at(-1));
  });
});

const pick = (record) => [record.state, record.message];

describe('relay failures', () => {
  const cases = [
    ['an HTML error page', () => [502, '<html>Bad gateway</html>'], 'Synchronisation impossible · <html>Bad gateway</html>'],
    ['an empty 500', () => [500, ''], 'Synchronisation impossible · Erreur relais 500'],
    ['a JSON error', () => [403, '{"error":"Appareil révoqué."}'], 'Synchronisation impossible · Appareil révoqué.'],
    ['a JSON message', () => [429, '{"message":"Trop de requêtes."}'], 'Synchronisation impossible · Trop de requêtes.'],
    [
      'a network failure',
      () => {
        throw new TypeError('Failed to fetch');
      },
      'Synchronisation impossible · Failed to fetch',
    ],
  ];
  for (const [name, answer, message] of cases) {
    it(`a push refused with ${name} keeps the change and skips the pull`, async () => {
      const relay = fakeRelay({ 'POST /v1/sync/push': answer, 'GET /v1/sync/pull': emptyPull });
      const dev = await ownerWith(relay);
      dev.addIdea('Garder');
      const status = await dev.engine.syncNow();
      assert.deepEqual(pick(status), ['error', message]);
      assert.equal(dev.dirty(), '1');
      assert.deepEqual(
        relay.calls.map((c) => c.key),
        ['POST /v1/sync/push'],
      );
      assert.equal(dev.warnings.at(-1)[0], 'Synchronisation Velune');
    });
  }

  it('sends the token and JSON headers, and never the secrets in the body', async () => {
    const relay = fakeRelay({ 'POST /v1/sync/push': okPush, 'GET /v1/sync/pull': emptyPull });
    const dev = await ownerWith(relay);
    await dev.engine.syncNow({ forcePush: true });
    const [push, pull] = relay.calls;
    assert.equal(push.init.headers.Authorization, `Bearer ${dev.secrets.get('deviceToken')}`);
    assert.equal(pull.init.headers['Content-Type'], 'application/json');
    assert.equal(pull.url, `${RELAY}/v1/sync/pull?since=0`);
    const body = JSON.parse(push.init.body);
    assert.deepEqual(Object.keys(body), ['veluneId', 'deviceId', 'memberId', 'envelope', 'keyEpoch']);
    assert.equal(body.keyEpoch, 0);
    assert.ok(!push.init.body.includes(dev.secrets.get('masterKey')));
  });

  it('keeps one run at a time while the relay does not answer, and frees it when the request fails', async () => {
    let fail = null;
    const relay = fakeRelay({
      'POST /v1/sync/push': () =>
        fail
          ? okPush()
          : new Promise((_, reject) => {
              fail = reject;
            }),
      'GET /v1/sync/pull': emptyPull,
    });
    const dev = await ownerWith(relay);
    const first = dev.engine.syncNow({ forcePush: true });
    while (!fail) await new Promise((r) => setTimeout(r, 5));
    await dev.engine.syncNow({ forcePush: true });
    assert.equal(relay.calls.length, 1, 'the second call was dropped');
    assert.equal(dev.engine.lastStatus().state, 'syncing');
    fail(new TypeError('network error'));
    assert.equal((await first).state, 'error');
    relay.calls.length = 0;
    assert.equal((await dev.engine.syncNow({ forcePush: true })).state, 'ok');
    assert.deepEqual(
      relay.calls.map((c) => c.key),
      ['POST /v1/sync/push', 'GET /v1/sync/pull'],
    );
  });

  it('gives up a request the relay leaves unanswered, and keeps when the silence began until any answer', async () => {
    let answering = false;
    const relay = fakeRelay({
      'POST /v1/sync/push': () => (answering ? okPush() : new Promise(() => {})),
      'GET /v1/sync/pull': emptyPull,
    });
    const dev = makeDevice({ fetch: relay.fetch, limitMs: 40 });
    await dev.core.createOwner();
    dev.core.patchAccount({ relayUrl: RELAY });
    const silent = () => dev.storage.getItem('velune-sync-silent-v38');
    dev.addIdea('Sans réponse');
    assert.deepEqual(pick(await dev.engine.syncNow()), ['error', 'Synchronisation impossible · Le relais ne répond pas.']);
    const since = silent();
    assert.ok(Date.parse(since) <= Date.now(), since);
    assert.equal(dev.dirty(), '1');
    await dev.engine.syncNow();
    assert.equal(silent(), since, 'the silence goes on from its start');
    answering = true;
    assert.equal((await dev.engine.syncNow()).state, 'ok');
    assert.equal(silent(), null);
    assert.equal(dev.dirty(), null);
  });

  it('names what is missing on this device', async () => {
    const relay = fakeRelay({ 'POST /v1/sync/push': okPush, 'GET /v1/sync/pull': emptyPull });
    const cases = [
      ['masterKey', 'Clé du Velune absente.'],
      ['deviceToken', "Identité de l'appareil absente."],
    ];
    for (const [secret, message] of cases) {
      const dev = await ownerWith(relay);
      dev.secrets.delete(secret);
      assert.equal((await dev.engine.syncNow({ forcePush: true })).message, `Synchronisation impossible · ${message}`);
    }
    const dev = await ownerWith(relay);
    dev.bridge = {};
    assert.equal((await dev.engine.syncNow({ forcePush: true })).message, 'Synchronisation impossible · Moteur du Velune indisponible.');
  });
});

describe('pulling', () => {
  let dev;
  let rows;
  beforeEach(async () => {
    rows = [];
    dev = await ownerWith(fakeRelay({ 'GET /v1/sync/pull': () => [200, JSON.stringify({ snapshots: rows })] }));
  });

  async function row(seq, content, { deviceId = 'other-device', memberId = 'quenda', context } = {}) {
    const key = b64urlDecode(dev.secrets.get('masterKey'));
    const envelope = await encryptBytes(key, encoder.encode(JSON.stringify(content)), context ?? snapshotContext(dev.account().veluneId));
    return { seq, deviceId, memberId, envelope };
  }

  it('merges the others in order, skips its own and the unreadable, and moves past all of them', async () => {
    const idea = (title, at) => ({ ideas: [{ id: 'idea-shared', title, text: '', createdAt: at, updatedAt: at }] });
    rows.push(
      await row(3, idea('Première', 1000)),
      await row(4, idea('Mienne', 9000), { deviceId: dev.account().deviceId }),
      await row(5, idea('Autre espace', 9000), { context: snapshotContext('VL-AUTRE') }),
      { seq: 6, deviceId: 'x', memberId: 'quenda', envelope: { iv: 'AAAA', ciphertext: 'BBBB' } },
      await row(7, 5),
      await row(8, idea('Deuxième', 2000), { memberId: 'tavrin' }),
      await row(9, idea('Troisième', 3000)),
      'pas une ligne',
    );
    const status = await dev.engine.syncNow();
    assert.deepEqual(pick(status), ['ok', 'À jour · 3 changement distant fusionné']);
    assert.equal(dev.studio.userContent.ideas.find((i) => i.id === 'idea-shared').title, 'Troisième');
    assert.deepEqual(dev.messages.slice(-3), ['Synchronisé avec Quenda.', 'Synchronisé avec Tavrin.', 'Synchronisé avec Quenda.']);
    assert.equal(dev.account().syncCursor, 9);
    assert.equal(dev.errors.length, 4, 'other space, bad envelope, a non-object and a non-row are logged');
    assert.ok(dev.errors.every(([text]) => text === 'Snapshot distant illisible'));
    assert.ok(Date.parse(dev.account().lastSyncAt) > 0);
    assert.equal(dev.dirty(), null, 'merges are not local changes');
  });

  it('treats an answer without a list, or HTML, as nothing new', async () => {
    for (const body of ['<html>proxy</html>', '', '{"snapshots":"non"}']) {
      const d = await ownerWith(fakeRelay({ 'GET /v1/sync/pull': () => [200, body] }));
      assert.deepEqual(pick(await d.engine.syncNow()), ['ok', 'À jour'], body);
      assert.equal(d.account().syncCursor, 0);
    }
  });
});

describe('key epochs', () => {
  it('publishes its public keys once, inside the sealed snapshot, without a change to push', async () => {
    const relay = fakeRelay({ 'POST /v1/sync/push': okPush, 'GET /v1/sync/pull': emptyPull });
    const dev = makeDevice({ fetch: relay.fetch });
    await dev.core.createOwner();
    dev.core.patchAccount({ relayUrl: RELAY });
    assert.equal((await dev.engine.syncNow()).state, 'ok');
    assert.deepEqual(keysOf(relay), ['POST /v1/sync/push', 'GET /v1/sync/pull']);
    const body = JSON.parse(relay.calls[0].init.body);
    assert.ok(!relay.calls[0].init.body.includes('ecdh'), 'keys travel sealed only');
    const plain = await decryptBytes(b64urlDecode(dev.secrets.get('masterKey')), body.envelope, snapshotContext(dev.account().veluneId));
    const { deviceKeys } = JSON.parse(new TextDecoder().decode(plain));
    const pairs = JSON.parse(dev.secrets.get('deviceKeys'));
    assert.deepEqual(deviceKeys, { deviceId: dev.account().deviceId, ecdh: pairs.ecdh.public, ecdsa: pairs.ecdsa.public });
    relay.calls.length = 0;
    await dev.engine.syncNow();
    assert.deepEqual(keysOf(relay), ['GET /v1/sync/pull'], 'published once');
  });

  it('stops before a row of a newer epoch when no key was left for this device, and keeps its cursor', async () => {
    const relay = fakeRelay({
      'GET /v1/sync/pull': () => [
        200,
        JSON.stringify({
          snapshots: [{ seq: 4, deviceId: 'b', memberId: 'quenda', keyEpoch: 1, envelope: { iv: 'A'.repeat(16), ciphertext: 'B'.repeat(30) } }],
        }),
      ],
      'GET /v1/keys': () => [200, '{"keyEpoch":1,"bundle":null}'],
    });
    const dev = await ownerWith(relay);
    const status = await dev.engine.syncNow();
    assert.deepEqual(pick(status), ['error', `Synchronisation impossible · ${KEY_NOT_RECEIVED}`]);
    assert.equal(dev.account().syncCursor, 0);
    assert.equal(dev.secrets.get('spaceKeys'), '{"current":0,"keys":{}}', 'no key changed');
  });
});

const keysOf = (relay) => relay.calls.map((c) => c.key);

describe('triggers', () => {
  // A window whose timers are recorded and fired by hand.
  function manualWindow() {
    const target = new EventTarget();
    const doc = new EventTarget();
    doc.visibilityState = 'visible';
    const timers = new Map();
    let next = 1;
    const win = {
      addEventListener: target.addEventListener.bind(target),
      dispatchEvent: target.dispatchEvent.bind(target),
      setTimeout: (fn, ms) => (timers.set(next, { fn, ms }), next++),
      clearTimeout: (id) => timers.delete(id),
      setInterval: (fn, ms) => (win.interval = { fn, ms }),
      document: doc,
      console,
    };
    return { win, timers, doc, fire: () => [...timers.entries()].forEach(([id, t]) => (timers.delete(id), t.fn())) };
  }

  it('debounces local changes, ignores merges, and runs on vault, network, visibility and the period', () => {
    const { win, timers, doc, fire } = manualWindow();
    const runs = [];
    let dirty = 0;
    const engine = { markDirty: () => (dirty += 1), syncNow: (o) => runs.push(o ?? {}) };
    createTriggers(win, engine).install();
    const persist = (source) => win.dispatchEvent(new CustomEvent('velune:content-persist', { detail: { source } }));

    persist('local');
    persist('local');
    persist('sync');
    assert.equal(dirty, 2);
    assert.deepEqual(
      [...timers.values()].map((t) => t.ms),
      [900],
      'one shared timer',
    );
    fire();
    assert.equal(runs.length, 1);

    win.dispatchEvent(new CustomEvent('velune:vault-ready', { detail: { secure: true } }));
    assert.deepEqual(
      [...timers.values()].map((t) => t.ms),
      [700],
    );
    fire();
    win.dispatchEvent(new Event('online'));
    assert.equal(runs.length, 3);

    doc.visibilityState = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    assert.equal(win.interval.ms, 30000);
    win.interval.fn();
    assert.equal(runs.length, 3, 'nothing while hidden');
    doc.visibilityState = 'visible';
    doc.dispatchEvent(new Event('visibilitychange'));
    win.interval.fn();
    assert.equal(runs.length, 5);
  });
});
