// The page's sync and pairing code against the real relay: two whole devices (store, bridge,
// account, engine, pairing) in node, meeting only through the relay binary.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { rememberDeletion } from '../../web/js/lib/store/tombstones.js';
import { encryptBytes, snapshotContext } from '../../web/js/lib/sync/envelope.js';
import { b64urlDecode, encoder } from '../../web/js/lib/core/encoding.js';
import { makeDevice, nextStatus } from '../support/sync-device.mjs';
import { readInfo, request, runCommand, startRelay, suiteScope } from './relay-fixture.mjs';

const CODE_SHAPE = /^([A-HJ-NP-Z2-9]{4}-){5}[A-HJ-NP-Z2-9]{4}$/;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A secret opens one space only: every couple of a test gets its own, as an operator would mint it.
async function freshSecret(relay) {
  await runCommand(relay.dataDir, 'mint-secret');
  return (await readInfo(relay)).bootstrapSecret;
}

// An owner with the relay activated, and Quenda's device joined by invitation.
async function pairedCouple(relay) {
  const a = makeDevice();
  await a.core.createOwner();
  await a.pairing.bootstrapRelay(relay.url, await freshSecret(relay));
  const b = makeDevice();
  const { code } = await a.pairing.createInvitation('quenda');
  await b.pairing.claimInvitation(relay.url, code);
  await b.engine.syncNow();
  return { a, b };
}

describe('pairing through the relay', () => {
  const scope = suiteScope();
  let relay;
  before(async () => {
    relay = await startRelay(scope);
  });

  it('activates the space, then a sloppily typed code joins Quenda with the shared key', async () => {
    const a = makeDevice();
    await a.core.createOwner();
    const secret = (await readInfo(relay)).bootstrapSecret;
    await assert.rejects(
      a.pairing.bootstrapRelay(relay.url, 'pas-le-bon-secret-du-tout'),
      (e) => !/Impossible/.test(e.message) && e.message.length > 0,
    );
    const answer = await a.pairing.bootstrapRelay(`  ${relay.url}// `, secret);
    assert.equal(answer.ok, true);
    assert.equal(a.account().relayUrl, relay.url);
    assert.equal(a.statuses.at(-1).message, 'À jour');
    assert.equal(a.dirty(), null, 'the forced push went through');

    const invitation = await a.pairing.createInvitation('quenda');
    assert.match(invitation.code, CODE_SHAPE);
    assert.equal(invitation.targetProfile, 'quenda');
    const life = Date.parse(invitation.expiresAt) - Date.now();
    assert.ok(life > 9 * 60 * 1000 && life <= 10 * 60 * 1000, `expires in ${life} ms`);

    const b = makeDevice();
    const typed = invitation.code
      .toLowerCase()
      .replace(/-/g, ' ')
      .replace(/ (?=\w{4} \w{4}$)/, '\n');
    const payload = await b.pairing.claimInvitation(`${relay.url}/`, typed);
    assert.deepEqual(Object.keys(payload), ['v', 'veluneId', 'memberId', 'role', 'deviceId', 'masterKey', 'deviceToken', 'relayUrl', 'expiresAt']);
    assert.equal(payload.memberId, 'quenda');
    assert.equal(payload.role, 'member');
    assert.equal(b.account().veluneId, a.account().veluneId);
    assert.equal(b.account().relayUrl, relay.url);
    assert.equal(b.secrets.get('masterKey'), a.secrets.get('masterKey'));
    assert.notEqual(b.secrets.get('deviceToken'), a.secrets.get('deviceToken'));

    // The relay keeps invitations for one claim only, and shows its own refusal.
    await assert.rejects(makeDevice().pairing.claimInvitation(relay.url, invitation.code), (e) => e.message.length > 0);

    const status = await b.engine.syncNow();
    assert.equal(status.message, 'À jour · 1 changement distant fusionné');
    assert.equal(b.messages.at(-1), 'Synchronisé avec Tavrin.');
    assert.equal(b.account().syncCursor > 0, true);
  });

  it('refuses invitations the inviter may not make, and lets an invited Tavrin invite anyone', async () => {
    const lone = makeDevice();
    await lone.core.createOwner();
    await assert.rejects(lone.pairing.createInvitation('quenda'), { message: "Configure d'abord la synchronisation Internet." });

    const { a, b } = await pairedCouple(relay);
    await assert.rejects(a.pairing.createInvitation('solvane'), { message: 'Profil inconnu.' });
    await assert.rejects(b.pairing.createInvitation('tavrin'), { message: 'Tu peux seulement ajouter un appareil à ton propre profil.' });
    await assert.rejects(b.pairing.bootstrapRelay(relay.url, 'x'), { message: 'Seul le propriétaire peut initialiser le relais.' });
    const second = await b.pairing.createInvitation('quenda');
    assert.match(second.code, CODE_SHAPE);

    const laptop = makeDevice();
    const { code } = await a.pairing.createInvitation('tavrin');
    const payload = await laptop.pairing.claimInvitation(relay.url, code);
    assert.equal(payload.role, 'owner');
    assert.match((await laptop.pairing.createInvitation('quenda')).code, CODE_SHAPE);

    // 20 symbols pass the length rule but match nothing: the relay's refusal is what shows.
    await assert.rejects(laptop.pairing.claimInvitation(relay.url, 'ABCD-EFGH-JKLM-NPQR-STUV'), (e) => e.message.length > 0);
    await assert.rejects(laptop.pairing.claimInvitation(relay.url, 'ABCD-EFGH-JKLM-NPQR-STU'), { message: "Le code d'invitation est incomplet." });
  });
});

