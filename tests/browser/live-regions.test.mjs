// The page's live regions hand a screen reader each news once: moving through the sections, saving
// an idea, importing a photo. A region written again with the words it already holds, or written
// at every frame of a scroll or an upload, would be read out again and again.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { addIdea } from '../support/couple.mjs';
import { tempDir } from '../support/host.mjs';
import { liveWrites, repeatedWrites, watchLiveRegions } from '../support/live-writes.mjs';
import { drawImage, writeFiles } from '../support/photo-files.mjs';
import { importFiles, openLibrary } from '../support/photo-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

// Each section scrolled to, with the name the header gives it then (a section without a place in
// the dock keeps the name of the one before). The way back to the top crosses every section.
const SECTIONS = [
  ['histoire', 'Notre histoire'],
  ['constellation', 'Notre histoire'],
  ['petits-riens', 'Notre histoire'],
  ['calendrier', 'Calendrier'],
  ['ensemble', 'À deux'],
  ['livres', 'Lectures'],
  ['envies', 'Envies'],
  ['livre-nous', 'Zuvez az Erez'],
  ['velune', 'Velune'],
];

describe('live regions', () => {
  const site = useSite();

  it('say each section, each saved idea and each import once', async () => {
    const page = await site.open({ init: watchLiveRegions });
    const writesOf = async (region, from) => (await liveWrites(page)).slice(from).filter((w) => w.region === region);

    // The header's « En ce moment », scrolled section by section with smooth motion on: it names
    // where each scroll comes to rest, and none of the sections a scroll passes.
    let from = (await liveWrites(page)).length;
    for (const [id, name] of SECTIONS) {
      await page.evaluate((s) => window.scrollTo({ top: document.getElementById(s).offsetTop, behavior: 'smooth' }), id);
      await page.waitForFunction((s) => {
        const end = Math.min(document.getElementById(s).offsetTop, document.documentElement.scrollHeight - window.innerHeight);
        return Math.abs(window.scrollY - end) < 4;
      }, id);
      await page.waitForFunction((n) => document.getElementById('app50-current-section').textContent === n, name);
    }
    const told = (await writesOf('app53-context', from)).map((w) => w.text.replace(/^[\s\S]*EN CE MOMENT\s*/, ''));
    const names = SECTIONS.map(([, name]) => name).filter((name, i, all) => name !== all[i - 1]);
    assert.deepEqual(told, names);

    from = (await liveWrites(page)).length;
    await addIdea(page, 'Un pique-nique');
    await page.locator('#content-toast.is-visible').waitFor();
    const toasts = await writesOf('content-toast', from);
    assert.equal(toasts.length, 1, JSON.stringify(toasts));

    await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
    const [photo] = writeFiles(tempDir('velune-live-'), [['soir.jpg', await drawImage(page, { width: 1600, height: 1200 })]]);
    await openLibrary(page);
    from = (await liveWrites(page)).length;
    await importFiles(page, [photo]);
    const status = await writesOf('velune75-photo-status', from);
    assert.ok(status.length <= 2, JSON.stringify(status));

    assert.deepEqual(repeatedWrites(await liveWrites(page)), []);
    assert.deepEqual(page.errors, []);
  });
});
