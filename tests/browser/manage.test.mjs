// The manage panel in Chromium against the real host: counts and groups, filters and search,
// restoring built-in items, hiding built-in dates in two steps, tabs, the quick create sheet,
// Ctrl/Cmd+K and Escape, profiles, and the layout at its breakpoints.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { sheetsState } from '../support/browser.mjs';
import { isOpen, manageTab, openManage, rowTitles, stored, text, waitToast } from '../support/manage-page.mjs';
import { disarmed, pressTwice } from '../support/confirm.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { defaultIdeas } from '../../web/js/lib/store/defaults.js';
import { filterRows, manageRows } from '../../web/js/lib/manage/rows.js';

const YEAR = new Date().getFullYear();

// The add sheet slides in: measure it once its own transitions have ended, whatever the machine's load.
async function sheetSettled(page) {
  await page.waitForFunction(() => {
    const sheet = document.getElementById('manage71-create');
    return sheet.getAnimations().every((a) => a.playState === 'finished');
  });
}

describe('manage panel', () => {
  const site = useSite();
  let data; // the built-in content of the served tree

  before(async () => {
    data = await site.data();
  });

  const snapshot = (page) => page.evaluate(() => window.VELUNE_APP_SYNC.exportSnapshot());

  it('shows counts, groups in kind order and the footer count, and opens filtered from a section', async () => {
    const page = await site.open();
    const rows = manageRows(await snapshot(page), data, YEAR);
    const builtin = rows.filter((r) => r.builtinCalendar).length;
    assert.equal(await text(page, '#footer-content-count'), `${rows.length} éléments gérables`);

    await openManage(page);
    const counts = await page.$$eval('[data-manage-summary] strong', (els) => els.map((e) => e.textContent));
    assert.deepEqual(counts, ['6', '14', '12', String(builtin), '3', '4', '6']);
    const groups = await page.$$eval('#manage-list .manage-group', (els) => els.map((e) => e.dataset.manageGroup));
    assert.deepEqual(groups, ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea']);
    assert.equal(await page.locator('#manage-list .manage-item').count(), rows.length);
    assert.equal(await text(page, '#manage-context'), "Vue d'ensemble du Velune");
    // Built-in rows have time 0: within a group they come in French title order.
    const ideaTitles = await page.locator('[data-manage-group="idea"] .manage-item__title').allTextContents();
    assert.deepEqual(ideaTitles, [...ideaTitles].sort(new Intl.Collator('fr').compare));

    await page.fill('#manage-search', 'quai');
    await page.click('[data-manage-close]:visible >> nth=0');
    await page.locator('[data-manage-module="idea"]').click();
    assert.equal(await page.inputValue('#manage-search'), '');
    assert.equal(await text(page, '#manage-context'), 'Uniquement : Idées');
    // The decor's reveal classes aside (they keep manage cards shown and still).
    const summaryClasses = await page.$eval('[data-manage-summary="idea"]', (el) =>
      [...el.classList].filter((c) => c !== 'reveal-v13' && c !== 'is-visible').join(' '),
    );
    assert.equal(summaryClasses, 'is-current');
    assert.deepEqual(await page.$$eval('#manage-list .manage-group', (els) => els.map((e) => e.dataset.manageGroup)), ['idea']);
    assert.equal(await page.locator('[data-manage-jump]').count(), 0);
    assert.equal(await page.getAttribute('[data-manage-filter="idea"]', 'class'), 'is-active');

    await page.click('#manage-all-top');
    assert.equal(await text(page, '#manage-context'), "Vue d'ensemble du Velune");
    await page.click('[data-manage-jump="book"]');
    assert.deepEqual(
      await rowTitles(page),
      rows.filter((r) => r.kind === 'book').map((r) => r.title),
    );
    await page.locator('[data-manage-summary="gift"]').press('Enter');
    assert.equal(await text(page, '#manage-context'), 'Uniquement : Envies');
    assert.deepEqual(page.errors, []);
  });

  it('finds "noël" in this year and the next, and "b" wherever it appears', async () => {
    const page = await site.open();
    const rows = manageRows(await snapshot(page), data, YEAR);
    await openManage(page);

    await page.fill('#manage-search', 'Noël');
    const noel = page
      .locator('#manage-list .manage-item', { has: page.locator('.manage-item__title', { hasText: /^Noël$/ }) })
      .filter({ has: page.locator('.manage-item__label', { hasText: 'Fête' }) });
    assert.deepEqual(await noel.locator('.manage-item__meta').allTextContents(), [`25 décembre ${YEAR}`, `25 décembre ${YEAR + 1}`]);
    assert.deepEqual(
      (await rowTitles(page)).sort(),
      filterRows(rows, 'all', 'noël')
        .map((r) => r.title)
        .sort(),
    );

    await page.fill('#manage-search', 'b');
    const withB = filterRows(rows, 'all', 'b');
    assert.ok(withB.length > 20 && withB.length < rows.length);
    assert.deepEqual((await rowTitles(page)).sort(), withB.map((r) => r.title).sort());

    await page.fill('#manage-search', 'zzzz');
    assert.equal(await text(page, '.manage-empty strong'), 'Aucun résultat');
    assert.equal(await page.locator('[data-manage-reset]').count(), 0);
    await page.click('[data-manage-filter="idea"]');
    await page.click('[data-manage-reset]');
    assert.equal(await page.getAttribute('[data-manage-filter="all"]', 'class'), 'is-active');
  });

  it('restores one deleted built-in idea at the end of the ideas', async () => {
    const ideas = defaultIdeas(data).filter((i) => i.id !== 'idea-default-2');
    ideas.push({ id: 'idea-mine', title: 'Pique-nique', createdAt: 1, updatedAt: 1, updatedBy: 'quenda' });
    const tombstone = { kind: 'idea', id: 'idea-default-2', deletedAt: 2, deletedBy: 'quenda' };
    const page = await site.open({ record: { ideas, deletedItems: [tombstone] } });
    await openManage(page, 'restore');
    assert.equal(await text(page, '#manage-restore-count'), '1');
    assert.equal(await text(page, '#manage-restore-status'), "1 élément d'origine peuvent être restaurés.");

    await page.click('[data-restore-defaults="idea"]');
    await waitToast(page, "Éléments d'origine restaurés.");
    assert.equal(await text(page, '#manage-restore-count'), '0');
    assert.equal(await text(page, '#manage-restore-status'), "Aucun élément d'origine supprimé.");
    const record = await stored(page);
    assert.deepEqual(record.ideas.map((i) => i.id).slice(-2), ['idea-mine', 'idea-default-2']);
    assert.deepEqual(record.ideas.at(-1), defaultIdeas(data)[2]);
    assert.deepEqual(record.deletedItems, []);
    await manageTab(page, 'content').click();
    assert.equal(await text(page, '#manage-count-ideas'), '7');
    const mine = page.locator('.manage-item', { hasText: 'Pique-nique' });
    assert.equal(await mine.getAttribute('class'), 'manage-item is-personal');
    assert.equal(await mine.locator('.manage-item__by').textContent(), 'Dernière modification · Quenda');
  });

  it('hides built-in dates in two steps, one year at a time, and restores them', async () => {
    const page = await site.open();
    await openManage(page);
    const calendarCount = Number(await text(page, '#manage-count-calendar'));

    await page.fill('#manage-search', 'solvane');
    const custody = page.locator('[data-calendar-builtin-delete="custody-rule"]');
    await custody.click();
    assert.equal(await custody.textContent(), '✓');
    assert.equal(await custody.getAttribute('aria-label'), 'Confirmer la suppression');
    await disarmed(custody);
    assert.equal(await custody.textContent(), 'Supprimer');
    assert.equal(await custody.getAttribute('title'), 'Supprimer');
    await pressTwice(custody);
    await waitToast(page, "Date d'origine masquée. Elle peut être restaurée depuis Gérer.");
    assert.equal(await custody.count(), 0);
    assert.deepEqual((await stored(page)).hiddenCalendarBuiltIns, ['custody-rule']);
    assert.equal(await text(page, '#manage-count-calendar'), String(calendarCount - 1));

    const thisYear = page.locator(`[data-calendar-builtin-delete="holiday-${YEAR}-12-25"]`);
    await page.fill('#manage-search', 'noël');
    await thisYear.click();
    await thisYear.click();
    await waitToast(page, "Date d'origine masquée. Elle peut être restaurée depuis Gérer.");
    assert.equal(await page.locator(`[data-calendar-builtin-delete="holiday-${YEAR + 1}-12-25"]`).count(), 1);
    assert.equal(await thisYear.count(), 0);

    await manageTab(page, 'restore').click();
    assert.equal(await text(page, '#manage-restore-count'), '2');
    await page.click('[data-restore-defaults="calendar"]');
    await waitToast(page, "Éléments d'origine restaurés.");
    assert.deepEqual((await stored(page)).hiddenCalendarBuiltIns, []);
    assert.equal(await text(page, '#manage-count-calendar'), String(calendarCount));
    assert.deepEqual(page.errors, []);
  });

  it('starts on "Contenus", jumps back there with Ctrl+K, and Escape closes the sheet then the panel', async () => {
    const page = await site.open();
    await page.keyboard.press('Control+k');
    assert.equal(await isOpen(page), false);

    await openManage(page, 'sync');
    assert.equal(await page.isVisible('[data-manage71-panel="sync"]'), true);
    assert.equal(await page.isVisible('[data-manage71-panel="content"]'), false);
    await page.keyboard.press('Control+K');
    assert.equal(await manageTab(page, 'content').getAttribute('aria-selected'), 'true');
    assert.equal(await manageTab(page, 'sync').getAttribute('aria-selected'), 'false');
    assert.equal(await page.isVisible('[data-manage71-panel="sync"]'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'manage-search');

    await manageTab(page, 'restore').click();
    await page.click('#manage71-new');
    await page.waitForSelector('#manage71-create.is-open');
    assert.equal(await page.getAttribute('#manage71-new', 'aria-expanded'), 'true');
    await page.keyboard.press('Escape');
    assert.equal(await page.getAttribute('#manage71-create', 'aria-hidden'), 'true');
    assert.equal(await page.getAttribute('#manage71-new', 'aria-expanded'), 'false');
    assert.equal(await isOpen(page), true);
    await page.waitForSelector('#manage71-create', { state: 'hidden' });
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(page), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains('locked')), false);

    // Reopened: on "Contenus" again; the backdrop and an add button close the sheet too.
    await openManage(page);
    assert.equal(await manageTab(page, 'content').getAttribute('aria-selected'), 'true');
    for (const closer of ['#manage71-create-backdrop', '#manage71-create-close', '#manage71-create [data-content-add="idea"]']) {
      await page.click('#manage71-new');
      await page.waitForSelector('#manage71-create.is-open');
      await page.click(closer, { position: closer.endsWith('backdrop') ? { x: 5, y: 5 } : undefined });
      await page.waitForSelector('#manage71-create', { state: 'hidden' });
    }
    // The add button also opened the editor above the panel; Escape closes the editor first.
    await page.waitForSelector('#content-editor.is-open');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#content-editor.is-open', { state: 'detached' });
    assert.equal(await isOpen(page), true);
    // A sheet left open closes with the panel.
    await page.click('#manage71-new');
    await page.waitForSelector('#manage71-create.is-open');
    await page.evaluate(() => document.querySelector('.manage71-back').click());
    await page.waitForSelector('#manage71-create', { state: 'hidden' });
    assert.deepEqual(page.errors, []);
  });

  it('switches the profile from the panel and never opens while the site is locked', async () => {
    const page = await site.open();
    await openManage(page, 'sync');
    await page.click('.manage-profile-choices [data-profile-id="quenda"]');
    assert.equal(await text(page, '#manage-profile-badge'), 'QUENDA');
    assert.equal(await text(page, '#manage-profile-status'), 'Profil actif : Quenda · les prochains changements seront signés Quenda.');
    assert.deepEqual((await stored(page)).profile, { active: 'quenda' });
    await page.click('.manage71-done');
    assert.equal(await isOpen(page), false);

    await page.getByRole('button', { name: 'Verrouiller', exact: true }).click();
    await page.evaluate(() => document.querySelector('.site-footer [data-manage-open]').click());
    assert.equal(await isOpen(page), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains('locked')), true);
  });

  it('covers the window, and its sheet sits at the bottom, even while the site is still rising', async () => {
    const page = await site.open({ width: 390, height: 844 });
    // The site as it stands before its rise, which a slow machine may show for a while.
    await page.evaluate(() => document.body.classList.remove('vl-polish-ready'));
    await openManage(page);
    await page.click('#manage71-new');
    await page.waitForSelector('#manage71-create.is-open');
    await sheetSettled(page);
    const boxes = await page.evaluate(() =>
      ['gerer', 'manage71-create'].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [Math.round(r.top), Math.round(r.bottom)];
      }),
    );
    assert.deepEqual(boxes[0], [0, 844]);
    assert.equal(boxes[1][1], 844);
    await page.context().close();
  });

  // The panel covers the screen: Tab goes round inside it, and a control it reaches is never left
  // under the sticky top bar and tabs (Shift+Tab from the foot walks the page upwards).
  for (const [width, height] of [
    [390, 844],
    [1280, 900],
  ]) {
    it(`keeps Tab inside and every focused control below its sticky bars at ${width} px`, async () => {
      const page = await site.open({ width, height, reducedMotion: 'reduce' });
      await openManage(page, 'velune');
      const check = () =>
        page.evaluate(() => {
          const panel = document.getElementById('gerer');
          const el = document.activeElement;
          const bars = Math.max(...['.manage71-topbar', '.manage71-tabs'].map((s) => document.querySelector(s).getBoundingClientRect().bottom));
          const box = el.getBoundingClientRect();
          const bar = el.closest('.manage71-topbar, .manage71-tabs');
          return { inside: panel.contains(el), under: !bar && box.top < bars - 1, name: el.id || el.textContent.trim().slice(0, 30) };
        });
      await page.locator('#velune74-refresh-devices').focus();
      const seen = new Set();
      for (let i = 0; i < 40; i += 1) {
        await page.keyboard.press('Tab');
        const at = await check();
        assert.equal(at.inside, true, `Tab left the panel after ${at.name}`);
        seen.add(at.name);
      }
      await page.evaluate(() => {
        const panel = document.getElementById('gerer');
        panel.scrollTop = panel.scrollHeight;
        [...panel.querySelectorAll('[data-manage71-panel="velune"] button')]
          .filter((b) => b.getClientRects().length)
          .at(-1)
          .focus();
      });
      for (let i = 0; i < 30; i += 1) {
        await page.keyboard.press('Shift+Tab');
        const at = await check();
        assert.equal(at.inside, true);
        assert.equal(at.under, false, `« ${at.name} » under the bars`);
      }
    });
  }

  it('lays the panel out for phones and for wide screens', async () => {
    const phone = await site.open({ width: 390, height: 844 });
    await openManage(phone);
    const small = await phone.evaluate(() => {
      const inside = (el) => {
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.left >= 0 && r.right <= window.innerWidth;
      };
      const summary = document.querySelector('.manage-summary');
      return {
        done: inside(document.querySelector('.manage71-done')),
        tabs: [...document.querySelectorAll('[data-manage71-tab]')].map(inside),
        tabRowScrolls: document.querySelector('.manage71-tabs').scrollWidth > document.querySelector('.manage71-tabs').clientWidth,
        summaryScrolls: summary.scrollWidth > summary.clientWidth,
        newWidth: document.getElementById('manage71-new').getBoundingClientRect().width,
      };
    });
    // Every tab and "Terminer" on the screen of a phone, without a hidden sideways scroll.
    assert.equal(small.done, true);
    assert.deepEqual(small.tabs, [true, true, true, true, true]);
    assert.equal(small.tabRowScrolls, false);
    assert.ok(small.summaryScrolls);
    assert.ok(small.newWidth <= 44, `Ajouter shows only its plus (${small.newWidth}px)`);
    await phone.click('#manage71-new');
    await phone.waitForSelector('#manage71-create.is-open');
    await sheetSettled(phone);
    const sheet = await phone.evaluate(() => ({
      ...document.getElementById('manage71-create').getBoundingClientRect().toJSON(),
      position: getComputedStyle(document.getElementById('manage71-create')).position,
    }));
    assert.equal(Math.round(sheet.bottom), 844, JSON.stringify({ sheet, ...(await sheetsState(phone)) }));
    assert.ok(sheet.height <= 844 * 0.82 + 1);
    await phone.context().close();

    const wide = await site.open({ width: 1280, height: 900 });
    await openManage(wide);
    const large = await wide.evaluate(() => {
      const tops = (sel) => [...document.querySelectorAll(sel)].map((e) => Math.round(e.getBoundingClientRect().top));
      const lefts = (sel) => [...new Set([...document.querySelectorAll(sel)].map((e) => Math.round(e.getBoundingClientRect().left)))];
      return {
        summaryTops: new Set(tops('.manage-summary > article')).size,
        itemColumns: lefts('[data-manage-group="story"] .manage-item').length,
        tabBar: document.querySelector('.manage71-tabs').getBoundingClientRect().width,
        tabWidths: new Set([...document.querySelectorAll('[data-manage71-tab]')].map((t) => Math.round(t.getBoundingClientRect().width))).size,
        doneShown: getComputedStyle(document.querySelector('.manage71-done')).display !== 'none',
      };
    });
    assert.deepEqual(large, { summaryTops: 1, itemColumns: 2, tabBar: 660, tabWidths: 1, doneShown: true });
    // Scrolled down the list, the filters stay under the sticky tabs, not beneath them. The scroll is
    // asked again at each check: on a busy machine the list may still be growing when it is first asked.
    const covered = () => {
      const panel = document.getElementById('gerer');
      panel.scrollTop = 900;
      const tabs = document.querySelector('.manage71-tabs').getBoundingClientRect();
      const chip = document.querySelector('[data-manage-filter="idea"]').getBoundingClientRect();
      return panel.scrollTop === 900 && chip.top >= tabs.bottom - 1 && chip.bottom > 0 && chip.top < window.innerHeight;
    };
    await wide.waitForFunction(covered, null, { timeout: 10_000 });
    await wide.click('#manage71-new');
    await wide.waitForSelector('#manage71-create.is-open');
    await sheetSettled(wide);
    const card = await wide.evaluate(() => {
      const r = document.getElementById('manage71-create').getBoundingClientRect();
      const cols = new Set([...document.querySelectorAll('.manage71-create__grid button')].map((b) => Math.round(b.getBoundingClientRect().left)))
        .size;
      return { width: r.width, centre: Math.round(r.left + r.width / 2), middle: Math.round(r.top + r.height / 2), cols };
    });
    assert.ok(card.width <= 680);
    assert.deepEqual([card.centre, card.middle, card.cols], [640, 450, 3]);
  });
});
