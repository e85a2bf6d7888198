// Encrypted photos in Chromium against the real host: import with its progress and messages, the
// variants' sizes, white under transparency, no EXIF left, captions, deletion of a used photo,
// the picker's limit, the story's decoration after the gate; then two devices through the real
// relay, where a photo added on one shows on the other.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tempDir } from '../support/host.mjs';
import { openPage, unlock } from '../support/browser.mjs';
import { RELAY, SITE_A, pairCouple, settled, syncNow } from '../support/couple.mjs';
import { EXIF_MAKE, drawImage, flatPng, withExif, writeFiles } from '../support/photo-files.mjs';
import { manageTab, openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';
import {
  clickPickerPhoto,
  closeManage,
  editShownStory,
  importFiles,
  localRecords,
  openLibrary,
  pickerDone,
  records,
  variantOf,
  viewerButton,
  watchLibrary,
} from '../support/photo-page.mjs';

const SHOTS = process.env.VELUNE_SHOTS || '';

describe('photos on one device', () => {
  const site = useSite();
  let page, dir;
  const files = {};

  before(async () => {
    page = await site.open({ reducedMotion: 'reduce' });
    // The settled account of the tests has no key yet: this device makes one, as an owner would.
    await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
    dir = tempDir('velune-photos-');
    const big = await drawImage(page, { width: 4000, height: 3000 });
    const small = await drawImage(page, { width: 500, height: 300 });
    const clear = await drawImage(page, { width: 300, height: 200, type: 'image/png', transparent: true });
    const exif = withExif(await drawImage(page, { width: 400, height: 200 }), 6);
    [files.big, files.text, files.small, files.clear, files.exif] = writeFiles(dir, [
      ['big.jpg', big],
      ['notes.txt', Buffer.from('pas une image')],
      ['small.jpg', small],
      ['clear.png', clear],
      ['exif.jpg', exif],
    ]);
    await openLibrary(page);
  });

  it('imports three files of which the second is text, showing each photo as soon as it is ready', async () => {
    await watchLibrary(page);
    assert.equal(await importFiles(page, [files.big, files.text, files.small]), '2 photos ajoutées.');
    const seen = await page.evaluate(() => window.__library);
    const order = seen.filter((s) => s.startsWith('cards:') || /Préparation|Choisis|ajoutées/.test(s));
    assert.deepEqual(order, ['Préparation de 3 photos…', 'cards:1', 'Choisis une image.', 'cards:2', '2 photos ajoutées.']);
    assert.equal(await page.textContent('#velune75-photo-count'), '2 photos');
    assert.equal(await page.getAttribute('#velune75-photo-status', 'data-tone'), '');

    const byWidth = Object.fromEntries((await records(page)).map((r) => [r.width, r]));
    assert.deepEqual([byWidth[2560].height, byWidth[500].height], [1920, 300]);
    const bigThumb = await variantOf(page, byWidth[2560].id, 'thumb');
    const bigDisplay = await variantOf(page, byWidth[2560].id, 'display');
    assert.deepEqual([bigThumb.width, bigThumb.height, bigDisplay.width, bigDisplay.height], [640, 480, 2560, 1920]);
    assert.equal(bigDisplay.size, byWidth[2560].displayBytes);
    assert.equal(bigDisplay.type, byWidth[2560].mime);
    const smallThumb = await variantOf(page, byWidth[500].id, 'thumb');
    assert.deepEqual([smallThumb.width, smallThumb.height], [500, 300]);
    for (const r of await records(page)) {
      assert.match(r.mime, /^image\/(webp|jpeg)$/);
      assert.equal(r.exifStripped, true);
      assert.equal(r.caption, '');
    }

    // Stored encrypted only, in the layout, and the same object URL each time it is asked for.
    const local = await localRecords(page);
    assert.equal(Object.keys(local).length, 4);
    for (const r of Object.values(local)) {
      assert.equal(r.first, 1);
      assert.equal(r.type, 'application/octet-stream');
      assert.ok(!r.text.includes('WEBP') && !r.text.includes('JFIF'));
    }
    assert.equal(local[`${byWidth[2560].id}:display`].size, byWidth[2560].displayBytes + 29);
    assert.equal(await page.evaluate((id) => window.VELUNE_PHOTOS.objectUrl(id), byWidth[500].id), smallThumb.url);
    // No relay here: two uploads per photo wait in the queue.
    assert.equal((await page.evaluate(() => JSON.parse(localStorage.getItem('velune-media-pending-v75')))).length, 4);
  });

  it('puts white under transparency and keeps no EXIF, turning a sideways photo upright', async () => {
    assert.equal(await importFiles(page, [files.clear, files.exif]), '2 photos ajoutées.');
    const list = await records(page);
    const clear = list.find((r) => r.width === 300);
    const exif = list.find((r) => r.width === 200);
    assert.equal(exif.height, 400, 'orientation 6 read from the file');
    for (const variant of ['display', 'thumb']) {
      const v = await variantOf(page, clear.id, variant, [0.9, 0.5]);
      assert.ok(v.pixel.slice(0, 3).every((c) => c >= 245) && v.pixel[3] === 255, `${variant}: ${v.pixel}`);
      const e = await variantOf(page, exif.id, variant, [0.9, 0.1]);
      assert.ok(!e.text.includes('Exif') && !e.text.includes(EXIF_MAKE), variant);
      // The dark corner of the source is now at the top right.
      assert.ok(
        e.pixel.slice(0, 3).every((c) => c < 90),
        `${variant}: ${e.pixel}`,
      );
    }
    const stored = await page.evaluate(() => localStorage.getItem('velune-user-content-v1') + localStorage.getItem('velune-media-pending-v75'));
    assert.ok(!stored.includes(EXIF_MAKE) && !stored.includes('data:image'));
  });

  it('refuses bad files with their messages and stores nothing of them', async () => {
    const before = (await records(page)).length;
    const exact = Buffer.concat([await drawImage(page, { width: 64, height: 48 })]);
    const padded = Buffer.alloc(40 * 1024 * 1024);
    exact.copy(padded);
    const [atLimit, overLimit, empty, corrupt] = writeFiles(dir, [
      ['limit.jpg', padded],
      ['over.jpg', Buffer.concat([padded, Buffer.from([0])])],
      ['empty.jpg', Buffer.alloc(0)],
      ['corrupt.jpg', Buffer.concat([exact.subarray(0, 200), Buffer.alloc(300, 0x55)])],
    ]);
    await watchLibrary(page);
    assert.equal(await importFiles(page, [overLimit, empty, corrupt, atLimit]), '1 photo ajoutée.');
    const seen = (await page.evaluate(() => window.__library)).filter((s) => !s.startsWith('cards:') && s !== '');
    assert.deepEqual(seen, [
      'Préparation de 4 photos…',
      'Cette photo dépasse 40 Mo.',
      // The empty and the corrupt file, one after the other.
      "Ce format d'image n'est pas lisible sur cet appareil.",
      '1 photo ajoutée.',
    ]);
    assert.equal((await records(page)).length, before + 1);
    assert.deepEqual(page.errors, []);
  });

  it('scales a 12 000 × 9 000 PNG down to its bounds without losing the page', async () => {
    const [huge] = writeFiles(dir, [['huge.png', flatPng(12000, 9000)]]);
    const known = new Set((await records(page)).map((r) => r.id));
    assert.equal(await importFiles(page, [huge]), '1 photo ajoutée.');
    const made = (await records(page)).find((r) => !known.has(r.id));
    assert.equal(made.width, 2560);
    const thumb = await variantOf(page, made.id, 'thumb');
    assert.deepEqual([made.height, thumb.width, thumb.height], [1920, 640, 480]);
    assert.deepEqual(page.errors, []);
  });

  it('saves a caption cut to 140 characters', async () => {
    const first = page.locator('.velune75-photo-open').first();
    const id = await first.getAttribute('data-photo-open');
    await first.click();
    await page.locator('#velune75-viewer').waitFor();
    assert.match(await page.textContent('#velune75-viewer-info'), /^\d{1,2} \S+ \d{4} · \d+ × \d+ · GPS\/EXIF retirés$/);
    // Set past the field's own limit, as a pasted or scripted value can be.
    await page.$eval('#velune75-viewer-caption', (el) => (el.value = `  ${'Au phare '.repeat(22)}`));
    await viewerButton(page, 'Enregistrer la légende').click();
    const caption = 'Au phare '.repeat(22).trim().slice(0, 140);
    assert.equal((await page.evaluate((p) => window.VELUNE_APP_SYNC.getPhoto(p), id)).caption, caption);
    assert.equal(await page.textContent('#velune75-viewer-title'), caption);
    assert.equal(await page.textContent('#content-toast'), 'Photo mise à jour.');
    assert.equal(await page.locator(`[data-photo-card="${id}"] .velune75-photo-meta strong`).textContent(), caption);
    await page.click('#velune75-viewer-close');
    assert.equal(await page.locator('#velune75-viewer').isHidden(), true);
  });

  it('holds the story editor to one photo, decorates the story, and shows it again after the gate', async () => {
    await closeManage(page);
    await editShownStory(page);
    const block = page.locator('[data-velune-photo-block="story"]');
    assert.match(await block.textContent(), /Photo du souvenir.*Cette photo devient l'image principale du souvenir\./);
    assert.equal(await block.locator('[data-velune-photo-count]').count(), 0, 'no counter for a limit of 1');
    await block.locator('[data-velune-photo-pick]').click();
    await page.locator('.velune75-picker-item').nth(1).click();
    await page.locator('.velune75-picker-item').nth(0).click();
    assert.equal(await page.textContent('#velune75-picker-status'), 'Maximum 1 photo ici.');
    assert.equal(await page.getAttribute('#velune75-picker-status', 'data-tone'), 'error');
    assert.equal(await page.textContent('#velune75-picker-done'), 'Choisir (1)');
    const chosen = await page.locator('.velune75-picker-item.is-selected').getAttribute('data-picker-photo');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/photos-picker-1280.png` });
    // Escape closes the picker only; the editor stays open with its selection unchanged.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#velune75-picker').isHidden(), true);
    assert.equal(await page.locator('[data-velune-photo-tile]').count(), 0);
    await block.locator('[data-velune-photo-pick]').click();
    await clickPickerPhoto(page, chosen);
    await pickerDone(page);
    const tile = page.locator('[data-velune-photo-tile]');
    assert.equal(await tile.count(), 1);
    assert.equal(await tile.locator('figcaption').textContent(), 'Principale');
    const storyPhoto = await tile.getAttribute('data-velune-photo-tile');
    await page.click('#studio-save');
    await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    await page.waitForFunction(() => document.getElementById('memory-image').src.startsWith('blob:'));
    const scene = await page.evaluate(() => document.getElementById('memory-scene').style.background);
    assert.match(scene, /rgba\(250, 244, 239, 0\.52\).*rgba\(250, 244, 239, 0\.86\).*url\("blob:/);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/photos-story-1280.png` });

    // A new tab passes the gate again; the story it shows takes its photo once the vault opens.
    const context = page.context();
    await page.close();
    page = await openPage(context);
    await unlock(page);
    await page.waitForFunction(() => document.getElementById('memory-image').src.startsWith('blob:'), null, { timeout: 10000 });
    const shown = await page.evaluate(() => document.getElementById('memory-image').src);
    assert.equal(shown, await page.evaluate((id) => window.VELUNE_PHOTOS.objectUrl(id, 'display'), storyPhoto));
  });

  it('deletes a photo used by two items after asking, and the items show their former images', async () => {
    const storyPhoto = await page.evaluate(
      () => JSON.parse(localStorage.getItem('velune-user-content-v1')).storyItems.find((s) => s.photoIds?.length).photoIds[0],
    );
    // A book takes the same photo through its editor.
    await page.evaluate(() => document.getElementById('lectures')?.scrollIntoView());
    const book = page.locator('.real-book[data-velune-id]').first();
    const bookId = await book.getAttribute('data-velune-id');
    await book.locator('[data-module-actions-toggle]').click();
    await page.locator('#module-action-portal [data-content-edit]').click();
    await page.locator('[data-velune-photo-block="book"] [data-velune-photo-pick]').click();
    await clickPickerPhoto(page, storyPhoto);
    await pickerDone(page);
    assert.equal(await page.locator('[data-velune-photo-tile] figcaption').textContent(), 'Couverture');
    await page.click('#studio-save');
    const cover = page.locator(`.real-book[data-velune-id="${bookId}"] img.velune77-book-photo`);
    await cover.waitFor();
    assert.match(await cover.getAttribute('alt'), /^Couverture de /);

    await openLibrary(page);
    await page.locator(`[data-photo-card="${storyPhoto}"] .velune75-photo-meta small`).filter({ hasText: '2 utilisations' }).waitFor();
    await page.locator(`[data-photo-delete="${storyPhoto}"]`).click();
    assert.match(await page.textContent('#velune75-viewer-links'), /Histoire · .+Lectures · /);
    // Asked in the viewer, never by the browser: the first press arms and tells what goes with it.
    page.once('dialog', (d) => assert.fail(`browser dialog: ${d.message()}`));
    // Both presses in one task, so a busy machine cannot let the armed window lapse between them.
    const armed = await viewerButton(page, 'Supprimer la photo').evaluate((el) => {
      el.click();
      const seen = { text: el.textContent, said: document.getElementById('velune75-viewer-warning').textContent };
      el.click();
      return seen;
    });
    assert.deepEqual(armed, {
      text: 'Confirmer la suppression',
      said: 'Cette photo est utilisée dans 2 endroits. La supprimer la retirera aussi de ces contenus.',
    });
    await page.waitForFunction(() => document.getElementById('velune75-viewer').hidden);
    assert.equal(await page.locator(`[data-photo-card="${storyPhoto}"]`).count(), 0);
    const record = await page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')));
    const users = [...record.storyItems, ...record.bookSets].filter((i) => i.photoIds?.includes(storyPhoto));
    assert.deepEqual(users, []);
    // Its encrypted copies stay, here and at the relay, for as long as it can be restored.
    assert.equal(Object.keys(await localRecords(page)).filter((k) => k.startsWith(storyPhoto)).length, 2);
    const queue = await page.evaluate(() => JSON.parse(localStorage.getItem('velune-media-pending-v75')) || []);
    assert.deepEqual(
      queue.filter((j) => j.photoId === storyPhoto && j.op === 'delete'),
      [],
    );
    await closeManage(page);
    await page.waitForFunction(() => !document.getElementById('memory-image').src.startsWith('blob:'));
    assert.equal(await page.locator(`.real-book[data-velune-id="${bookId}"] img.velune77-book-photo`).count(), 0);

    // « Supprimés récemment » lists it like any deleted item, and « Restaurer » brings it back whole.
    await openManage(page, 'restore');
    const row = page.locator('.velune80-deleted__item').filter({ has: page.locator('.manage-item__label', { hasText: /^▣ Photo$/ }) });
    await row.waitFor();
    await row.getByRole('button', { name: 'Restaurer' }).click();
    await page.waitForFunction((id) => Boolean(window.VELUNE_APP_SYNC.getPhoto(id)), storyPhoto);
    // The list is drawn again after the restore: the row goes then.
    await row.waitFor({ state: 'detached' });
    await manageTab(page, 'photos').click();
    const back = page.locator(`[data-photo-card="${storyPhoto}"] img`);
    await back.waitFor();
    await page.waitForFunction((id) => document.querySelector(`[data-photo-card="${id}"] img`)?.src.startsWith('blob:'), storyPhoto);
    const tombstones = await page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')).deletedItems || []);
    assert.equal(
      tombstones.some((t) => t.kind === 'photo' && t.id === storyPhoto),
      false,
    );
    await closeManage(page);
    assert.deepEqual(page.errors, []);
  });

  it('gives a wish one photo in place of its images, "Parcourir" filling only the room left', async () => {
    await page.evaluate(() => document.getElementById('intimate-display').scrollIntoView());
    const title = await page.locator('#intimate-display h3').textContent();
    await page.locator('#intimate-display [data-module-actions-toggle]').click();
    await page.locator('#module-action-portal [data-content-edit]').click();
    const block = page.locator('[data-velune-photo-block="gift"]');
    await block.waitFor();
    assert.equal(await block.locator('[data-velune-photo-count]').textContent(), '0 / 2');
    assert.match(await block.locator('[data-velune-photo-selection]').textContent(), /Aucune photo choisie\. Tu peux en mettre une ou deux\./);
    await block.locator('[data-velune-photo-pick]').click();
    await page.locator('.velune75-picker-item').first().click();
    await pickerDone(page);
    assert.equal(await block.locator('[data-velune-photo-count]').textContent(), '1 / 2');
    // One room left: of three files only the first is imported, and it joins the selection.
    const before = (await records(page)).length;
    await block.locator('[data-velune-photo-browse]').setInputFiles([files.small, files.clear, files.exif]);
    await page.waitForFunction((n) => window.VELUNE_APP_SYNC.listPhotos().length > n, before);
    // The status is written once the whole batch is done, so the count below is final.
    await page.waitForFunction(() => document.getElementById('velune75-photo-status').textContent === '1 photo ajoutée.');
    assert.equal((await records(page)).length, before + 1);
    assert.deepEqual(await block.locator('[data-velune-photo-tile] figcaption').allTextContents(), ['Principale', 'Deuxième']);
    await block.locator('[data-velune-photo-remove]').last().click();
    await page.click('#studio-save');
    await page.waitForFunction(() => document.querySelector('#intimate-display .intimate-photo img')?.src.startsWith('blob:'));
    const one = await page.evaluate(() => {
      const area = document.querySelector('#intimate-display .intimate-photo');
      return { two: area.classList.contains('has-two'), alts: [...area.querySelectorAll('img')].map((i) => i.alt) };
    });
    assert.deepEqual(one, { two: false, alts: [`Image principale de ${title}`] });
  });

  // Opens the editor of the first book through its own menu.
  async function editFirstBook(page) {
    await page.evaluate(() => document.getElementById('lectures')?.scrollIntoView());
    const book = page.locator('.real-book[data-velune-id]').first();
    await book.locator('[data-module-actions-toggle]').click();
    await page.locator('#module-action-portal [data-content-edit]').click();
    await page.locator('[data-velune-photo-block="book"]').waitFor();
    return book.getAttribute('data-velune-id');
  }
  const editorClosed = (page) => page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));

  for (const [name, meanwhile] of [
    ['was closed', async () => {}],
    ['moved to another item', editFirstBook],
  ]) {
    it(`keeps a photo chosen with "Parcourir" out of every item when the editor ${name} during its import`, async () => {
      await page.evaluate(() => document.getElementById('histoire').scrollIntoView());
      await editShownStory(page);
      const storyId = await page.evaluate(
        () =>
          document
            .querySelector('#memory-actions template')
            .content.querySelector('[data-content-edit]')
            .getAttribute('data-content-edit')
            .split(':')[1],
      );
      const before = (await records(page)).length;
      // The import waits at its decoding until the editor has gone: on the page, or before the
      // file reaches the photo worker that decodes it.
      await page.evaluate(() => {
        const decode = window.createImageBitmap;
        const post = Worker.prototype.postMessage;
        window.__decode = decode;
        window.__post = post;
        const held = new Promise((resolve) => (window.__release = resolve));
        window.createImageBitmap = async (...args) => {
          await held;
          return decode.apply(window, args);
        };
        Worker.prototype.postMessage = function postLater(...args) {
          held.then(() => post.apply(this, args));
        };
      });
      await page.locator('[data-velune-photo-block="story"] [data-velune-photo-browse]').setInputFiles(files.small);
      await page.waitForFunction(() => document.getElementById('velune75-photo-status').textContent === 'Préparation de 1 photo…');
      await page.keyboard.press('Escape');
      await editorClosed(page);
      await meanwhile(page);
      await page.evaluate(() => {
        window.createImageBitmap = window.__decode;
        Worker.prototype.postMessage = window.__post;
        window.__release();
      });
      await page.waitForFunction(() => document.getElementById('velune75-photo-status').textContent === '1 photo ajoutée.');
      assert.equal((await records(page)).length, before + 1, 'the photo is in the library');
      assert.equal(await page.locator('[data-velune-photo-tile]').count(), 0, 'and in no open editor');
      const story = (await page.evaluate(() => JSON.parse(localStorage.getItem('velune-user-content-v1')))).storyItems.find((s) => s.id === storyId);
      assert.deepEqual(story?.photoIds ?? [], []);
      if (await page.evaluate(() => document.getElementById('content-editor').classList.contains('is-open'))) {
        await page.keyboard.press('Escape');
        await editorClosed(page);
      }
    });
  }

  it('asks before throwing away a change of photos alone', async () => {
    await editFirstBook(page);
    await page.locator('[data-velune-photo-block="book"] [data-velune-photo-pick]').click();
    await page.locator('.velune75-picker-item').first().click();
    await pickerDone(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#studio-discard'), true, 'asks before throwing the photo away');
    await page.getByRole('alertdialog', { name: 'Abandonner les modifications ?' }).getByRole('button', { name: 'Abandonner' }).click();
    await editorClosed(page);
  });

  it('says so when the photo database cannot be used, and keeps no half-stored photo', async () => {
    const p = await site.open({ reducedMotion: 'reduce', init: () => Object.defineProperty(window, 'indexedDB', { value: undefined }) });
    await p.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
    await openLibrary(p);
    await watchLibrary(p);
    assert.equal(await importFiles(p, [files.small]), 'Aucune photo ajoutée.');
    assert.ok((await p.evaluate(() => window.__library)).includes('Base photo indisponible.'));
    assert.deepEqual(await records(p), []);
    assert.equal(await p.textContent('#velune75-photo-count'), '0 photo');
    assert.deepEqual(p.errors, []);
  });
});

