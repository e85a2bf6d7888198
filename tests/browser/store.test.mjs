// The content store in the page: the persist event, bad and hostile stored records, a full quota.
import { beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, profileChip, profileChoice, recordEvents, unlock } from '../support/browser.mjs';
import { CONTENT_KEY, useSite } from '../support/site-fixture.mjs';

const STORAGE_FULL = 'Le stockage local est plein. Exporte une sauvegarde puis utilise des images plus légères.';

// Seeds local storage once per context, before the page's scripts run.
async function seed(context, entries) {
  await context.addInitScript((pairs) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    for (const [k, v] of pairs) localStorage.setItem(k, v);
  }, Object.entries(entries));
}

async function chooseProfile(page, name) {
  await profileChip(page).click();
  await profileChoice(page, name).click();
}

const HOSTILE = '"><img src=x onerror="window.__pwned=1"><script>window.__pwned=1</script>';

describe('content store in the page', () => {
  const site = useSite();
  let context;
  beforeEach(async () => {
    context = await site.context();
  });

  it('raises velune:content-persist with a copy of the stored record', async () => {
    await seed(context, { 'velune-profile-chosen-v1': 'tavrin' });
    await recordEvents(context, ['velune:content-persist']);
    const page = await openPage(context);
    await unlock(page);
    const before = Date.now();
    await chooseProfile(page, 'Quenda');
    const [event] = await page.evaluate(() => window.__events);
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), CONTENT_KEY));
    assert.equal(event.name, 'velune:content-persist');
    assert.deepEqual(Object.keys(event.detail), ['snapshot', 'source', 'profile', 'at']);
    assert.deepEqual(event.detail.snapshot, stored);
    assert.equal(event.detail.source, 'local');
    assert.equal(event.detail.profile, 'quenda');
    assert.ok(event.detail.at >= before - 5000 && event.detail.at <= Date.now() + 5000);
    assert.deepEqual(stored.profile, { active: 'quenda' });
    assert.equal(stored.ideas.length, 6);

    // While a remote snapshot is applied, the write is marked as coming from sync.
    await page.evaluate(() => (window.VELUNE_SYNC_APPLYING = true));
    await chooseProfile(page, 'Tavrin');
    const events = await page.evaluate(() => window.__events);
    assert.equal(events.length, 2);
    assert.equal(events[1].detail.source, 'sync');
    assert.equal(events[1].detail.profile, 'tavrin');
    assert.deepEqual(page.errors, []);
  });

  it('comes up on a record that is not JSON and replaces it at the next write', async () => {
    await seed(context, { [CONTENT_KEY]: '{"ideas": [1, 2', 'velune-profile-chosen-v1': 'tavrin' });
    const page = await openPage(context);
    await unlock(page);
    await chooseProfile(page, 'Quenda');
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), CONTENT_KEY));
    assert.equal(stored.storyItems.length, 6);
    assert.equal(stored.ideas[0].id, 'idea-default-0');
    assert.deepEqual(page.errors, []);
  });

  it('keeps hostile texts as inert text and drops entries that are not items', async () => {
    const record = {
      storyItems: [{ id: `s${HOSTILE}`, title: HOSTILE, text: HOSTILE, image: 'javascript:window.__pwned=1', builtIn: false }, null, 'x'],
      ideas: null,
      wordSets: [{ id: 'w1', text: HOSTILE, speaker: HOSTILE }],
      bookSets: [{ id: 'b1', title: HOSTILE, links: [{ label: HOSTILE, url: 'javascript:window.__pwned=1' }] }],
      calendar: [null, { id: 'c1', title: HOSTILE }],
      deletedItems: 'nope',
      profile: { active: HOSTILE },
      extra: HOSTILE,
    };
    await seed(context, { [CONTENT_KEY]: JSON.stringify(record), 'velune-profile-chosen-v1': 'tavrin' });
    const page = await openPage(context);
    await unlock(page);
    await page.evaluate(async () => {
      for (let y = 0; y < document.body.scrollHeight; y += 600) {
        window.scrollTo(0, y);
        await new Promise((r) => requestAnimationFrame(r));
      }
    });
    await chooseProfile(page, 'Quenda');
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), CONTENT_KEY));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(stored.storyItems.length, 1);
    assert.equal(stored.storyItems[0].title, HOSTILE, 'kept as text, not rewritten');
    assert.deepEqual(stored.ideas, []);
    assert.deepEqual(
      stored.calendar.map((c) => c.id),
      ['c1'],
    );
    assert.deepEqual(stored.deletedItems, []);
    assert.equal('extra' in stored, false);
    assert.deepEqual(page.errors, []);
  });

  it('shows the storage message on a full quota and stores the change with the next write', async () => {
    await seed(context, { 'velune-profile-chosen-v1': 'tavrin' });
    await context.addInitScript((key) => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === key && window.__quotaFull) throw new DOMException('quota', 'QuotaExceededError');
        return setItem.call(this, k, v);
      };
    }, CONTENT_KEY);
    await recordEvents(context, ['velune:content-persist']);
    const page = await openPage(context);
    await unlock(page);
    await page.evaluate(() => (window.__quotaFull = true));
    await chooseProfile(page, 'Quenda');
    assert.equal(await page.textContent('#content-toast'), STORAGE_FULL);
    assert.equal(await page.getAttribute('#content-toast', 'data-tone'), 'error');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), CONTENT_KEY), null);
    assert.deepEqual(await page.evaluate(() => window.__events), []);

    await page.evaluate(() => (window.__quotaFull = false));
    // Choosing the same profile again writes the record: the earlier change comes with it.
    await chooseProfile(page, 'Quenda');
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), CONTENT_KEY));
    assert.deepEqual(stored.profile, { active: 'quenda' });
    assert.equal(await page.getAttribute('#content-toast', 'data-tone'), 'ok');
    await page.waitForFunction(() => !document.getElementById('content-toast').classList.contains('is-visible'), null, { timeout: 5000 });
  });
});
