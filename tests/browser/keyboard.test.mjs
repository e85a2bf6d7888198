// The page walked with the keyboard alone: where focus goes as layers open and close, and that
// each action happens. Clicks appear only to reach a state that is not under test.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ACCESS_PASSWORD, passwordField, waitOpen } from '../support/browser.mjs';
import { CONTENT_KEY, useSite } from '../support/site-fixture.mjs';

// What has focus: its id, or its name attribute, or its text.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el ? el.id || el.getAttribute('name') || el.textContent.trim() : null;
  });
const focusInside = (page, selector) => page.evaluate((s) => Boolean(document.querySelector(s)?.contains(document.activeElement)), selector);
const stored = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), CONTENT_KEY);

async function tabUntil(page, test, limit = 60) {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(test)) return i + 1;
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
  });

  it('creates a dated idea and event: typed time, date picker by Alt+↓, focus back, Escape order', async () => {
    const page = await site.open({ profile: 'quenda', reducedMotion: 'reduce', time: '2026-06-10T10:00:00' });
    const open = (kind) =>
      page.evaluate((k) => {
        const probe = document.createElement('button');
        probe.setAttribute('data-content-add', k);
        probe.hidden = true;
        document.body.append(probe);
        probe.click();
        probe.remove();
      }, kind);

    await open('idea');
    await page.waitForFunction(() => document.activeElement?.name === 'title');
    await page.keyboard.press('Escape');

    await open('calendar');
    await page.waitForFunction(() => document.getElementById('studio-form').contains(document.activeElement));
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

  it('onboarding: focus starts inside and Tab never leaves it', async () => {
    const page = await site.open({ freshDevice: true, reducedMotion: 'reduce' });
    await page.locator('#velune74-onboarding').waitFor({ state: 'visible' });
    await page.waitForFunction(() => document.getElementById('velune74-onboarding').contains(document.activeElement));
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press(i % 4 === 3 ? 'Shift+Tab' : 'Tab');
      assert.equal(await focusInside(page, '#velune74-onboarding'), true, `press ${i + 1}`);
    }
  });
});
