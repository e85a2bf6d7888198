// Contrast of the text of each main section over the backgrounds actually painted behind it
// (gradients, paintings, veils), at a phone's and a desktop's width: 4.5:1, 3:1 for large text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { shortfalls } from '../support/contrast.mjs';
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
  }
});
