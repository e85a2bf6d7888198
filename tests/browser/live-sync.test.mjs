// What one partner writes reaches the other's open screen through the wait held at the real relay,
// not the 30 s rhythm; and the header's sharing mark follows the device through sending, offline,
// back, and revoked.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { RELAY, SITE_A, addIdea, pairCouple, settled } from '../support/couple.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { startRelay, suiteScope } from '../relay/relay-fixture.mjs';

const mark = (page) => page.locator('#sync-mark');
const markText = (page) => page.locator('#sync-mark .sync-mark__text');
const UNREACHABLE = 'Relais injoignable — tes changements partiront dès son retour.';
// The mark's word, waited for as long as a run on the 30 s rhythm may take to notice.
const markSays = (page, want) =>
  page.waitForFunction((want) => document.querySelector('#sync-mark .sync-mark__text').textContent === want, want, { timeout: 150_000 });

// Every answer of the wait route a page received, as {at, body}.
function watchWaits(page) {
  const answers = [];
  page.on('response', async (res) => {
    if (!res.url().startsWith(`${RELAY}/v1/sync/wait`)) return;
    answers.push({ at: Date.now(), body: await res.json().catch(() => null) });
  });
  return answers;
}

describe('live sync between two open devices', () => {
  const site = useSite({ couple: true });
  const scope = suiteScope();
  let a, b, waitsOfB, pushSeqs;

  before(async () => {
    a = await site.device(SITE_A, 'Tavrin');
    b = await site.device(site.world.site.url, 'Quenda');
    waitsOfB = watchWaits(b.page);
    pushSeqs = [];
    a.page.on('response', async (res) => {
      if (res.url() === `${RELAY}/v1/sync/push`) pushSeqs.push((await res.json().catch(() => ({}))).seq);
    });
    await pairCouple(site.world, a, b);
  });

  it("an edit on A shows on B's screen through B's wait at the relay", async () => {
    for (const title of ['Lanternes sur le toit', 'Marché de nuit']) {
      const pushes = pushSeqs.length;
      await addIdea(a.page, title);
      // B's screen shows it without anyone asking B to sync.
      await b.page.locator('article.idea-panel h3', { hasText: title }).waitFor({ timeout: 60_000 });
      await a.page.waitForFunction(() => localStorage.getItem('velune-sync-dirty-v74') === null);
      const seq = pushSeqs.slice(pushes).at(-1);
      assert.ok(seq > 0, 'A pushed the edit');
      // The relay told B's open wait about exactly that snapshot.
      assert.ok(
        waitsOfB.some((w) => w.body && w.body.news === true && w.body.seq === seq),
        `B's wait answered the push ${seq}: ${JSON.stringify(waitsOfB.map((w) => w.body))}`,
      );
    }
  });

  it('a relay out of reach for 30 s is told on both devices, and no longer once it is back', async () => {
    const { relay } = site.world;
    await relay.stop();
    await addIdea(a.page, 'Lettre pendant la panne');
    await Promise.all([markSays(a.page, UNREACHABLE), markSays(b.page, UNREACHABLE)]);
    for (const device of [a, b]) {
      const silentSince = await device.page.evaluate(() => localStorage.getItem('velune-sync-silent-v38'));
      assert.ok(Date.now() - Date.parse(silentSince) >= 30000, silentSince);
      assert.equal(await device.page.locator('#sync-mark-live').textContent(), UNREACHABLE, 'said once to assistive technology');
    }
    assert.equal(await a.page.evaluate(() => localStorage.getItem('velune-sync-dirty-v74')), '1', 'the change waits');

    site.world.relay = await startRelay(scope, { dataDir: relay.dataDir, listen: '127.0.0.1:8787' });
    await Promise.all([markSays(a.page, 'Synchronisé'), markSays(b.page, 'Synchronisé')]);
    await b.page.locator('article.idea-panel h3', { hasText: 'Lettre pendant la panne' }).waitFor({ timeout: 60_000 });
  });

  it('the header mark follows sending, offline, back and revoked, and opens the devices', async () => {
    await mark(a.page).waitFor();
    assert.equal(await markText(a.page).textContent(), 'Synchronisé');
    assert.match(await mark(a.page).locator('.sync-mark__time').textContent(), /^\d\d:\d\d$/);

    // A change made here shows as being sent until the relay has taken it.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await a.page.route(`${RELAY}/v1/sync/push`, async (route) => {
      await held;
      await route.continue();
    });
    await addIdea(a.page, 'Pain perdu du dimanche');
    await a.page.waitForFunction(() => document.querySelector('#sync-mark .sync-mark__text').textContent === 'Envoi…');
    await a.page.waitForFunction(() => window.VELUNE_SYNC.lastStatus().state === 'syncing');
    assert.equal(await markText(a.page).textContent(), 'Envoi…');
    release();
    await a.page.waitForFunction(() => document.querySelector('#sync-mark .sync-mark__text').textContent === 'Synchronisé');
    await a.page.unroute(`${RELAY}/v1/sync/push`);

    // Offline, and back.
    await a.context.setOffline(true);
    await a.page.waitForFunction(() => document.querySelector('#sync-mark .sync-mark__text').textContent === 'Hors ligne');
    await addIdea(a.page, 'Lettre sans réseau');
    assert.equal(await markText(a.page).textContent(), 'Hors ligne');
    const since = new Date().toISOString();
    await a.context.setOffline(false);
    await settled(a.page, since);
    await a.page.waitForFunction(() => document.querySelector('#sync-mark .sync-mark__text').textContent === 'Synchronisé');
    await b.page.locator('article.idea-panel h3', { hasText: 'Lettre sans réseau' }).waitFor({ timeout: 60_000 });

    // Pressing the mark opens the devices panel.
    await mark(b.page).click();
    await b.page.locator('#velune74-devices').waitFor({ state: 'visible' });

    // A revokes B: B's next word with the relay tells it, and its mark says so.
    const bId = await b.page.evaluate(() => window.VELUNE_CORE.account().deviceId);
    await a.page.evaluate((id) => window.VELUNE_SYNC.revokeDevice(id), bId);
    await b.page.evaluate(() => window.VELUNE_SYNC.syncNow());
    await b.page.waitForFunction(() => document.querySelector('#sync-mark .sync-mark__text').textContent === 'Révoqué');
    assert.equal(await mark(b.page).getAttribute('data-state'), 'revoked');
  });
});
