// Contrast of the text of each main section over the backgrounds actually painted behind it
// (gradients, paintings, veils), at a phone's and a desktop's width: 4.5:1, 3:1 for large text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { shortfalls } from '../support/contrast.mjs';
import { useSite } from '../support/site-fixture.mjs';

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
        // Lazy pictures and fonts are painted before the view is measured.
        await page.waitForFunction(
          (s) => document.fonts.status === 'loaded' && [...document.getElementById(s).querySelectorAll('img')].every((i) => i.complete),
          id,
        );
        for (const s of await shortfalls(page, scratch)) short.push(`${id}: ${s.where} « ${s.text} » ${s.ratio}:1 < ${s.needed}:1`);
      }
      assert.deepEqual([...new Set(short)], []);
    });
  }
});
