// The page walked with the keyboard alone: where focus goes as layers open and close, and that
// each action happens. Clicks appear only to reach a state that is not under test.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ACCESS_PASSWORD, openNewEditor, passwordField, waitOpen } from '../support/browser.mjs';
import { CONTENT_KEY, useSite } from '../support/site-fixture.mjs';

// What has focus: its id, or its name attribute, or its text.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el ? el.id || el.getAttribute('name') || el.textContent.trim() : null;
  });
const focusInside = (page, selector) => page.evaluate((s) => Boolean(document.querySelector(s)?.contains(document.activeElement)), selector);
const stored = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), CONTENT_KEY);
const selectedTab = (page, list) =>
  page.evaluate((name) => {
    const tabs = [...document.querySelector(`[role="tablist"][aria-label="${name}"]`).querySelectorAll('[role="tab"]')];
    const chosen = tabs.filter((t) => t.getAttribute('aria-selected') === 'true');
    return {
      selected: chosen.map((t) => t.textContent.trim()),
      focused: tabs.includes(document.activeElement) ? document.activeElement.textContent.trim() : null,
      stops: tabs.filter((t) => t.tabIndex === 0).map((t) => t.textContent.trim()),
    };
  }, list);
const isManageOpen = (page) => page.evaluate(() => document.getElementById('gerer').classList.contains('is-open'));

// Presses Enter on a delete button until it has acted: the first press arms it, a second within
// a few seconds confirms; on a busy machine the window may lapse, and the press then arms again.
async function pressDelete(page, gone) {
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Enter');
    if (await page.evaluate(gone)) return;
  }
  throw new Error('the delete button never acted');
}

// Presses Tab (or `key`) until `test(arg)` holds in the page.
async function tabUntil(page, test, limit = 60, { arg = null, key = 'Tab' } = {}) {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press(key);
    if (await page.evaluate(test, arg)) return i + 1;
  }
  throw new Error('never reached by Tab');
}

