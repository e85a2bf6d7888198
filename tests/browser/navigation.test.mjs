// The dock, the header and the progress bar in Chromium against the real host: the current entry
// while scrolling, dock clicks at 390 and 1280 px, the manage button and the pause behind the
// manage panel, the home link, resizing across the rail breakpoint, and pages that lack
// IntersectionObserver or some of the decor's hosts.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { unlock } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

// Reduced motion makes every jump instant; the tracking itself does not depend on it.
const openSite = (site, options = {}) => site.open({ width: 390, height: 844, reducedMotion: 'reduce', ...options });
const dock = (page) => page.getByRole('navigation', { name: 'Navigation principale' });
// What the boot and the decor say when one of their parts fails.
const consoleProblems = (page) => page.consoleTexts.filter((text) => /^(Démarrage|Décor)/.test(text));

const navState = (page) =>
  page.evaluate(() => ({
    label: document.getElementById('app50-current-section').textContent,
    current: [...document.querySelectorAll('#mobile29-rail a.is-current')].map((a) => a.dataset.navTarget),
    hash: location.hash,
    history: history.length,
  }));

// Scrolls at once so that the section's top sits `offset` px below the top of the viewport.
const scrollToSection = (page, id, offset = 0) =>
  page.evaluate(
    ([i, o]) => {
      const top = document.getElementById(i).getBoundingClientRect().top + scrollY - o;
      scrollTo({ top, left: 0, behavior: 'instant' });
    },
    [id, offset],
  );

const waitLabel = (page, label) =>
  page.waitForFunction((l) => document.getElementById('app50-current-section').textContent === l, label, { timeout: 5000 }).catch(() => {});
