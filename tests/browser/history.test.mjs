// The local history across the couple's two devices, through the real relay: a letter edited on
// both while the relay is down shows the later text on both, both devices say so once and keep the
// text that lost in full, and bringing it back reaches the other device; a deletion on one
// device is listed in the other's "Supprimés récemment" and brought back on both from there.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { SITE_A, pairCouple, syncNow } from '../support/couple.mjs';
import { pressTwice } from '../support/confirm.mjs';
import { openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { startRelay, suiteScope } from '../relay/relay-fixture.mjs';

const letters = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')).bookTextSets);
const letterText = async (page, id) => ((await letters(page)).find((l) => l.id === id) || {}).text;
const ideaIds = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')).ideas.map((i) => i.id));

// Runs the device's sync until `check` holds: each run is one whole push and pull.
async function syncUntil(page, check, what) {
  for (let i = 0; i < 60; i += 1) {
    if (await check()) return;
    await syncNow(page);
    await page.waitForFunction(() => window.VELUNE_SYNC.lastStatus().state !== 'syncing');
  }
  assert.fail(`never reached: ${what}`);
}

async function editLetter(page, title, text) {
  await openManage(page);
  await page.locator('#manage-search').fill(title);
  const row = page.locator('#manage-list .manage-item', { has: page.locator('.manage-item__title', { hasText: title }) }).first();
  await row.getByRole('button', { name: 'Modifier' }).click();
  const field = page.locator('#studio-fields [name="text"]');
  await field.waitFor();
  await field.fill(text);
  await page.locator('#studio-save').click();
  await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
  await page.getByRole('button', { name: 'Terminer' }).click();
}

describe('history between two devices', () => {
  const scope = suiteScope();
  const site = useSite({ couple: true });
  let a, b, letter;

  before(async () => {
    a = await site.device(SITE_A, 'Tavrin');
    b = await site.device(site.world.site.url, 'Quenda');
    await pairCouple(site.world, a, b);
    [letter] = await letters(b.page);
  });

  it('a letter edited on both while the relay is down: the later wins, both devices say so once and keep the other text', async () => {
    await site.world.relay.stop();
    const tavrinText = `Version de Tavrin, écrite dans le train.\n${'Chaque ligne compte. '.repeat(40)}`;
    const quendaText = 'Version de Quenda, écrite le même soir.';
    await editLetter(a.page, letter.title, tavrinText);
    await editLetter(b.page, letter.title, quendaText);
    site.world.relay = await startRelay(scope, { listen: '127.0.0.1:8787', dataDir: site.world.relay.dataDir });

    await syncUntil(a.page, async () => (await letterText(a.page, letter.id)) === quendaText, 'Quenda’s text on A');
    await syncUntil(b.page, async () => true, 'B synced');
    assert.equal(await letterText(b.page, letter.id), quendaText);

    const notice = a.page.locator('#velune80-notice');
    await notice.waitFor();
    assert.equal(
      await a.page.textContent('#velune80-notice-text'),
      `Quenda a modifié « ${letter.title} » en même temps que toi : sa version est gardée, la tienne est dans l'historique.`,
    );
    // Quenda's device kept its own text: it is told too, and keeps Tavrin's in its history.
    await b.page.locator('#velune80-notice').waitFor();
    assert.equal(
      await b.page.textContent('#velune80-notice-text'),
      `Tavrin a modifié « ${letter.title} » en même temps que toi : ta version est gardée, la sienne est dans l'historique.`,
    );
    await b.page.getByRole('button', { name: "Voir l'historique" }).click();
    await b.page.locator('#velune80-versions-list').waitFor();
    const theirs = b.page.locator('#velune80-versions .velune80-version').first();
    assert.match(await theirs.textContent(), /Écrite par Tavrin le .* · sur l'autre appareil/);
    assert.equal(await theirs.locator('dd', { hasText: 'Version de Tavrin' }).textContent(), tavrinText.trim());
    await b.page.locator('#studio-cancel-edit').click();
    await b.page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    assert.equal(await b.page.locator('#velune80-notice').isVisible(), false, 'said once');

    await a.page.getByRole('button', { name: "Voir l'historique" }).click();
    assert.equal(await notice.isVisible(), false);
    const versions = a.page.locator('#velune80-versions');
    await a.page.locator('#velune80-versions-list').waitFor();
    assert.equal(await versions.getByRole('button', { name: /^Versions précédentes/ }).textContent(), 'Versions précédentes (2)');
    // Newest first: Tavrin's text, then the letter as it was built in.
    const kept = versions.locator('.velune80-version').first();
    assert.match(await kept.textContent(), /Remplacée par la version de Quenda/);
    assert.match(await kept.textContent(), /Écrite par Tavrin le .* · sur cet appareil/);
    assert.equal(await kept.locator('dd', { hasText: 'Version de Tavrin' }).textContent(), tavrinText.trim());

    await kept.getByRole('button', { name: 'Restaurer' }).click();
    await a.page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    assert.equal(await letterText(a.page, letter.id), tavrinText.trim());
    await syncUntil(a.page, async () => a.page.evaluate(() => localStorage.getItem('velune-sync-dirty-v74') === null), 'A pushed');
    await syncUntil(b.page, async () => (await letterText(b.page, letter.id)) === tavrinText.trim(), 'the restored text on B');
    // A later edit seen before it was made is no simultaneous edit.
    assert.equal(await b.page.locator('#velune80-notice').isVisible(), false);
  });

  it('an idea deleted on one device is listed on the other as recently deleted and comes back on both', async () => {
    const [first] = await a.page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')).ideas);
    const card = a.page.locator('article.idea-panel', { has: a.page.locator('h3', { hasText: first.title }) });
    await card.getByRole('button', { name: 'Actions pour cette idée' }).click();
    const del = a.page.locator('#module-action-portal [data-content-delete]');
    await del.waitFor();
    await pressTwice(del);
    await syncUntil(a.page, async () => a.page.evaluate(() => localStorage.getItem('velune-sync-dirty-v74') === null), 'A pushed');
    await syncUntil(b.page, async () => !(await ideaIds(b.page)).includes(first.id), 'the deletion on B');

    await openManage(b.page, 'restore');
    const row = b.page.locator('#velune80-deleted-list .manage-item', { hasText: first.title });
    await row.waitFor();
    assert.match(await row.textContent(), /Supprimé le .* par Tavrin sur l'autre appareil/);
    await row.getByRole('button', { name: 'Restaurer' }).click();
    await b.page.waitForFunction((id) => JSON.parse(localStorage.getItem('velune-user-content-v1')).ideas.some((i) => i.id === id), first.id);
    // Once back, it leaves the list.
    await b.page.locator('#velune80-deleted-list .manage-item', { hasText: first.title }).waitFor({ state: 'detached' });

    await syncUntil(b.page, async () => b.page.evaluate(() => localStorage.getItem('velune-sync-dirty-v74') === null), 'B pushed');
    await syncUntil(a.page, async () => (await ideaIds(a.page)).includes(first.id), 'the idea back on A');
    await a.page.locator('article.idea-panel h3', { hasText: first.title }).waitFor();
  });
});
