// A library of hundreds of photos in Chromium against the real host: only the cards near the view
// are in the page, yet Tab walks the whole library in order, the thumbnails of far cards are given
// back, a deleted photo leaves the grid and a redraw keeps the panel where it was.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pressTwice } from '../support/confirm.mjs';
import { openPage, unlock } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { openLibrary } from '../support/photo-page.mjs';
import { libraryScroll, seedLibrary } from '../support/photo-library.mjs';

const TOTAL = 400;
// Newest first: the grid shows seed-00399 first.
const idAt = (i) => `seed-${String(TOTAL - 1 - i).padStart(5, '0')}`;

// Counts the object URLs the page holds, made minus given back, and the photo database's
// connections opened and closed.
function countUrls() {
  window.__db = { opened: 0, closed: 0 };
  const open = indexedDB.open.bind(indexedDB);
  indexedDB.open = (name, ...rest) => {
    const request = open(name, ...rest);
    if (name === 'velune-media-v75') request.addEventListener('success', () => (window.__db.opened += 1));
    return request;
  };
  const close = IDBDatabase.prototype.close;
  IDBDatabase.prototype.close = function closeCounted() {
    if (this.name === 'velune-media-v75') window.__db.closed += 1;
    return close.call(this);
  };
  const live = new Set();
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = create(blob);
    live.add(url);
    return url;
  };
  URL.revokeObjectURL = (url) => {
    live.delete(url);
    revoke(url);
  };
  window.__liveUrls = () => live.size;
}

const scrollTo = (page, top) => page.evaluate((y) => (document.getElementById('gerer').scrollTop = y), top);

// Every card in the view has its thumbnail shown.
const viewShown = (page) =>
  page.waitForFunction(
    () => {
      const view = document.getElementById('gerer').getBoundingClientRect();
      const cards = [...document.querySelectorAll('#velune75-photo-grid [data-photo-card]')].filter((c) => {
        const r = c.getBoundingClientRect();
        return r.bottom > view.top && r.top < view.bottom;
      });
      return cards.length > 0 && cards.every((c) => c.querySelector('img')?.getAttribute('src')?.startsWith('blob:'));
    },
    null,
    { timeout: 30000 },
  );

// The id of the card at the top of the view and its distance from the panel's top.
const firstInView = (page) =>
  page.evaluate(() => {
    const view = document.getElementById('gerer').getBoundingClientRect();
    const card = [...document.querySelectorAll('#velune75-photo-grid [data-photo-card]')].find((c) => c.getBoundingClientRect().top >= view.top);
    return { id: card.getAttribute('data-photo-card'), offset: Math.round(card.getBoundingClientRect().top - view.top) };
  });

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const card = el?.closest('[data-photo-card]');
    return card ? `${card.getAttribute('data-photo-card')}:${el.hasAttribute('data-photo-open') ? 'open' : 'more'}` : el?.id || el?.tagName;
  });

