// The photo flow with the keyboard alone: a photo imported with « Parcourir » in the story editor,
// taken off and chosen again in the picker, the story saved with it; then in the library its
// caption written and the photo deleted. Focus is followed at each layer that opens and closes.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tempDir } from '../support/host.mjs';
import { drawImage, writeFiles } from '../support/photo-files.mjs';
import { useSite } from '../support/site-fixture.mjs';

const focusIs = (page, selector) => page.evaluate((s) => Boolean(document.activeElement?.matches(s)), selector);
const focusInside = (page, selector) => page.evaluate((s) => Boolean(document.querySelector(s)?.contains(document.activeElement)), selector);

async function tabUntil(page, selector, limit = 60, key = 'Tab') {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press(key);
    if (await focusIs(page, selector)) return;
  }
  throw new Error(`${selector} never reached by Tab`);
}

describe('photos by keyboard', () => {
  const site = useSite();

  it('imports with « Parcourir », chooses in the picker, captions and deletes', async () => {
    const page = await site.open({ reducedMotion: 'reduce' });
    await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
    const [file] = writeFiles(tempDir('velune-photo-keys-'), [['phare.jpg', await drawImage(page, { width: 600, height: 400 })]]);
    page.on('dialog', (dialog) => assert.fail(`browser dialog: ${dialog.message()}`));

    // A new story, from the sheet of the manage panel.
    await page.locator('.site-footer [data-manage-open]').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('gerer').contains(document.activeElement));
    await tabUntil(page, '#manage71-new', 30, 'Shift+Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('manage71-create').contains(document.activeElement));
    assert.equal(await focusIs(page, '#manage71-create [data-content-add="story"]'), true, 'the sheet opens on its first choice');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.name === 'date');
    await page.keyboard.type('12 juin 2026');
    await page.locator('#studio-fields [name="title"]').focus();
    await page.keyboard.type('Le phare');

    // « Parcourir »: the file input inside it takes focus and the space bar opens the chooser.
    const block = '[data-velune-photo-block="story"]';
    await tabUntil(page, `${block} input[type="file"]`);
    const chooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Space');
    await (await chooser).setFiles(file);
    const tile = page.locator(`${block} [data-velune-photo-tile]`);
    await tile.waitFor({ timeout: 60000 });
    const photo = await tile.getAttribute('data-velune-photo-tile');

    // Taken off with its ×, then chosen again in the picker.
    await page.locator(`${block} [data-velune-photo-remove]`).focus();
    await page.keyboard.press('Enter');
    await tile.waitFor({ state: 'detached' });
    assert.equal(await focusInside(page, '#content-editor'), true, 'focus stays in the editor');
    await page.locator(`${block} [data-velune-photo-pick]`).focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('velune75-picker').contains(document.activeElement));
    if (!(await focusIs(page, `[data-picker-photo="${photo}"]`))) await tabUntil(page, `[data-picker-photo="${photo}"]`, 20);
    await page.keyboard.press('Space');
    assert.equal(await page.getAttribute(`[data-picker-photo="${photo}"]`, 'aria-pressed'), 'true');
    await tabUntil(page, '#velune75-picker-done', 20);
    assert.equal(await page.textContent('#velune75-picker-done'), 'Choisir (1)');
    await page.keyboard.press('Enter');
    await page.locator('#velune75-picker').waitFor({ state: 'hidden' });
    assert.equal(await focusIs(page, `${block} [data-velune-photo-pick]`), true, 'focus is back on « Nos photos »');
    await tile.waitFor();
    await tabUntil(page, '#studio-fields [name="text"]', 20);
    await page.keyboard.type('Un soir de vent.');
    await tabUntil(page, '#studio-save');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
    const story = await page.evaluate(() =>
      JSON.parse(localStorage.getItem('velune-user-content-v1')).storyItems.find((s) => s.title === 'Le phare'),
    );
    assert.deepEqual(story?.photoIds, [photo]);

    // The library: Home goes to « Contenus », the right arrow to « Photos ».
    await page.locator('[data-manage71-tab][tabindex="0"]').focus();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => !document.querySelector('[data-manage71-panel="photos"]').hidden);
    await tabUntil(page, `[data-photo-open="${photo}"]`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('velune75-viewer').contains(document.activeElement));
    await tabUntil(page, '#velune75-viewer-caption', 20);
    await page.keyboard.type('Au phare, le soir');
    await page.keyboard.press('Tab');
    assert.equal(await focusIs(page, '#velune75-viewer-save'), true);
    await page.keyboard.press('Enter');
    await page.waitForFunction((id) => window.VELUNE_APP_SYNC.getPhoto(id)?.caption === 'Au phare, le soir', photo);
    await page.keyboard.press('Escape');
    await page.locator('#velune75-viewer').waitFor({ state: 'hidden' });
    assert.equal(await focusIs(page, `[data-photo-open="${photo}"]`), true, 'focus is back on the photo');

    // « Détails de la photo », then « Supprimer la photo » in the viewer.
    await page.keyboard.press('Tab');
    assert.equal(await focusIs(page, `[data-photo-delete="${photo}"]`), true);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('velune75-viewer').contains(document.activeElement));
    await tabUntil(page, '#velune75-viewer-delete', 20);
    // Enter arms the button and says what goes with the photo; Enter again, focus unmoved, deletes.
    // On a busy machine the armed window may lapse between the two presses: it arms again then.
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#velune75-viewer-warning'), /^Cette photo est utilisée dans 1 endroit\./);
    for (let i = 0; i < 4 && (await page.evaluate((id) => Boolean(window.VELUNE_APP_SYNC.getPhoto(id)), photo)); i += 1) {
      assert.equal(await focusIs(page, '#velune75-viewer-delete'), true, 'focus stays on the armed button');
      await page.keyboard.press('Enter');
    }
    await page.locator('#velune75-viewer').waitFor({ state: 'hidden' });
    await page.waitForFunction((id) => !window.VELUNE_APP_SYNC.getPhoto(id), photo);
    assert.equal(await focusInside(page, '#gerer'), true, 'focus stays in the library');

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('gerer').classList.contains('is-open'));
    assert.equal(await focusIs(page, '.site-footer [data-manage-open]'), true, 'focus is back on « Gérer »');
    assert.deepEqual(page.errors, []);
  });
});