const frames = (page, n = 3) =>
  page.evaluate(
    (count) =>
      new Promise((resolve) => {
        let left = count;
        const tick = () => (--left <= 0 ? resolve() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
      }),
    n,
  );
const progressScale = (page) => page.evaluate(() => new DOMMatrix(getComputedStyle(document.getElementById('reading-progress')).transform).a);

describe('navigation', () => {
  const site = useSite();

  it('marks the entry whose section has passed the marker, keeping it through sections without one', async () => {
    const page = await openSite(site);
    assert.deepEqual((await navState(page)).current, ['velune']);
    assert.equal((await navState(page)).label, 'Velune');
    const stops = [
      ['constellation', 'Notre histoire', 'histoire'],
      ['petits-riens', 'Notre histoire', 'histoire'],
      ['calendrier', 'Calendrier', 'calendrier'],
      ['velune', 'Velune', 'velune'],
    ];
    for (const [section, label, entry] of stops) {
      await scrollToSection(page, section);
      await waitLabel(page, label);
      const state = await navState(page);
      assert.deepEqual([state.label, state.current], [label, [entry]], `in ${section}`);
    }
    assert.deepEqual(page.errors, []);
  });

  it('at 390 px a dock click marks "Livre" at once and replaces the fragment; all eight entries are in view, « Gérer » too', async () => {
    const page = await openSite(site);
    await page.evaluate(() => {
      window.__documentClicks = 0;
      document.addEventListener('click', () => window.__documentClicks++);
    });
    const before = await navState(page);
    await dock(page).getByRole('link', { name: 'Livre', exact: true }).click();
    const now = await navState(page);
    assert.deepEqual([now.label, now.current, now.hash, now.history], ['Zuvez az Erez', ['livre-nous'], '#livre-nous', before.history]);
    assert.equal(await page.evaluate(() => window.__documentClicks), 0, 'document-level handlers never see dock clicks');
    assert.equal(await page.locator('.app53-click-heart').count(), 0);

    await frames(page, 6);
    const bar = await page.evaluate(() => {
      const dock = document.getElementById('mobile29-rail');
      const d = dock.getBoundingClientRect();
      return {
        outside: [...dock.children]
          .filter((entry) => {
            const r = entry.getBoundingClientRect();
            return r.left < d.left || r.right > d.right || r.right > innerWidth;
          })
          .map((entry) => entry.textContent),
        // A label cut short would read wider than its entry.
        cut: [...dock.querySelectorAll('strong')].filter((label) => label.scrollWidth > label.clientWidth + 1).map((label) => label.textContent),
        scrolls: dock.scrollWidth > dock.clientWidth,
        entries: dock.children.length,
      };
    });
    assert.deepEqual(bar, { outside: [], cut: [], scrolls: false, entries: 8 });

    // The section's title lands below the header, not behind it.
    const landing = await page.evaluate(() => ({
      top: document.getElementById('livre-nous').getBoundingClientRect().top,
      header: document.getElementById('nav-dock').getBoundingClientRect().bottom,
    }));
    assert.ok(landing.top >= landing.header - 1 && landing.top <= landing.header + 12, JSON.stringify(landing));
    // Back leaves the page: no entry was added for the section.
    assert.equal((await navState(page)).history, before.history);

    assert.deepEqual(page.errors, []);
  });

  it('at 1280 px the rail marks "Lectures", never scrolls sideways and leaves the history alone', async () => {
    const page = await openSite(site, { width: 1280, height: 800 });
    const before = await navState(page);
    await dock(page).getByRole('link', { name: 'Lectures', exact: true }).click();
    await waitLabel(page, 'Lectures');
    const now = await navState(page);
    assert.deepEqual([now.label, now.current, now.hash, now.history], ['Lectures', ['livres'], '#livres', before.history]);
    const rail = await page.evaluate(() => {
      const dock = document.getElementById('mobile29-rail');
      const r = dock.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, scrollLeft: dock.scrollLeft, overflows: dock.scrollWidth > dock.clientWidth };
    });
    assert.deepEqual(rail, { left: 0, top: 72, width: 88, scrollLeft: 0, overflows: false });
    assert.deepEqual(page.errors, []);
  });

  it('fills the progress bar from empty at the top to full at the bottom and deepens the header past 80 px', async () => {
    const page = await openSite(site, { width: 1280, height: 800 });
    assert.equal(await progressScale(page), 0, 'empty before any scroll');
    const at = async (y) => {
      await page.evaluate((top) => scrollTo({ top, left: 0, behavior: 'instant' }), y);
      await frames(page, 2);
      return {
        scale: await progressScale(page),
        scrolled: await page.evaluate(() => document.getElementById('nav-dock').classList.contains('is-scrolled')),
      };
    };
    const share = await page.evaluate(() => 80 / (document.documentElement.scrollHeight - innerHeight));
    const at80 = await at(80);
    assert.ok(Math.abs(at80.scale - share) < 1e-5 && at80.scrolled === false, JSON.stringify(at80));
    assert.equal((await at(81)).scrolled, true);
    assert.deepEqual(await at(1e7), { scale: 1, scrolled: true });
    assert.deepEqual(await at(0), { scale: 0, scrolled: false });
  });

  it('opens the manage panel from the dock and does not follow the scroll under it', async () => {
    const page = await openSite(site);
    await dock(page).getByRole('button', { name: 'Gérer' }).click();
    await page.waitForFunction(
      () => document.body.classList.contains('manage-open') && document.getElementById('gerer').classList.contains('is-open'),
    );
    assert.deepEqual(await page.evaluate(() => [document.getElementById('nav-dock').inert, document.getElementById('mobile29-rail').inert]), [
      true,
      true,
    ]);

    await scrollToSection(page, 'calendrier');
    await page.evaluate(() => dispatchEvent(new Event('scroll')));
    await frames(page, 4);
    assert.deepEqual((await navState(page)).current, ['velune']);
    assert.equal((await navState(page)).label, 'Velune');

    await page.click('#gerer [data-manage-close]');
    await page.waitForFunction(() => !document.body.classList.contains('manage-open'));
    assert.deepEqual(await page.evaluate(() => [document.getElementById('nav-dock').inert, document.getElementById('mobile29-rail').inert]), [
      false,
      false,
    ]);
    await scrollToSection(page, 'calendrier', -2);
    await waitLabel(page, 'Calendrier');
    assert.deepEqual((await navState(page)).current, ['calendrier']);
    assert.deepEqual(page.errors, []);
  });

  it('home link: nothing while locked; with the editor open it closes it and returns to the top', async () => {
    const page = await openSite(site, { width: 1280, height: 800, locked: true });
    const locked = await navState(page);
    await page.evaluate(() => document.getElementById('app-home-logo').click());
    assert.equal((await navState(page)).hash, locked.hash, 'locked: the fragment stays');
    assert.equal(await page.evaluate(() => document.body.classList.contains('locked')), true);

    await unlock(page);
    await scrollToSection(page, 'calendrier');
    await page.click('#calendrier [data-content-add="calendar"]');
    await page.waitForFunction(() => document.body.classList.contains('content-editor-open'));
    const before = await navState(page);
    // The editor's backdrop covers the header: the link is reached as a keyboard would.
    await page.evaluate(() => document.getElementById('app-home-logo').click());
    await frames(page, 3);
    const after = await page.evaluate(() => ({
      editor: document.body.classList.contains('content-editor-open'),
      y: scrollY,
      hash: location.hash,
      history: history.length,
    }));
    assert.deepEqual(after, { editor: false, y: 0, hash: '#velune', history: before.history });
    await waitLabel(page, 'Velune');
    assert.deepEqual(page.errors, []);
  });

  it('resizing from 1280 to 390 px and back turns the rail into a bar with the current item in view, and back into a rail', async () => {
    const page = await openSite(site, { width: 1280, height: 800, reducedMotion: 'no-preference' });
    const particles = () =>
      page.evaluate(() => [document.querySelectorAll('#app53-romance-layer > *').length, document.querySelectorAll('#vl-polish-ambient > *').length]);
    assert.deepEqual(await particles(), [13, 15]);
    await page.evaluate(() => document.querySelector('#mobile29-rail a[data-nav-target="envies"]').click());
    // Smoothly: wait until the section has arrived under the header.
    await page.waitForFunction(
      () => {
        const top = document.getElementById('envies').getBoundingClientRect().top;
        return top > 60 && top < 100;
      },
      null,
      { timeout: 15000 },
    );
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(
      () => {
        const dock = document.getElementById('mobile29-rail');
        const d = dock.getBoundingClientRect();
        const l = dock.querySelector('.is-current').getBoundingClientRect();
        return d.top > 700 && l.left >= d.left && l.right <= d.right;
      },
      null,
      { timeout: 10000 },
    );
    assert.deepEqual(await particles(), [13, 15], 'counts are taken once, at start');
    await page.setViewportSize({ width: 1280, height: 800 });
    await frames(page, 3);
    const rail = await page.evaluate(() => {
      const dock = document.getElementById('mobile29-rail');
      const r = dock.getBoundingClientRect();
      return {
        left: r.left,
        width: r.width,
        scrollLeft: dock.scrollLeft,
        sitePad: getComputedStyle(document.getElementById('site')).paddingLeft,
        current: dock.querySelectorAll('.is-current').length,
      };
    });
    assert.deepEqual(rail, { left: 0, width: 88, scrollLeft: 0, sitePad: '88px', current: 1 });
    assert.deepEqual(page.errors, []);
  });

  it('without IntersectionObserver shows every reveal target at once and still tracks the sections', async () => {
    const page = await openSite(site, { reducedMotion: 'no-preference', init: () => delete window.IntersectionObserver });
    const state = await page.evaluate(() => ({
      observer: 'IntersectionObserver' in window,
      hidden: [...document.querySelectorAll('.reveal-v13:not(.is-visible), .vl-reveal:not(.vl-visible)')].length,
      targets: document.querySelectorAll('.reveal-v13').length,
      current: document.querySelectorAll('.is-current-section, .vl-current-section').length,
      charms: document.querySelectorAll('[data-charmed]').length,
    }));
    assert.equal(state.observer, false);
    assert.ok(state.targets > 20);
    assert.deepEqual([state.hidden, state.current, state.charms], [0, 0, 0]);
    await scrollToSection(page, 'calendrier');
    await waitLabel(page, 'Calendrier');
    assert.equal((await navState(page)).label, 'Calendrier');
    assert.deepEqual([page.errors, consoleProblems(page)], [[], []]);
  });

  it('switches effects off quietly when their hosts are missing, and the page still opens and navigates', async () => {
    const strip = [
      /<div id="app53-romance-layer"[^>]*><\/div>/,
      /<div id="floating-hearts-v15"[^>]*><\/div>/,
      /<div id="cursor-aura-v15"[^>]*><\/div>/,
      /<div id="reading-progress"[^>]*><\/div>/,
      /<button id="wish-star"[^>]*>[^<]*<\/button>/,
      /<span class="tiny-train">[\s\S]*?<b>♡<\/b><\/span>/,
      /<article class="little-live-scene">[\s\S]*?<\/article>/,
      /<strong id="app50-current-section">[^<]*<\/strong>/,
    ];
    const route = async (r) => {
      const response = await r.fetch();
      let body = await response.text();
      for (const pattern of strip) {
        assert.match(body, pattern);
        body = body.replace(pattern, '');
      }
      await r.fulfill({ response, body });
    };
    const page = await openSite(site, { width: 1280, height: 800, reducedMotion: 'no-preference', route });
    const gone = await page.evaluate(() =>
      ['app53-romance-layer', 'floating-hearts-v15', 'cursor-aura-v15', 'reading-progress', 'wish-star', 'app50-current-section'].filter((id) =>
        document.getElementById(id),
      ),
    );
    assert.deepEqual(gone, []);
    await page.mouse.move(400, 300);
    await page.click('.hero__buttons .button');
    await dock(page).getByRole('link', { name: 'Dates', exact: true }).click();
    await page.waitForFunction(() => document.querySelector('#mobile29-rail .is-current').dataset.navTarget === 'calendrier');
    assert.equal(await page.evaluate(() => location.hash), '#calendrier');
    assert.deepEqual([page.errors, consoleProblems(page)], [[], []]);
  });
});