describe('photos between two devices through the relay', () => {
  const site = useSite({ couple: true });
  let a, b;

  before(async () => {
    a = await site.device(SITE_A, 'Tavrin');
    b = await site.device(site.world.site.url, 'Quenda');
    await pairCouple(site.world, a, b);
  });

  it('shows the partner a photo added on one device, downloading each variant once and only in the layout', async () => {
    const puts = [];
    a.page.on('request', (r) => {
      if (r.method() === 'PUT' && r.url().startsWith(`${RELAY}/v1/media/`)) puts.push({ url: r.url(), type: r.headers()['content-type'] });
    });
    const gets = [];
    b.page.on('request', (r) => {
      if (r.method() === 'GET' && r.url().startsWith(`${RELAY}/v1/media/`)) gets.push(r.url().slice(RELAY.length));
    });
    const file = writeFiles(tempDir('velune-photos-'), [['quai.jpg', await drawImage(a.page, { width: 1200, height: 900 })]]);
    const since = new Date().toISOString();
    await openLibrary(a.page);
    assert.equal(await importFiles(a.page, file), '1 photo ajoutée.');
    const [photo] = await records(a.page);
    // The uploads report on their own line.
    await a.page.waitForFunction(() => document.getElementById('velune75-photo-uploads').textContent === 'Photos synchronisées.');
    assert.equal(await a.page.evaluate(() => localStorage.getItem('velune-media-pending-v75')), '[]');
    assert.deepEqual(
      puts.map((p) => p.url.slice(RELAY.length)),
      [`/v1/media/${photo.id}/display`, `/v1/media/${photo.id}/thumb`],
    );
    for (const p of puts) assert.equal(p.type, 'application/octet-stream');
    await settled(a.page, since);

    await syncNow(b.page);
    await openLibrary(b.page);
    const card = b.page.locator(`[data-photo-card="${photo.id}"] img.velune75-thumb[src^="blob:"]`);
    await card.waitFor({ timeout: 10000 });
    await b.page.locator(`[data-photo-open="${photo.id}"]`).click();
    await b.page.waitForFunction(() => document.getElementById('velune75-viewer-image').src.startsWith('blob:'));
    assert.match(await b.page.textContent('#velune75-viewer-info'), / · 1200 × 900 · GPS\/EXIF retirés$/);
    await b.page.click('#velune75-viewer-close');
    // Redraws ask again; every variant came from the relay once and lives locally now.
    await b.page.click('[data-manage71-tab="content"]');
    await b.page.click('[data-manage71-tab="photos"]');
    await card.waitFor();
    await b.page.locator(`[data-photo-open="${photo.id}"]`).click();
    await b.page.waitForFunction(() => document.getElementById('velune75-viewer-image').src.startsWith('blob:'));
    assert.deepEqual(gets.sort(), [`/v1/media/${photo.id}/display`, `/v1/media/${photo.id}/thumb`]);
    assert.deepEqual(Object.keys(await localRecords(b.page)).sort(), [`${photo.id}:display`, `${photo.id}:thumb`]);
    const v = await variantOf(b.page, photo.id, 'display');
    assert.deepEqual([v.width, v.height, v.size], [1200, 900, photo.displayBytes]);
    // What the relay holds is the encrypted layout and nothing else.
    const held = await b.page.evaluate(async (id) => {
      const out = {};
      for (const name of ['display', 'thumb']) {
        const bytes = new Uint8Array(await (await window.VELUNE_MEDIA_SYNC.get(id, name)).arrayBuffer());
        out[name] = { first: bytes[0], size: bytes.length, text: new TextDecoder('latin1').decode(bytes) };
      }
      return out;
    }, photo.id);
    assert.deepEqual(
      [held.display.first, held.display.size, held.thumb.first, held.thumb.size],
      [1, photo.displayBytes + 29, 1, photo.thumbBytes + 29],
    );
    for (const h of Object.values(held)) assert.ok(!h.text.includes('WEBP') && !h.text.includes('JFIF'));
    for (const device of [a, b]) assert.deepEqual(device.page.errors, []);
  });

  it('shows a wish illustrated from « Nos photos » with its photo, through tab changes, a restart and on the other device', async () => {
    const [photo] = await records(a.page);
    const since = new Date().toISOString();
    const page = a.page;
    if (await page.evaluate(() => document.getElementById('gerer').classList.contains('is-open'))) await closeManage(page);
    await page.evaluate(() => document.getElementById('envies').scrollIntoView());
    await page.locator('#intimate-tabs [data-content-add="gift"]').click();
    await page.locator('#studio-fields [name="title"]').fill('Robe de soie');
    await page.locator('[data-velune-photo-block="gift"] [data-velune-photo-pick]').click();
    await clickPickerPhoto(page, photo.id);
    await pickerDone(page);
    await page.click('#studio-save');

    // The wish shown is the one just saved, its photo in place of the heart.
    const shown = (p) =>
      p.waitForFunction(
        () => {
          const display = document.getElementById('intimate-display');
          const img = display.querySelector('.intimate-photo img');
          return display.querySelector('h3').textContent === 'Robe de soie' && Boolean(img?.src.startsWith('blob:'));
        },
        null,
        { timeout: 15000 },
      );
    const wishTab = (p) => p.locator('#intimate-tabs [data-intimate]').filter({ hasText: 'Robe de soie' });
    await shown(page);
    assert.equal(await wishTab(page).getAttribute('aria-selected'), 'true');
    // Away and back: the photo comes back with its tab.
    await page.locator('#intimate-tabs [data-intimate="0"]').click();
    await page.waitForFunction(() => document.querySelector('#intimate-display h3').textContent !== 'Robe de soie');
    await wishTab(page).click();
    await shown(page);
    await settled(page, since);

    // After a restart, and on the partner's device once synchronised.
    const again = await openPage(page.context(), { goto: false });
    await again.goto(SITE_A);
    await unlock(again);
    await syncNow(b.page);
    for (const p of [again, b.page]) {
      // The partner's device still shows the viewer and the library of the last test.
      if (await p.evaluate(() => !document.getElementById('velune75-viewer').hidden)) await p.click('#velune75-viewer-close');
      if (await p.evaluate(() => document.getElementById('gerer').classList.contains('is-open'))) await closeManage(p);
      await p.evaluate(() => document.getElementById('envies').scrollIntoView());
      await wishTab(p).click();
      await shown(p);
      assert.deepEqual(p.errors, []);
    }
    await again.close();
  });
});