describe('keyboard', () => {
  const site = useSite();

  it('unlocks, takes the skip link to the dock and moves to another section', async () => {
    const page = await site.open({ locked: true, reducedMotion: 'reduce' });
    await passwordField(page).focus();
    await page.keyboard.type(ACCESS_PASSWORD);
    await page.keyboard.press('Enter');
    await waitOpen(page);
    await page.evaluate(() => document.activeElement?.blur());
    const presses = await tabUntil(page, () => document.activeElement?.classList.contains('skip-link'));
    assert.equal(presses, 1, 'the skip link is the first stop of the site');
    await page.keyboard.press('Enter');
    await tabUntil(page, () => document.getElementById('mobile29-rail').contains(document.activeElement), 3);
    await tabUntil(page, () => document.activeElement?.getAttribute('data-nav-target') === 'calendrier', 12);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('app50-current-section').textContent === 'Calendrier');
    // Focus went with the jump: the next Tab is inside the calendar, not back along the dock.
    assert.equal(await focused(page), 'calendrier');
    await page.keyboard.press('Tab');
    assert.equal(await focusInside(page, '#calendrier'), true);
    // Further down, « Ajouter une idée » is a few Tabs away, not a hundred.
    await page.locator('#mobile29-rail [data-nav-target="ensemble"]').focus();
    await page.keyboard.press('Enter');
    await tabUntil(page, () => document.activeElement?.matches('#ensemble .idea-panel--add, #ensemble .idea-panel--add *'), 15);
  });

  it('the date picker by keys: Enter opens it, never sends the form; one Tab stop; days, weeks, months, week ends', async () => {
    const page = await site.open({ profile: 'quenda', reducedMotion: 'reduce', time: '2026-06-10T10:00:00' });
    await openNewEditor(page, 'calendar');
    const before = (await stored(page))?.calendar?.length ?? 0;
    const start = page.locator('#studio-fields [name="startDate"]');
    assert.match(
      await page.evaluate(
        () => document.getElementById(document.querySelector('#studio-fields [name="startDate"]').getAttribute('aria-describedby')).textContent,
      ),
      /^Entrée ou Alt\+↓ ouvre le calendrier\./,
    );
    await start.fill('2026-06-10');
    await start.press('Enter');
    await page.waitForFunction(() => document.getElementById('romantic-picker').contains(document.activeElement));
    const grid = () =>
      page.evaluate(() => ({
        day: document.activeElement.getAttribute('data-rp-date'),
        stops: [...document.querySelectorAll('.romantic-picker__day')].filter((d) => d.tabIndex === 0).map((d) => d.getAttribute('data-rp-date')),
        month: document.querySelector('.romantic-picker__head strong').textContent,
      }));
    assert.deepEqual(await grid(), { day: '2026-06-10', stops: ['2026-06-10'], month: 'juin 2026' });
    // Each key from where the one before left focus (10 June 2026 is a Wednesday).
    const KEYS = [
      ['ArrowRight', '2026-06-11'],
      ['ArrowDown', '2026-06-18'],
      ['ArrowLeft', '2026-06-17'],
      ['ArrowUp', '2026-06-10'],
      ['Home', '2026-06-08'],
      ['End', '2026-06-14'],
      ['PageDown', '2026-07-14'],
      ['PageUp', '2026-06-14'],
      ['Shift+PageDown', '2027-06-14'],
      ['Shift+PageUp', '2026-06-14'],
      ['ArrowUp', '2026-06-07'],
      ['ArrowUp', '2026-05-31'],
      ['ArrowRight', '2026-06-01'],
    ];
    const MONTHS = { '05': 'mai', '06': 'juin', '07': 'juillet' };
    for (const [key, day] of KEYS) {
      await page.keyboard.press(key);
      assert.deepEqual(await grid(), { day, stops: [day], month: `${MONTHS[day.slice(5, 7)]} ${day.slice(0, 4)}` }, key);
    }
    // The grid is the last stop: Tab leaves it for the close button, Shift+Tab comes back by « → ».
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-rp-close')), true);
    await page.keyboard.press('Shift+Tab');
    assert.equal((await grid()).day, '2026-06-01');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-rp-next')), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assert.equal(await start.inputValue(), '2026-06-01');
    assert.equal(await focused(page), 'startDate');

    // Opened by the pointer, the arrows move at once; Escape closes without choosing.
    await start.click();
    await page.waitForFunction(() => document.getElementById('romantic-picker').contains(document.activeElement));
    await page.keyboard.press('ArrowLeft');
    assert.equal((await grid()).day, '2026-05-31');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.name === 'startDate');
    assert.equal(await start.inputValue(), '2026-06-01');
    assert.equal(await page.evaluate(() => document.getElementById('content-editor').classList.contains('is-open')), true);
    assert.equal((await stored(page))?.calendar?.length ?? 0, before, 'no Enter sent the form');
  });

  it('creates a dated idea and event: typed time, date picker by Alt+↓, focus back, Escape order', async () => {
    const page = await site.open({ profile: 'quenda', reducedMotion: 'reduce', time: '2026-06-10T10:00:00' });
    await openNewEditor(page, 'idea');
    await page.waitForFunction(() => document.activeElement?.name === 'title');
    await page.keyboard.press('Escape');
    assert.equal(await focusInside(page, '#content-editor'), false, 'no field of the closed editor keeps focus');

    await openNewEditor(page, 'calendar');
    await tabUntil(page, () => document.activeElement?.name === 'title');
    await page.keyboard.type('Dîner au port');
    // A timed event: "Toute la journée" is unticked with the space bar.
    if (await page.isChecked('#studio-fields [name="allDay"]')) {
      await page.locator('#studio-fields [name="allDay"]').focus();
      await page.keyboard.press('Space');
    }
    await page.locator('#studio-fields [name="startTime"]').focus();
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('18:30');
    assert.equal(await page.inputValue('#studio-fields [name="startTime"]'), '18:30');
    const pickerShown = await page.evaluate(() => document.getElementById('romantic-picker')?.getAttribute('aria-hidden') === 'false');
    assert.equal(pickerShown, false, 'typing opens no picker');

    await page.locator('#studio-fields [name="startDate"]').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await page.waitForFunction(() => document.getElementById('romantic-picker').contains(document.activeElement));
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-rp-date')), '2026-06-10');
    // Tab goes round inside the picker.
    for (let i = 0; i < 50; i += 1) await page.keyboard.press('Tab');
    assert.equal(await focusInside(page, '#romantic-picker'), true);
    await page.locator('[data-rp-next]').focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-rp-next')), true, 'focus stays on the redrawn control');
    await page.locator('[data-rp-date="2026-07-14"]').focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#studio-fields [name="startDate"]'), '2026-07-14');
    assert.equal(await focused(page), 'startDate', 'focus is back on the field');

    // The hour wheel opens on the chosen hour, in view.
    await page.locator('#studio-fields [name="startTime"]').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-rp-hour') === '18');
    const inView = await page.evaluate(() => {
      const chosen = document.querySelector('[data-rp-hour].is-selected');
      const list = chosen.closest('.romantic-picker__wheel-list').getBoundingClientRect();
      const box = chosen.getBoundingClientRect();
      return box.top >= list.top && box.bottom <= list.bottom;
    });
    assert.equal(inView, true);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.name === 'startTime');
    assert.equal(
      await page.evaluate(() => document.getElementById('content-editor').classList.contains('is-open')),
      true,
      'Escape closed only the picker',
    );

    await page.locator('#studio-save').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    const event = (await stored(page)).calendar.at(-1);
    assert.deepEqual([event.title, event.startDate, event.startTime], ['Dîner au port', '2026-07-14', '18:30']);
  });

  it('a key pressed before the editor gives its first field focus keeps focus where it went', async () => {
    const time = '2026-06-10T10:00:00';
    const page = await site.open({ profile: 'quenda', reducedMotion: 'reduce', time });
    // The page's timers wait for the test, so the editor's own first focus comes only when told.
    await page.clock.pauseAt(new Date(time).getTime() + 1000);
    await page.evaluate(() => {
      const probe = document.createElement('button');
      probe.setAttribute('data-content-add', 'calendar');
      probe.hidden = true;
      document.body.append(probe);
      probe.click();
      probe.remove();
    });
    await page.waitForFunction(() => document.getElementById('content-editor').classList.contains('is-open'));
    await page.locator('#studio-fields [name="startDate"]').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await page.waitForFunction(() => document.getElementById('romantic-picker').contains(document.activeElement));
    await page.clock.runFor(2000);
    assert.equal(await focusInside(page, '#romantic-picker'), true, 'the picker keeps focus');
    await page.keyboard.press('Tab');
    assert.equal(await focusInside(page, '#romantic-picker'), true, 'Tab goes round in the picker');
  });

  it('onboarding: focus starts inside and Tab never leaves it', async () => {
    const page = await site.open({ freshDevice: true, reducedMotion: 'reduce' });
    await page.locator('#velune74-onboarding').waitFor({ state: 'visible' });
    await page.waitForFunction(() => document.getElementById('velune74-onboarding').contains(document.activeElement));
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press(i % 4 === 3 ? 'Shift+Tab' : 'Tab');
      assert.equal(await focusInside(page, '#velune74-onboarding'), true, `press ${i + 1}`);
    }
  });

  it('the manage panel: arrow keys between tabs, a filter, then an idea added, edited and deleted', async () => {
    const page = await site.open({ reducedMotion: 'reduce' });
    const opener = page.locator('.site-footer [data-manage-open]');
    await opener.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('gerer').contains(document.activeElement));

    // The panel opens on its search; the tabs are above it. One Tab stop for the whole list; the
    // arrows, Home and End move and show at once.
    await tabUntil(page, () => document.activeElement?.getAttribute('role') === 'tab', 20, { key: 'Shift+Tab' });
    const LIST = 'Sections de gestion';
    const walk = [
      ['ArrowRight', 'Photos'],
      ['End', 'Velune'],
      ['ArrowRight', 'Contenus'],
      ['ArrowLeft', 'Velune'],
      ['Home', 'Contenus'],
    ];
    for (const [key, name] of walk) {
      await page.keyboard.press(key);
      const tabs = await selectedTab(page, LIST);
      assert.deepEqual(
        tabs.selected.map((t) => t.replace(/^\S+\s/, '')),
        [name],
        key,
      );
      assert.equal(tabs.focused, tabs.selected[0], key);
      assert.deepEqual(tabs.stops, tabs.selected, key);
      const pane = await page.evaluate(() => document.querySelector('[data-manage71-panel]:not([hidden])').dataset.manage71Panel);
      assert.equal(pane, { Photos: 'photos', Velune: 'velune', Contenus: 'content' }[name]);
    }
    // Tab leaves the list for what follows it, not for the next tab.
    await page.keyboard.press('Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement.getAttribute('role')), 'tab');

    // Add: « Ajouter » above, its sheet taking focus, « Une idée », the editor on Titre.
    await tabUntil(page, () => document.activeElement?.id === 'manage71-new', 10, { key: 'Shift+Tab' });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('manage71-create').contains(document.activeElement));
    await tabUntil(page, () => document.activeElement?.getAttribute('data-content-add') === 'idea', 10);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.name === 'title');
    await page.keyboard.type('Pique-nique au lac');
    await tabUntil(page, () => document.activeElement?.id === 'studio-save');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    const idea = (await stored(page)).ideas.find((i) => i.title === 'Pique-nique au lac');
    assert.ok(idea, 'the idea was added');
    assert.equal(await isManageOpen(page), true, 'the panel is still there');
    assert.equal(await focused(page), 'manage71-new', 'focus is back on « Ajouter »');

    // The « Idées » filter, then the new row's « Modifier ».
    await tabUntil(page, () => document.activeElement?.getAttribute('data-manage-filter') === 'idea', 40);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-manage-filter="idea"]').classList.contains('is-active'));
    const row = `[data-content-edit*="${idea.id}"]`;
    await tabUntil(page, (s) => document.activeElement?.matches(s), 80, { arg: row });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.name === 'title');
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('Pique-nique au lac, au soleil');
    await tabUntil(page, () => document.activeElement?.id === 'studio-save');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    assert.equal((await stored(page)).ideas.find((i) => i.id === idea.id)?.title, 'Pique-nique au lac, au soleil');
    assert.equal(await page.evaluate((s) => document.activeElement?.matches(s), row), true, 'focus is back on « Modifier »');

    // « Supprimer » beside it, pressed and confirmed with Enter.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-content-delete')), true);
    await pressDelete(page, () => !JSON.parse(localStorage.getItem('velune-user-content-v1')).ideas.some((i) => i.title.startsWith('Pique-nique')));
    assert.equal(await focusInside(page, '#gerer'), true, 'focus stays in the panel');

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('gerer').classList.contains('is-open'));
    assert.equal(await page.evaluate(() => document.activeElement?.matches('.site-footer [data-manage-open]')), true, 'focus is back on « Gérer »');
  });

  it('the calendar views and the wishes answer the arrow keys; the book reader opens on its text', async () => {
    const gifts = ['Un foulard', 'Des boucles', 'Un parfum'].map((title, i) => ({ id: `g${i}`, title, category: 'Cadeau', links: [] }));
    const page = await site.open({ reducedMotion: 'reduce', record: { giftSets: gifts } });
    const lists = [
      ['Vue du calendrier', ['ArrowRight', 'Semaine'], ['End', 'Année'], ['ArrowRight', 'Mois'], ['ArrowLeft', 'Année'], ['Home', 'Mois']],
      ['Nos envies', ['ArrowRight', '02Des boucles'], ['End', '03Un parfum'], ['ArrowRight', '01Un foulard'], ['Home', '01Un foulard']],
    ];
    for (const [name, ...walk] of lists) {
      await page.locator(`[role="tablist"][aria-label="${name}"] [role="tab"][tabindex="0"]`).focus();
      for (const [key, want] of walk) {
        await page.keyboard.press(key);
        const tabs = await selectedTab(page, name);
        assert.deepEqual([tabs.selected, tabs.focused, tabs.stops], [[want], want, [want]], `${name} ${key}`);
      }
    }
    assert.equal(
      await page
        .locator('#intimate-display')
        .innerText()
        .then((t) => t.includes('Un foulard')),
      true,
      'the wish shown follows',
    );

    await page.evaluate(() => document.getElementById('livre-nous').scrollIntoView());
    const cover = page.locator('#book30-open-cover');
    await cover.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'book30-reader-text-wrap');
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.equal(await focusInside(page, '#book30-reader'), true, `press ${i + 1}`);
    }
    await page.locator('#book30-reader-next').focus();
    const first = await page.textContent('#book30-reader-current');
    await page.keyboard.press('Enter');
    assert.notEqual(await page.textContent('#book30-reader-current'), first, 'the next text is shown');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.body.classList.contains('book30-open'));
    assert.equal(await focused(page), 'book30-open-cover', 'focus is back on the cover');
  });
});
