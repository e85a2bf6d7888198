// The sharing panel by clicks only, with the real relay and two devices: Tavrin activates his
// first device, connects the relay with the operator's secret, invites Quenda; Quenda's device
// reads the QR photo, joins with the typed code; both lists show both devices; Tavrin revokes.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir } from '../support/host.mjs';
import { ACCESS_PASSWORD, openPage, passwordField, submitPassword, unlock, waitOpen } from '../support/browser.mjs';
import { RELAY, SITE_A } from '../support/couple.mjs';
import { openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

const onboarding = (page) => page.locator('#velune74-onboarding');
const relayDialog = (page) => page.locator('#velune74-relay-dialog');
const text = (page, selector) => page.locator(selector).textContent();

// A fresh device at `url`, past the gate; the tests that follow go on with it.
async function newDevice(site, url) {
  const context = site.keep(await site.context({ freshDevice: true, reducedMotion: 'reduce', viewport: { width: 1280, height: 900 } }));
  const page = await openPage(context, { goto: false });
  await page.goto(url);
  await unlock(page);
  return { context, page };
}

// After activating or joining, the page reloads and asks for the password again.
async function throughTheGate(page, act) {
  await Promise.all([page.waitForEvent('load'), act()]);
  await passwordField(page).waitFor();
  assert.equal(await page.evaluate(() => document.body.classList.contains('locked')), true, 'the gate comes back');
  await submitPassword(page, ACCESS_PASSWORD);
  await waitOpen(page);
}

const rows = (page) =>
  page.locator('#velune74-devices .velune74-device').evaluateAll((list) =>
    list.map((row) => ({
      label: row.querySelector('strong').textContent,
      line: row.querySelector('small').textContent,
      end: row.lastElementChild.textContent,
    })),
  );

describe('sharing panel', () => {
  const site = useSite({ couple: true });
  let a, b, code;

  it('a fresh device: onboarding after unlock, "Je suis Tavrin", the gate again, identity and local row', async () => {
    a = await newDevice(site, SITE_A);
    await onboarding(a.page).waitFor({ state: 'visible' });
    assert.equal(await a.page.evaluate(() => document.body.classList.contains('velune74-onboarding-open')), true);
    await throughTheGate(a.page, () => a.page.getByRole('button', { name: /Je suis Tavrin/ }).click());
    await a.page.waitForTimeout(300);
    assert.equal(await onboarding(a.page).isVisible(), false, 'never shown once an identity exists');

    await openManage(a.page, 'velune');
    const identity = await text(a.page, '#velune74-identity');
    for (const part of ['IDENTITÉ DE CET APPAREIL', 'Tavrin', 'Propriétaire', 'Coffre Stronghold']) assert.ok(identity.includes(part), identity);
    const label = await a.page.evaluate(() => window.VELUNE_CORE.account().deviceLabel);
    assert.deepEqual(await rows(a.page), [{ label, line: 'Tavrin · cet appareil', end: 'Local' }]);
    assert.equal(await text(a.page, '#velune74-sync-badge'), 'NON CONFIGURÉ');
    assert.equal(await a.page.locator('#velune74-invite-quenda').getAttribute('data-needs-sync'), 'true');
  });

  it('"Inviter Quenda" leads through the relay dialog, refuses bad input, then shows the invitation by itself', async () => {
    const page = a.page;
    await page.getByRole('button', { name: 'Inviter Quenda' }).click();
    await relayDialog(page).waitFor({ state: 'visible' });
    assert.equal(await text(page, '#velune78-relay-pending'), "Après cette étape, l'invitation de Quenda sera créée automatiquement.");
    assert.equal(
      await text(page, '#velune74-relay-status'),
      "Une seule étape avant l'invitation : relier le Velune à son serveur de synchronisation.",
    );
    assert.match(await text(page, '.velune78-help'), /velune-relay/);

    const attempts = [
      ['http://192.168.1.20:8787', site.world.secret, 'Utilise HTTPS, ou localhost pour les essais.'],
      [RELAY, 'pas-le-bon-secret-mais-assez-long', null],
      ['http://127.0.0.1:9', site.world.secret, null],
    ];
    for (const [url, secret, want] of attempts) {
      await page.getByLabel('Adresse du relais', { exact: true }).fill(url);
      await page.getByLabel("Secret d'activation").fill(secret);
      await page.getByRole('button', { name: 'Activer la synchronisation' }).click();
      await page.waitForFunction(() => !['', 'Connexion au relais…'].includes(document.getElementById('velune74-relay-status').textContent));
      const status = await text(page, '#velune74-relay-status');
      if (want) assert.equal(status, want);
      else assert.ok(status.length > 0 && status !== 'Synchronisation activée ✓', status);
      assert.equal(await relayDialog(page).isVisible(), true, 'the dialog stays open');
    }
    assert.equal(await page.evaluate(() => window.VELUNE_CORE.account().relayUrl), '');

    await page.getByLabel('Adresse du relais', { exact: true }).fill(`${RELAY}/`);
    await page.getByLabel("Secret d'activation").fill(site.world.secret);
    await page.getByRole('button', { name: 'Activer la synchronisation' }).click();
    await page.locator('#velune74-relay-status', { hasText: 'Synchronisation activée ✓' }).waitFor();
    await relayDialog(page).waitFor({ state: 'hidden' });
    const output = page.locator('#velune74-invite-output');
    await output.locator('.velune76-invite-code').waitFor();
    assert.match(await output.innerText(), /INVITER QUENDA/);
    assert.match(await output.innerText(), /Valable 10 minutes · une seule utilisation\./);
    code = await output.locator('.velune76-invite-code').textContent();
    assert.match(code, /^([A-HJ-NP-Z2-9]{4}-){5}[A-HJ-NP-Z2-9]{4}$/);
    assert.equal(await page.locator('#velune76-invite-qr').evaluate((c) => c.style.width), '238px');
    assert.equal(await text(page, '#velune74-sync-badge'), 'À JOUR');
    assert.equal(await text(page, '#velune74-configure-relay'), 'Paramètres du relais');
  });

  it('device B joins by QR photo and a code typed loosely, through the gate, as Quenda', async () => {
    const shot = path.join(tempDir('velune-qr-'), 'invitation.png');
    fs.writeFileSync(shot, await a.page.locator('#velune76-invite-qr').screenshot());

    b = await newDevice(site, site.world.site.url);
    await onboarding(b.page).waitFor({ state: 'visible' });
    await b.page.getByRole('button', { name: /Rejoindre Velune/ }).click();
    await b.page.setInputFiles('#velune76-qr-scan-file', shot);
    await b.page.locator('#velune76-qr-scan-status', { hasText: 'QR reconnu ✓' }).waitFor();
    assert.equal(await b.page.inputValue('#velune74-join-relay'), RELAY);
    assert.equal(await b.page.inputValue('#velune74-join-code'), code);

    // A code that matches nothing is refused by the relay, and nothing is saved.
    await b.page.getByLabel("Code d'invitation").fill('ABCD-EFGH-JKLM-NPQR-STUV-WXYZ');
    await b.page.getByRole('button', { name: 'Associer cet appareil' }).click();
    await b.page.waitForFunction(() => !['', "Vérification de l'invitation…"].includes(document.getElementById('velune74-join-status').textContent));
    assert.notEqual(await text(b.page, '#velune74-join-status'), 'Appareil associé. Ouverture du Velune…');
    assert.equal(await b.page.evaluate(() => localStorage.getItem('velune-account-v74')), null);

    await b.page.getByLabel("Code d'invitation").fill(code.toLowerCase().replace(/-/g, ' '));
    await throughTheGate(b.page, () => b.page.getByRole('button', { name: 'Associer cet appareil' }).click());
    await openManage(b.page, 'velune');
    const identity = await text(b.page, '#velune74-identity');
    for (const part of ['Quenda', 'Membre', 'Mode développement']) assert.ok(identity.includes(part), identity);
    assert.equal(await b.page.locator('#velune74-invite-quenda').isVisible(), false, 'a member cannot invite Quenda');
    await b.page.getByRole('button', { name: /Ajouter un appareil Tavrin/ }).click();
    await b.page.locator('#velune74-invite-output', { hasText: 'Tu peux seulement ajouter un appareil à ton propre profil.' }).waitFor();
  });

  it('both lists show both devices; Tavrin revokes Quenda, whose next run fails with the relay text', async () => {
    await a.page.getByRole('button', { name: 'Actualiser les appareils' }).click();
    await a.page.locator('#velune74-devices .velune74-device__revoke').waitFor();
    const onA = await rows(a.page);
    assert.equal(onA.length, 2);
    assert.deepEqual(onA.find((r) => r.end === 'Actuel').line, 'Tavrin · cet appareil');
    const quenda = onA.find((r) => r.end === 'Révoquer');
    assert.match(quenda.line, /^Quenda · vu /);

    await b.page.getByRole('button', { name: 'Actualiser les appareils' }).click();
    await b.page.locator('#velune74-devices .velune74-device__tag', { hasText: 'Autorisé' }).waitFor();
    const onB = await rows(b.page);
    assert.deepEqual(onB.map((r) => r.end).sort(), ['Actuel', 'Autorisé']);
    assert.equal(await b.page.locator('#velune74-devices [data-velune74-revoke]').count(), 0);

    a.page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Révoquer cet appareil ? Il ne pourra plus synchroniser de nouvelles données.');
      dialog.accept();
    });
    await a.page.click('#velune74-devices .velune74-device__revoke');
    await a.page.locator('#content-toast', { hasText: 'Appareil révoqué.' }).waitFor();
    await a.page.locator('#velune74-devices .velune74-device__tag', { hasText: 'Révoqué' }).waitFor();

    await b.page.getByRole('button', { name: 'Synchroniser maintenant' }).click();
    await b.page.locator('#velune74-sync-badge', { hasText: 'ERREUR' }).waitFor();
    const message = await b.page.evaluate(() => window.VELUNE_SYNC.lastStatus().message);
    assert.match(message, /^Synchronisation impossible · ./);
    assert.equal(await text(b.page, '#velune74-sync-text'), message);
    assert.deepEqual([...a.page.errors, ...b.page.errors], []);
  });
});
