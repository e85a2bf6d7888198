// Photos while the relay is stopped or hangs: an import ends, a photo added in the picker is ticked
// and a deletion closes the viewer as soon as this device holds the change; the uploads report
// on a line of their own.
import http from 'node:http';
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pressTwice } from '../support/confirm.mjs';
import { tempDir } from '../support/host.mjs';
import { lookOnline } from '../support/network.mjs';
import { drawImage, writeFiles } from '../support/photo-files.mjs';
import { closeManage, editShownStory, importFiles, openLibrary, records, status, viewerButton } from '../support/photo-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

// A relay stand-in that takes every request and never answers, or the address of one that is
// stopped. `open` counts the requests it holds; `reached` settles at the first one.
async function standInRelay(kind) {
  const held = new Set();
  let reachedNow;
  const reached = new Promise((resolve) => (reachedNow = resolve));
  const server = http.createServer((req, res) => {
    held.add(res);
    res.on('close', () => held.delete(res));
    reachedNow();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  const close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  if (kind === 'stopped') await close();
  return { url, reached, open: () => held.size, close: kind === 'stopped' ? async () => {} : close };
}

// An account whose relay is `url`, set before the page's scripts read it.
function relayAccount(relayUrl) {
  const account = JSON.parse(localStorage.getItem('velune-account-v74') || 'null');
  if (account) localStorage.setItem('velune-account-v74', JSON.stringify({ ...account, relayUrl }));
}
const withRelay = (url) => ({ content: `(${relayAccount})(${JSON.stringify(url)})` });

describe('photos while the relay is stopped or hanging', () => {
  // Online, so that the page does try the relay.
  lookOnline();
  const site = useSite();
  let file;

  before(async () => {
    await site.ready;
    const page = await site.page();
    file = writeFiles(tempDir('velune-photos-'), [['phare.jpg', await drawImage(page, { width: 800, height: 600 })]]);
  });

  const table = [
    // The import's line is final while the relay still holds the upload.
    { kind: 'hanging', uploads: 'Envoi de 1 photo au relais…' },
    { kind: 'stopped', uploads: "1 photo en attente d'envoi : nouvel essai bientôt." },
  ];
  for (const t of table) {
    it(`imports, ticks in the picker and deletes at once with the relay ${t.kind}`, async () => {
      const relay = await standInRelay(t.kind);
      try {
        const page = await site.open({ reducedMotion: 'reduce', init: withRelay(relay.url) });
        await page.evaluate(async () => {
          const core = window.VELUNE_CORE;
          await core.secretSet('masterKey', core.b64urlEncode(core.randomBytes(32)));
          await core.secretSet('deviceToken', 'jeton-de-test');
        });
        // The relay holds a request and has answered none: whatever is on screen did not wait for it.
        const held = async () => {
          if (t.kind !== 'hanging') return true;
          await relay.reached;
          return relay.open() > 0;
        };

        await openLibrary(page);
        assert.equal(await importFiles(page, file), '1 photo ajoutée.');
        assert.ok(await held(), 'the relay holds a request unanswered');
        await page.waitForFunction((want) => document.getElementById('velune75-photo-uploads').textContent === want, t.uploads);
        assert.equal(await status(page), '1 photo ajoutée.');
        const [first] = await records(page);

        // Inside the picker: ticked and shown once stored here.
        await closeManage(page);
        await editShownStory(page);
        await page.locator('[data-velune-photo-block="story"] [data-velune-photo-pick]').click();
        await page.setInputFiles('#velune75-picker-files', file);
        await page.waitForFunction(() => /ajoutée/.test(document.getElementById('velune75-picker-status').textContent));
        const ticked = await page.locator('.velune75-picker-item.is-selected').getAttribute('data-picker-photo');
        assert.notEqual(ticked, first.id);
        await page.locator(`[data-picker-photo="${ticked}"] img[src^="blob:"]`).waitFor();
        assert.ok(await held(), 'the relay holds a request unanswered');
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));

        // Deleting closes the viewer and takes the card away, the relay's copy going behind.
        await openLibrary(page);
        await page.locator(`[data-photo-open="${first.id}"]`).click();
        await pressTwice(viewerButton(page, 'Supprimer la photo'));
        await page.waitForFunction(
          (id) => document.getElementById('velune75-viewer').hidden && !document.querySelector(`[data-photo-card="${id}"]`),
          first.id,
        );
        assert.ok(await held(), 'the relay holds a request unanswered');
        assert.deepEqual(
          (await records(page)).map((r) => r.id),
          [ticked],
        );
      } finally {
        await relay.close();
      }
    });
  }
});
