// Imports in Chromium against the real host, once through the photo worker and once on the page of
// a browser without OffscreenCanvas: the same variants, white under transparency, an upright
// photo from its EXIF orientation, and a corrupt file refused on its own between good ones.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tempDir } from '../support/host.mjs';
import { drawImage, withExif, writeFiles } from '../support/photo-files.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { importFiles, openLibrary, records, variantOf, watchLibrary } from '../support/photo-page.mjs';

// Counts the canvases the page itself makes.
function countCanvases() {
  const make = document.createElement.bind(document);
  window.__canvases = 0;
  document.createElement = (name, ...rest) => {
    if (String(name).toLowerCase() === 'canvas') window.__canvases += 1;
    return make(name, ...rest);
  };
}

// Counts the workers the page starts.
function countWorkers() {
  const Base = window.Worker;
  window.__workers = 0;
  window.Worker = class extends Base {
    constructor(...args) {
      super(...args);
      window.__workers += 1;
    }
  };
}

function withoutOffscreenCanvas() {
  delete window.OffscreenCanvas;
  window.__workers = 0;
}

const PATHS = [
  { name: 'in the photo worker', init: countWorkers, worker: true },
  { name: 'on the page when the browser has no OffscreenCanvas', init: withoutOffscreenCanvas, worker: false },
];

for (const path of PATHS) {
  describe(`imports ${path.name}`, () => {
    const site = useSite();
    let page;
    const files = {};

    before(async () => {
      page = await site.open({ reducedMotion: 'reduce', init: path.init });
      await page.evaluate(countCanvases);
      await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
      const dir = tempDir('velune-import-');
      const big = await drawImage(page, { width: 3000, height: 2000 });
      const clear = await drawImage(page, { width: 300, height: 200, type: 'image/png', transparent: true });
      const sideways = withExif(await drawImage(page, { width: 400, height: 200 }), 6);
      [files.big, files.corrupt, files.clear, files.sideways] = writeFiles(dir, [
        ['big.jpg', big],
        ['corrupt.jpg', Buffer.concat([big.subarray(0, 300), Buffer.alloc(400, 0x55)])],
        ['clear.png', clear],
        ['sideways.jpg', sideways],
      ]);
      await openLibrary(page);
    });

    it('makes both variants, refuses the corrupt file alone and shows each photo as it is ready', async () => {
      await watchLibrary(page);
      await page.evaluate(() => (window.__canvases = 0));
      assert.equal(await importFiles(page, [files.big, files.corrupt, files.clear, files.sideways]), '3 photos ajoutées.');
      const seen = (await page.evaluate(() => window.__library)).filter((s) => s.startsWith('cards:') || /Préparation|lisible|ajoutées/.test(s));
      assert.deepEqual(seen, [
        'Préparation de 4 photos…',
        'cards:1',
        "Ce format d'image n'est pas lisible sur cet appareil.",
        'cards:2',
        'cards:3',
        '3 photos ajoutées.',
      ]);
      // The worker draws everything; without it the page draws two canvases per photo.
      const drawn = await page.evaluate(() => [window.__workers, window.__canvases]);
      assert.deepEqual(
        drawn.map((n) => n > 0),
        path.worker ? [true, false] : [false, true],
      );

      const list = await records(page);
      const big = list.find((r) => r.width === 2560);
      assert.equal(big.height, 1707);
      const thumb = await variantOf(page, big.id, 'thumb');
      assert.deepEqual([thumb.width, thumb.height, thumb.size], [640, 427, big.thumbBytes]);
      assert.equal(thumb.type, big.thumbMime);

      const clear = list.find((r) => r.width === 300);
      for (const variant of ['display', 'thumb']) {
        const v = await variantOf(page, clear.id, variant, [0.9, 0.5]);
        assert.ok(v.pixel.slice(0, 3).every((c) => c >= 245) && v.pixel[3] === 255, `${variant}: ${v.pixel}`);
      }
      const sideways = list.find((r) => r.width === 200);
      assert.equal(sideways.height, 400);
      const small = await variantOf(page, sideways.id, 'thumb');
      assert.deepEqual([small.width, small.height], [200, 400]);
    });
  });
}
