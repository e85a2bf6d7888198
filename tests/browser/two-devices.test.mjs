// Two devices of the couple meeting through the real relay: device A is the page on the host
// (owner, activates the relay with the operator's one-time secret, invites Quenda), device B the
// same built page served as a plain site on another port (secrets in the browser back end).
// Both edit through the page's own editor; what one saves reaches the other.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir } from '../support/host.mjs';
import { RELAY, SITE_A, addIdea, lastStatus, settled, syncNow } from '../support/couple.mjs';
import { ACCESS_PASSWORD } from '../support/browser.mjs';
import { pressTwice } from '../support/confirm.mjs';
import { openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

const toast = (page) => page.textContent('#content-toast');
const ideaTitles = (page) => page.evaluate(() => (JSON.parse(localStorage.getItem('velune-user-content-v1'))?.ideas || []).map((i) => i.title));

async function deleteIdea(page, title) {
  const card = page.locator('article.idea-panel', { has: page.locator('h3', { hasText: title }) });
  await card.getByRole('button', { name: 'Actions pour cette idée' }).click();
  const del = page.locator('#module-action-portal [data-content-delete]');
  await del.waitFor();
  await pressTwice(del);
}

describe('two devices through the relay', () => {
  const site = useSite({ couple: true });
  let a, b, secret, code;

  before(async () => {
    secret = site.world.secret;
    a = await site.device(SITE_A, 'Tavrin');
    b = await site.device(site.world.site.url, 'Quenda');
  });

  it('the owner activates the relay and invites Quenda, whose device claims the code and receives everything', async () => {
    const answer = await a.page.evaluate(
      async ([url, s]) => {
        await window.VELUNE_CORE.createOwner();
        return window.VELUNE_SYNC.bootstrapRelay(url, s);
      },
      [`${RELAY}/`, secret],
    );
    assert.equal(answer.ok, true);
    assert.deepEqual(await a.page.evaluate(() => [window.VELUNE_CORE.account().relayUrl, window.VELUNE_SYNC.lastStatus().message]), [
      RELAY,
      'À jour',
    ]);
    assert.equal(a.page.pushes, 1);
    const invitation = await a.page.evaluate(() => window.VELUNE_SYNC.createInvitation('quenda'));
    code = invitation.code;

    // Typed on the other device in lower case, with spaces and a line break.
    const typed = code
      .toLowerCase()
      .replace(/-/g, ' ')
      .replace(/ (\S+)$/, '\n$1');
    const joined = await b.page.evaluate(
      ([url, c]) => window.VELUNE_SYNC.claimInvitation(url, c).then((p) => ({ memberId: p.memberId, role: p.role })),
      [RELAY, typed],
    );
    assert.deepEqual(joined, { memberId: 'quenda', role: 'member' });
    // The merge is this run's or, when the open wait at the relay was quicker, the run it started.
    const status = await syncNow(b.page);
    assert.match(status.message, /^À jour( · 1 changement distant fusionné)?$/);
    assert.equal(await toast(b.page), 'Synchronisé avec Tavrin.');
    assert.equal(
      await b.page.evaluate(() => window.VELUNE_CORE.account().veluneId),
      await a.page.evaluate(() => window.VELUNE_CORE.account().veluneId),
    );
  });

  it("carries each partner's edits and deletions to the other, never merging a device its own push", async () => {
    let since = new Date().toISOString();
    await addIdea(b.page, 'Pique-nique au phare');
    assert.equal((await settled(b.page, since)).state, 'ok');
    // The open wait at the relay brings it without anyone asking.
    await a.page.locator('article.idea-panel h3', { hasText: 'Pique-nique au phare' }).waitFor({ timeout: 60_000 });
    assert.equal(await toast(a.page), 'Synchronisé avec Quenda.');
    assert.ok((await ideaTitles(a.page)).includes('Pique-nique au phare'));
    await a.page.locator('article.idea-panel h3', { hasText: 'Pique-nique au phare' }).waitFor();

    since = new Date().toISOString();
    const pushesBefore = a.page.pushes;
    await addIdea(a.page, 'Soirée crêpes');
    const own = await settled(a.page, since);
    assert.equal(own.message, 'À jour', "A's own snapshot comes back in the pull and is skipped");
    assert.equal(a.page.pushes, pushesBefore + 1);
    await b.page.locator('article.idea-panel h3', { hasText: 'Soirée crêpes' }).waitFor({ timeout: 60_000 });
    assert.ok((await ideaTitles(b.page)).includes('Soirée crêpes'));

    since = new Date().toISOString();
    await deleteIdea(b.page, 'Soirée crêpes');
    await settled(b.page, since);
    await syncNow(a.page);
    assert.ok(!(await ideaTitles(a.page)).includes('Soirée crêpes'));
    assert.equal(await a.page.locator('article.idea-panel h3', { hasText: 'Soirée crêpes' }).count(), 0);
  });

  it('keeps an offline edit and pushes it once when the network is back', async () => {
    await a.context.setOffline(true);
    const pushesBefore = a.page.pushes;
    await addIdea(a.page, 'Lettre hors ligne');
    await a.page.waitForFunction(() => window.VELUNE_SYNC.lastStatus().state === 'offline');
    assert.equal(await a.page.evaluate(() => localStorage.getItem('velune-sync-dirty-v74')), '1');
    const since = new Date().toISOString();
    await a.context.setOffline(false);
    assert.equal((await settled(a.page, since)).state, 'ok');
    assert.equal(a.page.pushes, pushesBefore + 1);
    await syncNow(b.page);
    assert.ok((await ideaTitles(b.page)).includes('Lettre hors ligne'));
  });

  it('after a reload past the gate, sharing says it waits for the password and resumes once it is given in place', async () => {
    await a.page.reload();
    const card = a.page.getByRole('region', { name: 'Partage en pause' });
    await card.waitFor();
    assert.equal(await a.page.evaluate(() => window.VELUNE_CORE.isUnlocked()), false);
    assert.equal(await a.page.textContent('#sync-mark .sync-mark__text'), 'Partage en pause');
    await openManage(a.page, 'velune');
    const identity = a.page.locator('#velune74-identity');
    assert.match(await identity.textContent(), /Coffre de l'application · fermé, mot de passe attendu/);
    assert.equal(await a.page.textContent('#velune74-sync-title'), 'Partage en pause');
    // The same card, in the tab that tells the sharing.
    assert.equal(await a.page.locator('[data-manage71-panel="velune"] #app50-reopen').isVisible(), true);

    const since = new Date().toISOString();
    await addIdea(b.page, 'Balade au phare');
    assert.equal((await settled(b.page, since)).state, 'ok');

    const field = card.getByLabel('Mot de passe du Velune');
    await field.fill(`${ACCESS_PASSWORD}!`);
    await field.press('Enter');
    await card.getByText("Ce n'est pas le bon mot de passe.").waitFor();
    await field.fill(ACCESS_PASSWORD);
    await field.press('Enter');
    await a.page.waitForFunction(() => window.VELUNE_CORE.isUnlocked());
    await identity.getByText("Coffre de l'application · ouvert").waitFor();
    await a.page.waitForFunction(() => document.getElementById('velune74-sync-title').textContent !== 'Partage en pause');
    await a.page.keyboard.press('Escape');
    // Nobody asked for a run: the partner's idea arrives as the sync resumes by itself.
    await a.page.locator('article.idea-panel h3', { hasText: 'Balade au phare' }).waitFor({ timeout: 60_000 });
    await card.waitFor({ state: 'detached' });
    assert.equal(await a.page.evaluate(() => document.body.classList.contains('locked')), false);
  });

  it('never shows the activation secret or the relay address in the console or the status', async () => {
    for (const device of [a, b]) {
      const status = JSON.stringify(await lastStatus(device.page));
      for (const text of [...device.page.consoleTexts, status]) {
        assert.ok(!text.includes(secret), text);
        assert.ok(!text.includes('8787'), text);
      }
      assert.deepEqual(device.page.errors, []);
    }
  });
});

describe('QR codes by photo', () => {
  const site = useSite();
  let page;
  before(async () => {
    page = await site.page({ freshDevice: true, reducedMotion: 'reduce' });
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.id = '__qr-photo';
      document.body.appendChild(input);
    });
  });

  const scan = () =>
    page.evaluate(() =>
      window.VELUNE_QR.scanImageFile(document.getElementById('__qr-photo').files[0]).then(
        (r) => r,
        (e) => e.message,
      ),
    );

  async function pngOf(draw) {
    const dataUrl = await page.evaluate(draw);
    const file = path.join(tempDir('velune-qr-'), 'photo.png');
    fs.writeFileSync(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
    await page.setInputFiles('#__qr-photo', file);
  }

  it('reads back a drawn invitation from a PNG photo, even without a barcode detector', async () => {
    await pngOf(() => {
      const canvas = document.createElement('canvas');
      const payload = window.VELUNE_QR.createPayload('https://relais.example.org/', 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ');
      window.VELUNE_QR.draw(canvas, payload, { size: 238 });
      return canvas.toDataURL('image/png');
    });
    assert.deepEqual(await scan(), { relayUrl: 'https://relais.example.org', code: 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ' });
    // At least 180 px are given; the code takes the whole device pixels per module that fit.
    const drawn = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      const side = window.VELUNE_QR.draw(canvas, 'VL1|x', { size: 100 }).length + 8;
      return { width: parseFloat(canvas.style.width), bitmap: canvas.width, side, ratio: window.devicePixelRatio };
    });
    assert.equal(drawn.bitmap % drawn.side, 0, JSON.stringify(drawn));
    assert.ok(drawn.width <= 180 && drawn.width > 180 - drawn.side / drawn.ratio, JSON.stringify(drawn));
  });

  it('tells a photo without a code, and a device that cannot read photos at all', async () => {
    await pngOf(() => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 200;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#e9d8c8';
      ctx.fillRect(0, 0, 200, 200);
      return canvas.toDataURL('image/png');
    });
    assert.equal(await scan(), 'Aucun QR lisible détecté sur cette photo.');
    assert.equal(await page.evaluate(() => window.VELUNE_QR.scanImageFile(null).catch((e) => e.message)), 'Choisis une photo du QR.');

    // A photo of noise keeps a reader busy for long: it is refused within its time while the page
    // goes on answering.
    await page.evaluate(() => {
      const side = 1600;
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = side;
      const ctx = canvas.getContext('2d');
      const pixels = ctx.createImageData(side, side);
      let seed = 7;
      for (let y = 0; y < side; y += 2) {
        for (let x = 0; x < side; x += 2) {
          seed = (seed * 1103515245 + 12345) & 0x7fffffff;
          const v = seed & 0x4000 ? 255 : 0;
          for (const [dx, dy] of [
            [0, 0],
            [1, 0],
            [0, 1],
            [1, 1],
          ]) {
            const i = ((y + dy) * side + x + dx) * 4;
            pixels.data[i] = pixels.data[i + 1] = pixels.data[i + 2] = v;
            pixels.data[i + 3] = 255;
          }
        }
      }
      ctx.putImageData(pixels, 0, 0);
      window.__noise = { state: 'encoding' };
      canvas.toBlob((blob) => {
        window.__noise.state = 'reading';
        const started = performance.now();
        window.VELUNE_QR.scanImageFile(new File([blob], 'bruit.png', { type: 'image/png' })).then(
          () => Object.assign(window.__noise, { state: 'read' }),
          (error) => Object.assign(window.__noise, { state: 'refused', message: error.message, took: performance.now() - started }),
        );
      }, 'image/png');
    });
    await page.waitForFunction(() => window.__noise.state !== 'encoding');
    // Each round trip goes through the page's thread: it keeps answering, for seconds, while the
    // photo is still being read (a reader on the page's thread would hold every answer until it ends).
    const answers = [];
    for (let state = ''; state !== 'refused' && state !== 'read';) {
      const answer = await page.evaluate(() => ({ state: window.__noise.state, at: performance.now() }));
      state = answer.state;
      answers.push(answer);
    }
    const reading = answers.filter((a) => a.state === 'reading');
    assert.ok(reading.length >= 5 && reading.at(-1).at - reading[0].at >= 1000, JSON.stringify(reading.map((a) => Math.round(a.at))));
    const noise = await page.evaluate(() => window.__noise);
    assert.equal(noise.message, 'Aucun QR lisible détecté sur cette photo.');
    assert.ok(noise.took < 30000, `${noise.took} ms`);

    // Without a detector and without the reader, only the manual code is left.
    const bare = await page.context().newPage();
    await bare.route('**/assets/vendor/jsqr.js', (route) => route.abort());
    await bare.goto('http://127.0.0.1:37654/');
    const message = await bare.evaluate(() =>
      window.VELUNE_QR.scanImageFile(new File([new Uint8Array(8)], 'x.png', { type: 'image/png' })).catch((e) => e.message),
    );
    if (!(await bare.evaluate(() => window.VELUNE_QR.canScan()))) {
      assert.equal(message, 'Lecture QR par photo non disponible sur cet appareil. Utilise le code manuel.');
    }
  });
});
