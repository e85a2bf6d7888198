// The content sections in the page: the reunion panel and the big-event tile at fixed dates,
// every section drawing the built-in content, hostile content shown as text, navigation
// wrap-around and the action menu placed next to its toggle.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { networkQuiet, unlock } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

// A page past the gate whose storage holds `record` (merged over nothing: missing collections
// take their defaults) and whose profile is already chosen; `pageWith` leaves it at the gate.
const openSite = (site, options = {}) => site.open({ reducedMotion: 'reduce', ...options });
// The locked page draws its sections after the gate's first frame: wait for the boot's end.
async function pageWith(site, options = {}) {
  const page = await openSite(site, { locked: true, ...options });
  await page.waitForFunction(() => document.documentElement.getAttribute('data-velune-boot') === 'ended');
  return page;
}

// textContent: the locked page is invisible, yet fully drawn.
const text = (page, selector) => page.locator(selector).textContent();

// The hero counters count up from 0 after load; their text once they have landed on `want`
// (or whatever they show when they never do).
async function countedText(page, selector, want) {
  await page.waitForFunction(([s, w]) => document.querySelector(s).textContent === w, [selector, want], { timeout: 5000 }).catch(() => {});
  return text(page, selector);
}

describe('content sections', () => {
  const site = useSite();
  let visitKeys;
  before(async () => {
    visitKeys = (await site.data()).visits.map((v) => `visit-${v.start}-${v.end}`);
  });

  // Only one reunion, 10 to 12 May 2026, as a calendar item.
  const oneReunion = () => ({
    hiddenCalendarBuiltIns: visitKeys,
    calendar: [
      {
        id: 'r1',
        title: 'Ensemble',
        kind: 'reunion',
        reunion: true,
        direction: 'quenda_to_tavrin',
        startDate: '2026-05-10',
        endDate: '2026-05-12',
        scheduleMode: 'single',
        multiDates: [],
        repeat: null,
        allDay: true,
      },
    ],
  });

  const panelCases = [
    ['first day', '2026-05-10T07:00:00', ['♡', 'ENSEMBLE', "Aujourd'hui", 'is-now', 'Ensemble']],
    ['last day, late evening', '2026-05-12T23:30:00', ['♡', 'ENSEMBLE', "Aujourd'hui", 'is-now', 'Ensemble']],
    ['the day before', '2026-05-09T12:00:00', ['1', 'JOUR', 'Demain', 'is-soon', 'Demain']],
    ['three days before', '2026-05-07T00:10:00', ['3', 'JOURS', 'J-3', 'is-soon', 'J-3']],
    ['four days before', '2026-05-06T22:00:00', ['4', 'JOURS', 'J-4', '', 'J-4']],
  ];
  for (const [name, time, [orb, unit, tile, cardClass, label]] of panelCases) {
    it(`reunion panel: ${name}`, async () => {
      const page = await pageWith(site, { record: oneReunion(), time });
      assert.equal(await text(page, '#reunion-countdown-big'), orb);
      assert.equal((await text(page, '#reunion-countdown-unit')).toUpperCase(), unit);
      assert.equal(await text(page, '#next-count'), tile);
      assert.equal(await text(page, '#next-name'), '10–12 mai');
      assert.equal(await text(page, '#reunion-next-route'), 'Quenda → Tavrin');
      const classes = await page.getAttribute('#reunion-countdown-card', 'class');
      assert.equal(classes.includes('is-now'), cardClass === 'is-now');
      assert.equal(classes.includes('is-soon'), cardClass === 'is-soon');
      const item = page.locator('#reunion-upcoming-list .reunion-upcoming-item');
      assert.equal(await item.count(), 1);
      assert.match(await item.getAttribute('class'), /route-q.*is-next/);
      assert.equal(await item.locator('small').textContent(), label);
      assert.equal(await text(page, '#reunion-quick-summary'), 'Une prochaine date est déjà programmée.');
      assert.deepEqual(page.errors, []);
    });
  }

  // The word set in the hero's tile stays whole: its line fits inside the tile's padding.
  for (const width of [390, 1280]) {
    it(`hero tile: « Aujourd'hui » whole at ${width} px`, async () => {
      const page = await openSite(site, { record: oneReunion(), time: '2026-05-10T07:00:00', width, height: width < 600 ? 844 : 900 });
      await page.waitForFunction(() => document.documentElement.getAttribute('data-velune-boot') === 'ended');
      const fit = await page.evaluate(() => {
        const value = document.getElementById('next-count');
        const range = document.createRange();
        range.selectNodeContents(value);
        const line = range.getBoundingClientRect();
        const tile = value.closest('.hero-stat');
        const box = tile.getBoundingClientRect();
        const pad = parseFloat(getComputedStyle(tile).paddingRight);
        return { text: value.textContent, lines: range.getClientRects().length, over: Math.round(line.right - (box.right - pad)) };
      });
      assert.equal(fit.text, "Aujourd'hui");
      assert.equal(fit.lines, 1);
      assert.ok(fit.over <= 0, `${fit.over} px past the tile`);
    });
  }

  it('reunion panel: the day after the last one, empty panel but the journey card keeps it', async () => {
    const page = await pageWith(site, { record: oneReunion(), time: '2026-05-13T08:00:00' });
    assert.equal(await text(page, '#reunion-next-range'), 'Aucune date programmée');
    assert.equal(await text(page, '#reunion-upcoming-list'), 'La prochaine date viendra se poser ici ✦');
    assert.equal(await text(page, '#home-visit-count'), '1');
    const date = page.locator('#journey-dates .journey-date');
    assert.match(await date.getAttribute('class'), /journey-date--q.*is-custom/);
    assert.equal(await date.locator('strong').textContent(), '10–12 mai');
    assert.equal(await date.locator('[data-content-edit]').getAttribute('data-content-edit'), 'calendar:r1');
  });

  it('big-event tile on a birthday, then on the day after', async () => {
    for (const [time, count, name, soon, today] of [
      ['2026-09-03T21:00:00', "Aujourd'hui", 'Anniversaire de Tavrin', true, true],
      ['2026-09-04T09:00:00', 'J-135', 'Anniversaire de Quenda', false, false],
    ]) {
      const page = await pageWith(site, { time });
      assert.equal(await text(page, '#big-event-count'), count);
      assert.equal(await text(page, '#big-event-name'), name);
      const classes = await page.getAttribute('#big-event-mini', 'class');
      assert.equal(classes.includes('is-soon'), soon);
      assert.equal(classes.includes('is-today'), today);
    }
  });

  it('draws the built-in content in every section and counts from the couple dates', async () => {
    const page = await pageWith(site, { time: '2026-04-22T10:00:00' });
    const counts = await page.evaluate(() => ({
      stories: document.querySelectorAll('#memory-dates [data-memory]').length,
      stars: document.querySelectorAll('#constellation-nodes .constellation-node').length,
      edges: document.querySelectorAll('#constellation-map-lines .constellation-edge').length,
      texts: document.querySelectorAll('#book30-list [data-book30-entry]').length,
      ideas: document.querySelectorAll('#idea-stage .idea-panel[data-velune-id]').length,
      books: document.querySelectorAll('#books-real .real-book[data-velune-id]').length,
      wishes: document.querySelectorAll('#intimate-tabs [data-intimate]').length,
      adds: [...document.querySelectorAll('[data-content-add]')].map((el) => el.getAttribute('data-content-add')).sort(),
    }));
    assert.deepEqual(
      { ...counts, adds: [...new Set(counts.adds)] },
      {
        stories: 6,
        stars: 14,
        edges: 14,
        texts: 12,
        ideas: 6,
        books: 3,
        wishes: 4,
        adds: ['book', 'bookText', 'calendar', 'gift', 'idea', 'story', 'word'],
      },
    );
    assert.equal(await countedText(page, '#days-together', '1096'), '1096');
    assert.equal(await countedText(page, '#months-together', '36'), '36');
    assert.equal(await text(page, '#months-together-since'), '22 avril');
    assert.equal(await text(page, '#books-heading-count'), 'Trois livres');
    assert.equal(await text(page, '#book30-total-pages'), '12');
    assert.equal(await text(page, '#memory-title'), await page.evaluate(() => window.VELUNE_DATA.story[0].title));
    assert.equal(await page.getAttribute('#sky-android', 'href'), await page.evaluate(() => window.VELUNE_DATA.sky.android));
    assert.equal(await text(page, '#home-visit-count'), String(visitKeys.length));
    assert.deepEqual(page.errors, []);
  });

  it('shows markup as text and never uses unsafe pictures or links', async () => {
    const HOSTILE = '<img src=x onerror="window.__pwned=1">';
    const record = {
      storyItems: [{ id: 's"1', title: HOSTILE, date: HOSTILE, text: 'x', image: 'javascript:alert(1)', backdrop: 'assets/images/a"b.webp' }],
      wordSets: [{ id: 'w1', speaker: 'Quenda', date: HOSTILE, text: HOSTILE, category: HOSTILE }],
      ideas: [{ id: 'i1', title: HOSTILE, icon: HOSTILE, text: HOSTILE, tone: '"><b>' }],
      bookSets: [
        {
          id: 'b1',
          title: HOSTILE,
          author: 'A',
          image: 'javascript:1',
          links: [
            { label: 'Bad', url: 'javascript:alert(1)' },
            { label: 'Ok', url: 'https://ok.example/' },
          ],
        },
      ],
      giftSets: [{ id: 'g1', title: HOSTILE, category: HOSTILE, image: 'data:text/html,x', links: [] }],
      bookTextSets: [{ id: 't1', speaker: 'Tavrin', title: HOSTILE, text: `${HOSTILE}\n\n\n\nSuite\nligne` }],
    };
    const page = await openSite(site, { record });
    assert.equal(await text(page, '#memory-title'), HOSTILE);
    assert.equal(await page.getAttribute('#memory-image', 'src'), 'assets/images/painting-story.webp');
    assert.equal(await text(page, '#idea-stage .idea-panel h3 >> nth=0'), HOSTILE);
    assert.deepEqual(await page.locator('#books-real a').evaluateAll((as) => as.map((a) => a.href)), ['https://ok.example/']);
    assert.equal(await page.locator('#books-real img, #intimate-display img').count(), 0);
    await page.click('#constellation-nodes .constellation-node');
    assert.equal(await text(page, '#constellation-letter-text'), HOSTILE);
    await page.click('#book30-list [data-book30-entry="0"]');
    assert.deepEqual(await page.locator('#book30-reader-text p').allInnerTexts(), [HOSTILE, 'Suite\nligne']);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('main img[src="x"]').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  it('wraps story and book navigation around', async () => {
    const page = await openSite(site);
    const stories = await page.evaluate(() => window.VELUNE_DATA.story.map((s) => s.title));
    await page.getByRole('button', { name: 'Souvenir précédent' }).click();
    await page.waitForFunction((t) => document.getElementById('memory-title').textContent === t, stories.at(-1));
    assert.match(await page.getAttribute(`#memory-dates [data-memory="${stories.length - 1}"]`, 'class'), /is-active/);
    await page.getByRole('button', { name: 'Souvenir suivant' }).click();
    await page.waitForFunction((t) => document.getElementById('memory-title').textContent === t, stories[0]);

    const titles = await page.evaluate(() => window.VELUNE_DATA.longLetters.map((l) => l.title));
    await page.click(`#book30-list [data-book30-entry="${titles.length - 1}"]`);
    assert.equal(await text(page, '#book30-reader-title'), titles.at(-1));
    assert.equal(await text(page, '#book30-reader-current'), String(titles.length).padStart(2, '0'));
    await page.getByRole('button', { name: 'Texte suivant' }).click();
    assert.equal(await text(page, '#book30-reader-title'), titles[0]);
    assert.equal(await text(page, '#book30-reader-current'), '01');
    await page.getByRole('button', { name: 'Texte précédent' }).click();
    assert.equal(await text(page, '#book30-reader-title'), titles.at(-1));
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.body.classList.contains('book30-open')), false);
  });

  it('places the action menu under its toggle and flips it above near the bottom edge', async () => {
    const page = await openSite(site, { width: 390, height: 700 });
    const toggle = page.locator('#idea-stage .module-action-trigger').first();
    for (const where of ['top', 'bottom']) {
      await toggle.evaluate((el, w) => {
        const rect = el.getBoundingClientRect();
        // Near the bottom, yet above the tab bar that covers the last 68 px.
        const target = w === 'top' ? 120 : window.innerHeight - 110;
        window.scrollBy({ top: rect.top - target, behavior: 'instant' });
      }, where);
      await toggle.click();
      const box = await toggle.boundingBox();
      const portal = page.locator('#module-action-portal');
      await portal.waitFor({ state: 'visible' });
      const layer = await portal.boundingBox();
      if (where === 'top') assert.ok(Math.abs(layer.y - (box.y + box.height + 7)) <= 1, `below: ${layer.y} vs ${box.y + box.height}`);
      else assert.ok(Math.abs(layer.y - Math.max(10, box.y - 92 - 7)) <= 1, `above: ${layer.y} vs ${box.y}`);
      assert.ok(Math.abs(layer.x + layer.width - (box.x + box.width)) <= 1);
      assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
      assert.deepEqual(await portal.locator('button').allTextContents(), ['✎ Modifier', '× Supprimer']);
      await page.keyboard.press('Escape');
      assert.equal(await portal.isVisible(), false);
      assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    }
  });
  it('lands an anchor with the section just under the header, and reaches every star on a phone', async () => {
    for (const width of [390, 1280]) {
      const page = await openSite(site, { width, height: 844 });
      for (const [link, id] of [
        ['.hero a[href="#histoire"].button', 'histoire'],
        ['.hero a[href="#calendrier"]', 'calendrier'],
      ]) {
        await page.evaluate(() => window.scrollTo({ top: 0, behavior: 'instant' }));
        await page.click(link);
        await page.waitForFunction((target) => location.hash === `#${target}`, id);
        // The jump may still be scrolling: read the gap once the section stands still for a frame.
        await page.waitForFunction(
          (target) => {
            const top = document.getElementById(target).getBoundingClientRect().top;
            const still = window.__anchorTop === top;
            window.__anchorTop = top;
            return still;
          },
          id,
          { polling: 'raf' },
        );
        const gap = await page.evaluate((target) => {
          const header = document.getElementById('nav-dock').getBoundingClientRect();
          return document.getElementById(target).getBoundingClientRect().top - header.bottom;
        }, id);
        assert.ok(gap >= -1 && gap <= 14, `${width} px, #${id}: ${gap} px between the header and the section`);
      }
      if (width === 390) {
        await page.locator('#constellation').scrollIntoViewIfNeeded();
        const stars = page.locator('#constellation-nodes .constellation-node');
        const count = await stars.count();
        // Inside the screen, not only inside the page: the map neither scrolls nor pans.
        const outside = await page.evaluate(() =>
          [...document.querySelectorAll('#constellation-nodes .constellation-node, #constellation-nodes .constellation-add-node')]
            .filter((el) => {
              const r = el.getBoundingClientRect();
              return r.left < 0 || r.right > window.innerWidth;
            })
            .map((el) => el.textContent),
        );
        assert.deepEqual(outside, [], 'every star and "Ajouter" within 390 px');
        for (let i = 0; i < count; i += 1) {
          await stars.nth(i).click();
          assert.equal(
            await stars
              .nth(i)
              .getAttribute('class')
              .then((c) => c.includes('is-active')),
            true,
            `star ${i + 1}`,
          );
          await page.keyboard.press('Escape');
        }
      }
    }
  });
  it('asks nothing of any other site while the whole page is scrolled through', async () => {
    const page = await pageWith(site, { width: 1280, height: 900 });
    const outside = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (!['127.0.0.1', ''].includes(url.hostname) && !url.protocol.startsWith('data') && !url.protocol.startsWith('blob'))
        outside.push(request.url());
    });
    await unlock(page);
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    for (let y = 0; y < height; y += 600) {
      await page.evaluate((top) => window.scrollTo({ top, behavior: 'instant' }), y);
      await page.waitForTimeout(60);
    }
    await networkQuiet(page);
    assert.deepEqual(outside, []);
    const broken = await page.evaluate(() =>
      [...document.images].filter((img) => img.complete && img.naturalWidth === 0 && img.currentSrc).map((img) => img.currentSrc),
    );
    assert.deepEqual(broken, [], 'no broken picture on the page');
  });
  it('asks the cover service once for a cover that fails, not again at each redraw', async () => {
    const COVER = 'https://covers.example/livre-perdu.jpg';
    const record = { bookSets: [{ id: 'b-remote', title: 'Le livre perdu', author: 'Quelqu’un', cover: COVER, links: [] }] };
    const page = await pageWith(site, { record });
    let asked = 0;
    await page.route(COVER, (route) => {
      asked += 1;
      return route.fulfill({ status: 404, body: '' });
    });
    await unlock(page);
    await page.locator('#books-real').scrollIntoViewIfNeeded();
    const book = page.locator('#books-real .real-book[data-velune-id="b-remote"]');
    await book.locator('img').waitFor({ state: 'detached' });
    assert.equal(await book.locator('.cover-fallback').isVisible(), true, 'the numbered cover shows instead');
    // The picture and the cover's backdrop may each have asked once before the failure was known.
    await networkQuiet(page);
    const first = asked;
    assert.ok(first >= 1);
    // Any save redraws every section, the shelf included.
    await page.locator('article.idea-panel--add').click();
    await page.locator('#studio-fields [name="title"]').fill('Relire à deux');
    await page.click('#studio-save');
    await page.waitForFunction(() => [...document.querySelectorAll('#idea-stage h3')].some((h) => h.textContent === 'Relire à deux'));
    await networkQuiet(page);
    assert.equal(await book.locator('img').count(), 0);
    assert.equal(asked, first, 'not asked again');
  });
  for (const width of [390, 1280]) {
    it(`keeps the faint copy of a memory's picture from under its date, title and text at ${width} px`, async () => {
      const page = await openSite(site, { width, height: 900 });
      await page.locator('#memory-main').scrollIntoViewIfNeeded();
      const overlaps = await page.evaluate(() => {
        const scene = document.getElementById('memory-scene').getBoundingClientRect();
        // Where the copy is drawn at all: its mask fades it out by its right edge.
        return ['memory-date', 'memory-title', 'memory-text']
          .map((id) => [id, document.getElementById(id).getBoundingClientRect()])
          .filter(
            ([, r]) =>
              Math.min(r.right, scene.right) - Math.max(r.left, scene.left) > 0 && Math.min(r.bottom, scene.bottom) - Math.max(r.top, scene.top) > 0,
          )
          .map(([id]) => id);
      });
      assert.deepEqual(overlaps, []);
    });
  }

  it('fades the contents box while texts remain below its edge', async () => {
    const page = await openSite(site, { width: 1280, height: 900 });
    const list = page.locator('#book30-list');
    await list.scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.getElementById('book30-list').classList.contains('has-more'));
    assert.notEqual(await list.evaluate((el) => getComputedStyle(el).maskImage), 'none');
    await list.evaluate((el) => el.scrollTo({ top: el.scrollHeight, behavior: 'instant' }));
    await page.waitForFunction(() => !document.getElementById('book30-list').classList.contains('has-more'));
  });
  it('draws every symbol and emoji the page writes with a real glyph, never an empty box', async () => {
    const page = await openSite(site, { width: 1280, height: 900 });
    const missing = await page.evaluate(async () => {
      // Each symbol with the weight, style and family of an element that shows it: a bold system
      // face may claim a character and still draw a box.
      const symbols = new Map();
      const collect = (text, style) => {
        for (const ch of text || '') {
          if (ch.codePointAt(0) < 0x2100 || /[\u{fe00}-\u{fe0f}\u200d]/u.test(ch)) continue;
          const font = `${style.fontStyle} ${style.fontWeight} 32px ${style.fontFamily}`;
          symbols.set(`${ch}|${font}`, { ch, font });
        }
      };
      for (const el of document.querySelectorAll('body *')) {
        for (const node of el.childNodes) if (node.nodeType === Node.TEXT_NODE) collect(node.textContent, getComputedStyle(el));
        for (const pseudo of ['::before', '::after']) {
          const style = getComputedStyle(el, pseudo);
          if (style.content && style.content.startsWith('"')) collect(style.content.slice(1, -1), style);
        }
      }
      for (const { ch, font } of symbols.values()) await document.fonts.load(font, ch);
      await document.fonts.ready;
      const canvas = document.createElement('canvas');
      canvas.width = 48;
      canvas.height = 48;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      const draw = (ch, font) => {
        ctx.clearRect(0, 0, 48, 48);
        ctx.font = font;
        ctx.fillText(ch, 4, 36);
        return ctx.getImageData(0, 0, 48, 48).data.join(',');
      };
      // An unassigned code point: whatever the system draws for a character it has no face for.
      const missing = new Set();
      for (const { ch, font } of symbols.values()) {
        if (draw(ch, font) === draw(String.fromCodePoint(0x10fffd), font)) missing.add(`${ch} U+${ch.codePointAt(0).toString(16)}`);
      }
      return [...missing];
    });
    assert.deepEqual(missing, []);
  });
});
