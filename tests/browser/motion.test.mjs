// The decor in Chromium against the real host: reduced motion, click hearts and heart bursts,
// wish sparks, the counters, the calendar's stagger, the two reveal layers and the charms.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { useSite } from '../support/site-fixture.mjs';

// A fixed day, so the hero counters have known values (the couple's dates of the built-in content).
const DAY = '2026-04-22T10:00:00';
const COUNTS = { 'days-together': '1096', 'months-together': '36' };

const openSite = (site, options = {}) => site.open({ height: 800, reducedMotion: 'no-preference', time: DAY, ...options });

const scrollToSection = (page, selector, offset = 0) =>
  page.evaluate(
    ([s, o]) => {
      const top = document.querySelector(s).getBoundingClientRect().top + scrollY - o;
      scrollTo({ top, left: 0, behavior: 'instant' });
    },
    [selector, offset],
  );

// The software renderer of the test machines is slow with every effect on: observers and
// frames arrive late, never wrongly.
const SLOW = { timeout: 20000 };
const until = (page, fn, arg) => page.waitForFunction(fn, arg, SLOW);

const counters = (page) =>
  page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).textContent])), Object.keys(COUNTS));

describe('motion', () => {
  const site = useSite();

  it('with reduced motion: no particles, no aura, no hearts or bursts, reveals shown at once, counters and wish sparks still there', async () => {
    const page = await openSite(site, { reducedMotion: 'reduce' });
    await page.mouse.move(500, 400);
    await page.mouse.move(520, 410);
    const still = await page.evaluate(() => ({
      glyphs: document.getElementById('app53-romance-layer').children.length,
      polishLayer: Boolean(document.getElementById('vl-polish-ambient')),
      aura: document.getElementById('cursor-aura-v15').classList.contains('is-visible'),
      hidden: document.querySelectorAll('.reveal-v13:not(.is-visible), .vl-reveal:not(.vl-visible)').length,
      farTitle: getComputedStyle(document.querySelector('#livre-nous .section-title')).opacity,
      charms: document.querySelectorAll('.app53-section-charm').length,
    }));
    assert.deepEqual(still, { glyphs: 0, polishLayer: false, aura: false, hidden: 0, farTitle: '1', charms: 0 });

    await until(page, (want) => Object.entries(want).every(([id, v]) => document.getElementById(id).textContent === v), COUNTS);
    assert.deepEqual(await counters(page), COUNTS);

    await page.click('.hero__buttons .button--glass');
    assert.deepEqual(
      await page.evaluate(() => [
        document.querySelectorAll('.app53-click-heart').length,
        document.getElementById('floating-hearts-v15').children.length,
      ]),
      [0, 0],
    );

    await scrollToSection(page, '#petits-riens');
    await page.getByRole('button', { name: 'Faire apparaître un souhait' }).click();
    const sparks = await page.evaluate(() =>
      [...document.querySelectorAll('.app60-wish-burst')].map((s) => [s.textContent, getComputedStyle(s).opacity, getComputedStyle(s).animationName]),
    );
    assert.deepEqual(
      sparks,
      ['✦', '♡', '✦', '♡', '✦'].map((g) => [g, '0.95', 'none']),
    );
    await until(page, () => document.querySelectorAll('.app60-wish-burst').length === 0);
    assert.deepEqual(page.errors, []);
  });

  it('counts the hero counters up from 0 and lands on the values the renderer wrote', async () => {
    const page = await openSite(site);
    await until(page, (want) => Object.entries(want).every(([id, v]) => document.getElementById(id).textContent === v), COUNTS);
    assert.deepEqual(await counters(page), COUNTS);
    // Placeholders are no numbers: the next-reunion tile keeps its own text.
    assert.notEqual(await page.textContent('#next-count'), '0');
  });

  it('gives a hero button click three click hearts and six burst hearts at the same point, then removes them', async () => {
    const page = await openSite(site);
    const box = await page.locator('.hero__buttons .button--glass').boundingBox();
    const x = Math.round(box.x + box.width / 2);
    const y = Math.round(box.y + box.height / 2);
    await page.mouse.click(x, y);
    const made = await page.evaluate(() => ({
      hearts: [...document.querySelectorAll('.app53-click-heart')].map((h) => [h.textContent, h.style.left, h.style.top]),
      bursts: [...document.getElementById('floating-hearts-v15').children].map((b) => [b.textContent, b.style.left, b.style.top]),
    }));
    assert.deepEqual(
      made.hearts,
      ['♡', '✦', '♡'].map((g) => [g, `${x}px`, `${y}px`]),
    );
    assert.deepEqual(
      made.bursts,
      ['♡', '✦', '·', '♡', '✦', '·'].map((g) => [g, `${x}px`, `${y}px`]),
    );
    await until(
      page,
      () => document.querySelectorAll('.app53-click-heart').length + document.getElementById('floating-hearts-v15').children.length === 0,
    );
    assert.deepEqual(page.errors, []);
  });

  it('staggers the calendar cells by 18 ms up to 360 ms, for the first 42 only', async () => {
    const page = await openSite(site, { reducedMotion: 'reduce' });
    await scrollToSection(page, '#calendrier');
    await page.getByRole('button', { name: 'Période suivante' }).click();
    await until(page, () => document.querySelectorAll('#calendrier .cal28-pop').length > 0);
    const cells = await page.evaluate(() =>
      [...document.querySelectorAll('#calendrier .calendar28-day, #calendrier .calendar28-week-row, #calendrier .calendar28-agenda-day')].map((c) => [
        c.classList.contains('cal28-pop'),
        c.style.getPropertyValue('--cal-delay'),
      ]),
    );
    assert.ok(cells.length >= 42, `${cells.length} cells`);
    assert.deepEqual(
      cells.slice(0, 4).map(([, d]) => d),
      ['0ms', '18ms', '36ms', '54ms'],
    );
    assert.deepEqual(
      cells.slice(20, 42).map(([pop, d]) => [pop, d]),
      Array.from({ length: 22 }, () => [true, '360ms']),
    );
    assert.deepEqual(
      cells.slice(42).filter(([pop]) => pop),
      [],
    );
  });

  it('fades the wishes block out and in again with the view while a section title fades in once', async () => {
    const page = await openSite(site);
    const look = () =>
      page.evaluate(() => {
        const block = document.querySelector('.envies-block');
        const title = document.querySelector('#envies .section-title');
        return {
          block: block.classList.contains('is-visible'),
          title: title.classList.contains('vl-visible'),
          titleOpacity: getComputedStyle(title).opacity,
          blockOpacity: getComputedStyle(block).opacity,
        };
      });
    await scrollToSection(page, '#envies', 80);
    await until(
      page,
      () =>
        document.querySelector('.envies-block').classList.contains('is-visible') &&
        document.querySelector('#envies .section-title').classList.contains('vl-visible'),
    );
    await scrollToSection(page, '#velune');
    await until(
      page,
      () =>
        !document.querySelector('.envies-block').classList.contains('is-visible') &&
        getComputedStyle(document.querySelector('.envies-block')).opacity === '0',
    );
    const away = await look();
    // (Its opacity may still be in the focus pulse, which starts at .68.)
    assert.ok(away.title && Number(away.titleOpacity) >= 0.68, `the title stays shown once it has been seen: ${JSON.stringify(away)}`);
    await scrollToSection(page, '#envies', 80);
    await until(
      page,
      () =>
        document.querySelector('.envies-block').classList.contains('is-visible') &&
        getComputedStyle(document.querySelector('.envies-block')).opacity === '1',
    );
    assert.deepEqual(page.errors, []);
  });

  // Cards of every kind, revealed or not by the two reveal layers.
  const CARDS = [
    ['an idea', '.idea-panel:not(.idea-panel--add)'],
    ['a book', '.real-book:not(.real-book--add)'],
    ['a little thing', '.little-grid > article'],
    ['the memory', '.memory-main'],
  ];
  it('lifts every kind of card under the pointer once revealed, the reveal left as it was', async () => {
    const page = await openSite(site);
    for (const [name, selector] of CARDS) {
      const card = page.locator(selector).first();
      await card.scrollIntoViewIfNeeded();
      // Revealed by whichever layers hold the card.
      await until(
        page,
        (s) => {
          const el = document.querySelector(s);
          return (!el.classList.contains('vl-reveal') || el.classList.contains('vl-visible')) && getComputedStyle(el).opacity === '1';
        },
        selector,
      );
      // The first reveal layer's bob never lets a card stand still for a hover's own checks.
      const box = await card.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await until(page, (s) => getComputedStyle(document.querySelector(s)).translate === '0px -4px', selector).catch(() => {});
      const lifted = await page.evaluate((s) => {
        const style = getComputedStyle(document.querySelector(s));
        return { translate: style.translate, transform: style.transform };
      }, selector);
      assert.deepEqual(lifted, { translate: '0px -4px', transform: 'none' }, name);
      await page.mouse.move(2, 2);
      await until(page, (s) => getComputedStyle(document.querySelector(s)).translate !== '0px -4px', selector);
    }
    assert.deepEqual(page.errors, []);
  });

  it('marks one current section, and plays a title charm only the first time the title comes into view', async () => {
    const page = await openSite(site);
    await scrollToSection(page, '#histoire', 80);
    await until(page, () => document.querySelectorAll('#histoire .section-title > .app53-section-charm').length === 1);
    await until(
      page,
      () =>
        document.getElementById('histoire').classList.contains('is-current-section') &&
        document.getElementById('histoire').classList.contains('vl-current-section'),
    );
    assert.deepEqual(
      await page.evaluate(() => [document.querySelectorAll('.is-current-section').length, document.querySelectorAll('.vl-current-section').length]),
      [1, 1],
    );
    assert.equal(await page.getAttribute('#histoire .section-title', 'data-charmed'), '1');
    await until(
      page,
      () => document.querySelectorAll('.app53-section-charm').length === 0 || !document.querySelector('#histoire .app53-section-charm'),
    );

    await scrollToSection(page, '#calendrier', 80);
    await until(page, () => document.getElementById('calendrier').classList.contains('is-current-section'));
    await scrollToSection(page, '#histoire', 80);
    await until(page, () => document.getElementById('histoire').classList.contains('is-current-section'));
    // The section's visibility is told to the decor before the next frames are drawn.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
    assert.equal(await page.locator('#histoire .app53-section-charm').count(), 0, 'no second charm');
    assert.deepEqual(page.errors, []);
  });
});