for (const width of [390, 1280]) {
  describe(`a library of ${TOTAL} photos at ${width} px`, () => {
    const site = useSite();
    let page;

    before(async () => {
      const first = await site.open({ width, height: 800, reducedMotion: 'reduce', init: countUrls });
      await seedLibrary(first, TOTAL);
      // A new tab reads the records and opens the vault at the gate.
      page = await openPage(first.context(), { width, height: 800 });
      await unlock(page);
      await openLibrary(page);
      await page.locator(`[data-photo-card="${idAt(0)}"] img[src^="blob:"]`).waitFor();
    });

    it('reads the first screen of thumbnails through one connection, closed once they are read', async () => {
      await viewShown(page);
      await page.waitForFunction(() => window.__db.opened > 0 && window.__db.opened === window.__db.closed);
      const { opened } = await page.evaluate(() => window.__db);
      const thumbs = await page.locator('#velune75-photo-grid img[src^="blob:"]').count();
      assert.ok(thumbs >= 4 && opened <= 2, `${opened} connections for ${thumbs} thumbnails`);
    });

    it('keeps a few rows of cards in the page, in the columns of the width, and scrolls to the last photo', async () => {
      const columns = await page.evaluate(() => {
        const tops = [...document.querySelectorAll('#velune75-photo-grid [data-photo-card]')].slice(0, 6).map((c) => c.getBoundingClientRect().top);
        return tops.filter((t) => Math.abs(t - tops[0]) < 1).length;
      });
      assert.equal(columns, width < 700 ? 2 : 5);
      const top = await libraryScroll(page);
      assert.ok(top.cards < 80, `${top.cards} cards in the page`);
      assert.equal(await page.textContent('#velune75-photo-count'), `${TOTAL} photos`);
      // The whole library's height is there: the bottom of the panel reaches the oldest photo.
      await scrollTo(page, top.height);
      await page.locator(`[data-photo-card="${idAt(TOTAL - 1)}"]`).waitFor();
      await viewShown(page);
      const bottom = await libraryScroll(page);
      assert.ok(bottom.cards < 80, `${bottom.cards} cards at the bottom`);
      const order = await page.evaluate(() =>
        [...document.querySelectorAll('#velune75-photo-grid [data-photo-card]')].map((c) => c.getAttribute('data-photo-card')),
      );
      assert.deepEqual(order, order.toSorted().reverse(), 'newest first');
      assert.equal(order.at(-1), idAt(TOTAL - 1));
    });

    it('gives back the thumbnails of cards far from the view after a scroll through the whole library', async () => {
      await scrollTo(page, 0);
      await viewShown(page);
      const { height } = await libraryScroll(page);
      for (let y = 0; y < height; y += 600) {
        await scrollTo(page, y);
        await viewShown(page);
      }
      const live = await page.evaluate(() => window.__liveUrls());
      assert.ok(live > 0 && live < 150, `${live} object URLs held after ${TOTAL} photos`);
    });

    it('moves Tab card by card into cards made as it goes, and back with Shift+Tab', async () => {
      await scrollTo(page, 0);
      await page.locator(`[data-photo-open="${idAt(0)}"]`).focus();
      const steps = 60;
      const seen = [];
      for (let k = 0; k < steps; k += 1) {
        await page.keyboard.press('Tab');
        seen.push(await focused(page));
      }
      const expected = [];
      for (let k = 1; k <= steps; k += 1) expected.push(`${idAt(Math.floor(k / 2))}:${k % 2 ? 'more' : 'open'}`);
      assert.deepEqual(seen, expected);
      for (let k = 0; k < 3; k += 1) await page.keyboard.press('Shift+Tab');
      assert.equal(await focused(page), `${idAt(28)}:more`);
      // From the buttons above the grid, Tab reaches the newest photo even when the panel stands
      // far below it.
      await scrollTo(page, 5000);
      await page.locator(`[data-photo-card="${idAt(0)}"]`).waitFor({ state: 'detached' });
      await page.evaluate(() => document.getElementById('velune75-camera-file').focus({ preventScroll: true }));
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), `${idAt(0)}:open`);
    });

    it('keeps the panel where it was across a redraw and when a photo is deleted', async () => {
      await scrollTo(page, 3000);
      await viewShown(page);
      const before = await firstInView(page);
      const scrollBefore = (await libraryScroll(page)).top;
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('velune:content-persist', { detail: { source: 'sync' } })));
      await viewShown(page);
      assert.deepEqual(await firstInView(page), before);
      assert.equal((await libraryScroll(page)).top, scrollBefore);

      // The first card in view goes: the next one takes its place, and the panel stays.
      await page.locator(`[data-photo-open="${before.id}"]`).click();
      await pressTwice(page.locator('#velune75-viewer-delete'));
      await page.locator(`[data-photo-card="${before.id}"]`).waitFor({ state: 'detached' });
      assert.equal(await page.textContent('#velune75-photo-count'), `${TOTAL - 1} photos`);
      const after = await firstInView(page);
      const gone = Number(before.id.slice(5));
      assert.equal(after.id, `seed-${String(gone - 1).padStart(5, '0')}`);
      // It keeps the place, unless that place lay under the sticky bars: the focus it takes then
      // brings it just clear of them.
      const bars = await page.evaluate(
        () => document.querySelector('.manage71-tabs').getBoundingClientRect().bottom - document.getElementById('gerer').getBoundingClientRect().top,
      );
      if (before.offset >= bars) assert.equal(after.offset, before.offset);
      else assert.ok(after.offset >= bars && after.offset <= bars + 16, `${after.offset} px, bars end at ${bars} px`);
    });
  });
}
