// axe-core in Chromium over every state of the page at a phone's and a desktop's width: no
// violation of impact serious or critical may remain. Each state is reached the way the couple
// reaches it; the rules turned off are listed below with their reason.
import { afterEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tempDir } from '../support/host.mjs';
import { audit, describeViolations } from '../support/axe.mjs';
import { manageTab, openManage } from '../support/manage-page.mjs';
import { drawImage, writeFiles } from '../support/photo-files.mjs';
import { useSite } from '../support/site-fixture.mjs';

const WIDTHS = [390, 1280];

// Rules off, each with its reason.
const DISABLED = {};
// Nodes a rule may report, each with its reason.
const EXEMPT = {
  // The year view's days are an overview; each day is also a full-size cell of the month view
  // (the "equivalent control" exception of the target size criterion).
  'target-size': { selector: '[data-year-date]', reason: 'year overview; the month view offers each day at full size' },
};

const openSite = (site, width, options = {}) => site.open({ width, height: width < 600 ? 844 : 900, reducedMotion: 'reduce', ...options });

// What each audited state of the running test showed; the test fails at its end with all of them.
let found = [];

async function expectClean(page, state) {
  const violations = await audit(page, { disabled: DISABLED, exempt: EXEMPT });
  found.push(...describeViolations(violations).map((line) => `${state}: ${line}`));
}

async function openEditor(page, kind) {
  await page.evaluate((k) => {
    const probe = document.createElement('button');
    probe.type = 'button';
    probe.hidden = true;
    probe.setAttribute('data-content-add', k);
    document.body.appendChild(probe);
    probe.click();
    probe.remove();
  }, kind);
  await page.waitForFunction(() => document.getElementById('studio-form').contains(document.activeElement));
}

async function closeEditor(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
}

const SECTIONS = ['velune', 'histoire', 'constellation', 'petits-riens', 'calendrier', 'ensemble', 'livres', 'envies', 'livre-nous'];
const CALENDAR_VIEWS = ['Mois', 'Semaine', 'Agenda', 'Année'];
const EDITOR_KINDS = ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea'];
const MANAGE_TABS = ['content', 'photos', 'sync', 'restore', 'velune'];

describe('accessibility audit', () => {
  const site = useSite();
  afterEach(() => {
    const seen = found;
    found = [];
    assert.deepEqual(seen, []);
  });

  it('the gate, empty and after a wrong password', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width, { locked: true });
      await expectClean(page, `gate ${width}`);
      await page.getByLabel('Mot de passe', { exact: true }).fill('pas le bon');
      await page.getByRole('button', { name: 'Entrer' }).click();
      await page.waitForFunction(() => document.getElementById('gate-error').textContent.trim() !== '');
      await expectClean(page, `gate error ${width}`);
    }
  });

  it('the site from its top through each section', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width);
      await expectClean(page, `top ${width}`);
      for (const id of SECTIONS) {
        await page.evaluate((s) => document.getElementById(s).scrollIntoView(), id);
        await expectClean(page, `${id} ${width}`);
      }
    }
  });

  it('the calendar in each view, the event form and its date and time pickers', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width, { time: '2026-06-10T10:00:00' });
      await page.evaluate(() => document.getElementById('calendrier').scrollIntoView());
      for (const view of CALENDAR_VIEWS) {
        await page.getByRole('tablist', { name: 'Vue du calendrier' }).getByRole('tab', { name: view }).click();
        await expectClean(page, `calendar ${view} ${width}`);
      }
      await openEditor(page, 'calendar');
      await expectClean(page, `event form ${width}`);
      await page.locator('#studio-fields [name="startDate"]').click();
      await page.locator('#romantic-picker[aria-hidden="false"]').waitFor();
      await expectClean(page, `date picker ${width}`);
      await page.keyboard.press('Escape');
      if (await page.isChecked('#studio-fields [name="allDay"]')) await page.locator('#studio-fields [name="allDay"]').uncheck();
      await page.locator('#studio-fields [name="startTime"]').click();
      await page.locator('#romantic-picker[aria-hidden="false"]').waitFor();
      await expectClean(page, `time picker ${width}`);
    }
  });

  it('the editor of each kind', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width);
      for (const kind of EDITOR_KINDS) {
        await openEditor(page, kind);
        await expectClean(page, `editor ${kind} ${width}`);
        await closeEditor(page);
      }
    }
  });

  it('the manage panel in each tab, the relay dialog, the book reader', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width);
      await openManage(page);
      for (const tab of MANAGE_TABS) {
        await manageTab(page, tab).click();
        await expectClean(page, `manage ${tab} ${width}`);
      }
      // Without a relay yet, an invitation starts with the relay dialog.
      await page.getByRole('button', { name: 'Inviter Quenda' }).click();
      await page.locator('#velune74-relay-dialog').waitFor({ state: 'visible' });
      await expectClean(page, `relay dialog ${width}`);
      await page.locator('#velune74-relay-close').click();
      await page.locator('#velune74-relay-dialog').waitFor({ state: 'hidden' });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.getElementById('gerer').classList.contains('is-open'));
      await page.evaluate(() => document.getElementById('livre-nous').scrollIntoView());
      await page.locator('#book30-open-cover').click();
      await page.waitForFunction(() => document.body.classList.contains('book30-open'));
      await expectClean(page, `book reader ${width}`);
    }
  });

  it('the photo library, the picker and the viewer', async () => {
    const dir = tempDir('velune-a11y-photos-');
    for (const width of WIDTHS) {
      const page = await openSite(site, width);
      await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
      const [photo] = writeFiles(dir, [[`photo-${width}.jpg`, await drawImage(page, { width: 600, height: 400 })]]);
      await openManage(page, 'photos');
      await page.setInputFiles('#velune75-photo-files', [photo]);
      await page.waitForFunction(() => /ajoutée/.test(document.getElementById('velune75-photo-status').textContent), null, { timeout: 60000 });
      await expectClean(page, `photo library ${width}`);
      await page.locator('.velune75-photo-open').first().click();
      await page.locator('#velune75-viewer').waitFor();
      await expectClean(page, `photo viewer ${width}`);
      await page.keyboard.press('Escape');
      await page.locator('#velune75-viewer').waitFor({ state: 'hidden' });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.getElementById('gerer').classList.contains('is-open'));
      await openEditor(page, 'story');
      await page.locator('[data-velune-photo-block="story"] [data-velune-photo-pick]').click();
      await page.locator('.velune75-picker-item').first().waitFor();
      await expectClean(page, `photo picker ${width}`);
    }
  });

  it('the onboarding of a fresh device', async () => {
    for (const width of WIDTHS) {
      const page = await openSite(site, width, { freshDevice: true });
      await page.locator('#velune74-onboarding').waitFor({ state: 'visible' });
      await expectClean(page, `onboarding ${width}`);
    }
  });
});
