// Contrast of the text of each main section, of the manage panel and of the dialogs over the
// backgrounds actually painted behind them (gradients, paintings, veils), at a phone's and a
// desktop's width: 4.5:1, 3:1 for large text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openNewEditor } from '../support/browser.mjs';
import { shortfalls } from '../support/contrast.mjs';
import { manageTab, openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

// Texts the contrast criterion leaves out, each with its reason.
const EXEMPT = {
  '.app53-brand__emblem': 'the T∞Q logotype of the header',
  // Its glyphs are in the tree but not painted while the card shows its front.
  '.flip-note__back': 'the back of the turning card, hidden behind its front',
};

const SECTIONS = ['velune', 'histoire', 'constellation', 'petits-riens', 'calendrier', 'ensemble', 'livres', 'envies', 'livre-nous'];

describe('text contrast over the painted page', () => {
  const site = useSite();

  for (const width of [390, 1280]) {
    it(`every section at ${width} px`, async () => {
      const page = await site.open({ width, height: width < 600 ? 844 : 900, reducedMotion: 'reduce' });
      const scratch = await (await site.context({ freshDevice: true })).newPage();
      const short = [];
      for (const id of SECTIONS) {
        await page.evaluate((s) => document.getElementById(s).scrollIntoView(), id);
        // The fonts and the pictures in view are painted before the view is measured.
        await page.waitForFunction(() =>
          [...document.images].every((i) => {
            const r = i.getBoundingClientRect();
            return i.complete || r.bottom < 0 || r.top > innerHeight || r.right < 0 || r.left > innerWidth || i.loading === 'lazy';
          }),
        );
        await page.evaluate(() => document.fonts.ready);
        for (const s of await shortfalls(page, scratch, Object.keys(EXEMPT).join(', ')))
          short.push(`${id}: ${s.where} « ${s.text} » (${s.colour}) ${s.ratio}:1 < ${s.needed}:1`);
      }
      assert.deepEqual([...new Set(short)], []);
    });

    // The layers over the site: the manage panel's tabs, the editor and its date picker, and the
    // calendar's agenda of a month that holds every kind of event ink (school holidays, public
    // holidays, birthdays).
    it(`the manage panel, the dialogs and every event ink at ${width} px`, async () => {
      const page = await site.open({ width, height: width < 600 ? 844 : 900, reducedMotion: 'reduce', time: '2027-01-05T10:00:00' });
      const scratch = await (await site.context({ freshDevice: true })).newPage();
      const short = [];
      const check = async (where) => {
        await page.evaluate(() => document.fonts.ready);
        for (const s of await shortfalls(page, scratch, Object.keys(EXEMPT).join(', ')))
          short.push(`${where}: ${s.where} « ${s.text} » (${s.colour}) ${s.ratio}:1 < ${s.needed}:1`);
      };
      // The agenda writes each event in its own ink.
      await page.evaluate(() => document.getElementById('calendrier').scrollIntoView());
      await page.locator('[data-cal28-view="agenda"]').click();
      const inks = await page.evaluate(() =>
        ['.cal28-zoneb, .cal28-zonec, .cal28-custom-school', '.cal28-holiday', '.cal28-birthday'].map(
          (s) => document.querySelectorAll(`#calendrier ${s}`).length,
        ),
      );
      assert.ok(
        inks.every((n) => n > 0),
        `the month shows every ink: ${inks}`,
      );
      await check('calendrier');
      await openManage(page);
      for (const tab of ['content', 'sync', 'velune']) {
        await manageTab(page, tab).click();
        await check(`gérer ${tab}`);
      }
      await page.keyboard.press('Escape');
      await openNewEditor(page, 'calendar');
      await check('éditeur');
      await page.locator('#studio-fields [name="startDate"]').press('Enter');
      await page.waitForFunction(() => document.getElementById('romantic-picker').contains(document.activeElement));
      await check('calendrier du champ');
      assert.deepEqual([...new Set(short)], []);
    });
  }
});