describe('snapshots between two devices', () => {
  const scope = suiteScope();
  let relay;
  before(async () => {
    relay = await startRelay(scope);
  });

  it('carries edits and deletions both ways, never merging a device its own push', async () => {
    const { a, b } = await pairedCouple(relay);
    const from = b.statuses.length;
    b.addIdea('Pique-nique au phare');
    assert.equal(b.dirty(), '1');
    await nextStatus(b, 'ok', from);
    assert.equal(b.dirty(), null);

    assert.equal((await a.engine.syncNow()).message, 'À jour · 1 changement distant fusionné');
    assert.ok(a.ideaTitles().includes('Pique-nique au phare'));
    assert.equal(a.messages.at(-1), 'Synchronisé avec Quenda.');
    assert.equal(a.dirty(), null, 'a merge is not a local change');
    assert.equal((await a.engine.syncNow()).message, 'À jour');

    const idea = b.studio.userContent.ideas.find((i) => i.title === 'Pique-nique au phare');
    b.studio.userContent.ideas = b.studio.userContent.ideas.filter((i) => i !== idea);
    rememberDeletion(b.studio.userContent, 'idea', idea.id, Date.now() + 1, 'quenda');
    b.studio.studioPersist('Élément supprimé.');
    await nextStatus(b, 'ok', b.statuses.length);
    await a.engine.syncNow();
    assert.ok(!a.ideaTitles().includes('Pique-nique au phare'));
  });

  it('keeps offline edits and pushes them once when back online', async () => {
    const pushes = [];
    const { a, b } = await pairedCouple(relay);
    const counting = makeDevice({
      fetch: (url, init) => {
        if (String(url).endsWith('/v1/sync/push')) pushes.push(url);
        return fetch(url, init);
      },
    });
    // The same identity as `a`, on a device whose traffic is counted.
    counting.storage.setItem('velune-account-v74', a.storage.getItem('velune-account-v74'));
    for (const [k, v] of a.secrets) counting.secrets.set(k, v);
    counting.online = false;
    const from = counting.statuses.length;
    counting.addIdea('Lettre hors ligne');
    await nextStatus(counting, 'offline', from);
    assert.equal(counting.dirty(), '1');
    assert.equal(pushes.length, 0);

    counting.online = true;
    const back = counting.statuses.length;
    counting.win.dispatchEvent(new Event('online'));
    await nextStatus(counting, 'ok', back);
    assert.equal(pushes.length, 1);
    assert.equal(counting.dirty(), null);
    await b.engine.syncNow();
    assert.ok(b.ideaTitles().includes('Lettre hors ligne'));
  });

  it('pushes a change saved while an earlier push was still under way', async () => {
    let release;
    const held = new Promise((r) => (release = r));
    let firstPush = true;
    let pushed;
    const pushDone = new Promise((r) => (pushed = r));
    const { b } = await pairedCouple(relay);
    const slow = makeDevice({
      fetch: async (url, init) => {
        if (String(url).endsWith('/v1/sync/push') && firstPush) {
          firstPush = false;
          const answer = await fetch(url, init);
          pushed();
          await held;
          return answer;
        }
        return fetch(url, init);
      },
    });
    const { code } = await b.pairing.createInvitation('quenda');
    await slow.pairing.claimInvitation(relay.url, code);
    firstPush = true;

    const from = slow.statuses.length;
    slow.addIdea('Avant la poussée');
    // Once the snapshot is on the relay, so the next change is surely not in it.
    await pushDone;
    slow.addIdea('Pendant la poussée');
    await sleep(1200); // the change's own timer fires into the busy run and is dropped
    release();
    const ended = await nextStatus(slow, 'ok', from);
    // Read as the run ended: the follow-up run may already have pushed it by now.
    assert.equal(slow.dirtyAt[slow.statuses.indexOf(ended)], '1', 'the change after the snapshot still waits');
    const next = await nextStatus(slow, 'ok', slow.statuses.indexOf(ended) + 1);
    assert.equal(slow.dirtyAt[slow.statuses.indexOf(next)], null);
    await b.engine.syncNow();
    assert.ok(b.ideaTitles().includes('Pendant la poussée'));
  });

  it('carries a record larger than a mebibyte', async () => {
    const { a, b } = await pairedCouple(relay);
    const at = Date.now();
    for (let i = 0; i < 8000; i += 1) {
      a.studio.userContent.ideas.push({
        id: `grande-${i}`,
        title: `Idée ${i}`,
        text: 'Une soirée au bord de l’eau, des crêpes et un carnet.',
        createdAt: at,
        updatedAt: at,
      });
    }
    assert.ok(JSON.stringify(a.bridge.exportSnapshot()).length > 1.2 * 1024 * 1024);
    assert.equal((await a.engine.syncNow({ forcePush: true })).state, 'ok');
    await b.engine.syncNow();
    assert.ok(b.ideaTitles().includes('Idée 7999'));
  });

  it('skips a snapshot sealed for another space and still ends the run well', async () => {
    const { a, b } = await pairedCouple(relay);
    const key = b64urlDecode(b.secrets.get('masterKey'));
    const foreign = await encryptBytes(key, encoder.encode('{"ideas":[]}'), snapshotContext('VL-AUTRE'));
    const acc = b.account();
    const res = await request(relay, 'POST', '/v1/sync/push', {
      token: b.secrets.get('deviceToken'),
      body: { veluneId: acc.veluneId, deviceId: acc.deviceId, memberId: acc.memberId, envelope: foreign },
    });
    assert.equal(res.status, 200);
    const status = await a.engine.syncNow();
    assert.equal(status.state, 'ok');
    assert.equal(a.errors.at(-1)[0], 'Snapshot distant illisible');
    assert.equal(a.account().syncCursor, res.json.seq, 'the cursor moves past the unreadable row');
    assert.equal((await a.engine.syncNow()).message, 'À jour');
  });
});
