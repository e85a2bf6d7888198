// The sharing panel by clicks, with the real relay and three devices: Tavrin's first device (the
// host) waits for its store, asks before making the space and comes back through the gate; it
// connects the relay and invites Quenda, whose device (the plain site) refuses a relay reached in
// clear and joins with the pasted invitation; Quenda adds a device of her own; Tavrin revokes
// Quenda's first device with what it brought in, unticking one; the revoked device is told.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { tempDir } from '../support/host.mjs';
import { ACCESS_PASSWORD, openPage, passwordField, submitPassword, unlock, waitOpen } from '../support/browser.mjs';
import { RELAY, SITE_A } from '../support/couple.mjs';
import { openManage } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';

const GATE_NOTE = 'Velune est activé : entre le mot de passe pour ouvrir le coffre.';
const STORE_OPENING = "Ouverture du coffre de cet appareil… ton choix suivra dès qu'il est ouvert.";
const REVOKED = 'Cet appareil a été retiré du Velune. Tes changements restent sur cet appareil.';
const SHOTS = process.env.VELUNE_SHOTS || '';

const onboarding = (page) => page.locator('#velune74-onboarding');
const relayDialog = (page) => page.locator('#velune74-relay-dialog');
const text = (page, selector) => page.locator(selector).textContent();
const account = (page) => page.evaluate(() => window.VELUNE_CORE.account());

// Screenshots for a person to look at, at phone and desktop widths, when VELUNE_SHOTS names a folder.
async function shots(page, name, locator = null) {
  if (!SHOTS) return;
  const size = page.viewportSize();
  for (const width of [390, 1280]) {
    await page.setViewportSize({ width, height: 900 });
    const target = locator ? page.locator(locator) : page;
    await target.screenshot({ path: path.join(SHOTS, `${name}-${width}.png`) });
  }
  await page.setViewportSize(size);
}

// A fresh device at `url` whose password was submitted; `unlocked` waits for the open site.
async function newDevice(site, url, { unlocked = true } = {}) {
  const context = site.keep(await site.context({ freshDevice: true, reducedMotion: 'reduce', viewport: { width: 1280, height: 900 } }));
  const page = await openPage(context, { goto: false });
  page.relayCalls = [];
  page.on('request', (r) => r.url().startsWith(RELAY) && page.relayCalls.push(`${r.method()} ${new URL(r.url()).pathname}`));
  await page.goto(url);
  if (unlocked) await unlock(page);
  else await submitPassword(page, ACCESS_PASSWORD);
  return { context, page };
}

// After activating or joining, the page comes back to the gate, which says why.
async function throughTheGate(page) {
  await page.locator('#gate-error', { hasText: GATE_NOTE }).waitFor();
  assert.equal(await passwordField(page).inputValue(), '');
  await submitPassword(page, ACCESS_PASSWORD);
  await waitOpen(page);
}

const rows = (page) =>
  page.locator('#velune74-devices .velune74-device').evaluateAll((list) =>
    list.map((row) => ({
      id: row.dataset.deviceId,
      label: row.querySelector('strong').textContent,
      line: row.querySelector('small').textContent,
      inviter: row.querySelector('.velune74-device__inviter')?.textContent ?? '',
      end: row.lastElementChild.textContent,
    })),
  );

// The invitation's code and QR are both within the window, and the code has focus.
async function invitationInSight(page, want) {
  await page.waitForFunction((want) => {
    const code = document.activeElement;
    if (!code || !code.classList.contains('velune76-invite-code') || code.textContent !== want) return false;
    const inside = (node) => {
      const r = node.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;
    };
    return inside(code) && inside(document.getElementById('velune76-invite-qr'));
  }, want);
}

async function refreshList(page, until) {
  await page.getByRole('button', { name: 'Actualiser les appareils' }).click();
  await page.waitForFunction((want) => document.getElementById('velune74-devices').textContent.includes(want), until);
  return rows(page);
}

describe('sharing panel', () => {
  const site = useSite({ couple: true });
  let a, b, c, code, invitation;

  it('a choice made while the store still opens waits for it, asks once, then the gate says why', async () => {
    // The host's vault answers only when the test lets it: the store is still opening.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const context = site.keep(await site.context({ freshDevice: true, reducedMotion: 'reduce', viewport: { width: 1280, height: 900 } }));
    await context.route('**/__vl/v1/vault/open', async (route) => {
      await held;
      await route.continue();
    });
    const page = await openPage(context, { goto: false });
    await page.goto(SITE_A);
    await submitPassword(page, ACCESS_PASSWORD);
    await onboarding(page).waitFor({ state: 'visible' });
    assert.equal(await text(page, '#velune74-onboarding-status'), STORE_OPENING);

    await page.getByRole('button', { name: /Je suis Tavrin/ }).click();
    assert.equal(
      (await text(page, '.velune74-confirm__question')).replace(/\s/g, ' '),
      "C'est le tout premier appareil du Velune ? Si Tavrin a déjà commencé, rejoins-le avec son invitation.",
    );
    await shots(page, 'onboarding-confirm');
    assert.equal(await account(page), null, 'the first press makes nothing');
    await page.getByRole('button', { name: 'Oui, premier appareil' }).click();
    assert.equal(await text(page, '#velune74-onboarding-status'), STORE_OPENING, 'the choice waits, it is not refused');
    assert.equal(await page.getByRole('button', { name: 'Oui, premier appareil' }).isDisabled(), true);
    release();
    await throughTheGate(page);
    a = { context, page };
    await context.unroute('**/__vl/v1/vault/open');

    await openManage(page, 'velune');
    assert.equal(await onboarding(page).isVisible(), false, 'never shown once an identity exists');
    const identity = await text(page, '#velune74-identity');
    for (const part of ['IDENTITÉ DE CET APPAREIL', 'Tavrin', 'Propriétaire', "Coffre de l'application · ouvert", 'Chrome · Linux'])
      assert.ok(identity.includes(part), identity);
    assert.deepEqual(
      (await rows(page)).map((r) => [r.label, r.line, r.end]),
      [['Chrome · Linux', 'Tavrin · cet appareil', 'Local']],
    );
    assert.equal(await text(page, '#velune74-sync-badge'), 'NON CONFIGURÉ');
  });

  it('the relay dialog refuses bad input; a failed first sync shows as such; the invitation shows the relay beside the code', async () => {
    const page = a.page;
    await page.getByRole('button', { name: 'Inviter Quenda' }).click();
    await relayDialog(page).waitFor({ state: 'visible' });
    assert.equal(await text(page, '#velune78-relay-pending'), "Après cette étape, l'invitation de Quenda sera créée automatiquement.");
    const attempts = [
      ['http://192.168.1.20:8787', site.world.secret, 'Utilise HTTPS, ou localhost pour les essais.'],
      [RELAY, 'pas-le-bon-secret-mais-assez-long', null],
    ];
    for (const [url, secret, want] of attempts) {
      await page.getByLabel('Adresse du relais', { exact: true }).fill(url);
      await page.getByLabel("Secret d'activation").fill(secret);
      await page.getByRole('button', { name: 'Activer la synchronisation' }).click();
      await page.waitForFunction(() => !['', 'Connexion au relais…'].includes(document.getElementById('velune74-relay-status').textContent));
      const status = await text(page, '#velune74-relay-status');
      if (want) assert.equal(status, want);
      else assert.ok(status.length > 0 && status !== 'Synchronisation activée ✓', status);
    }

    // The relay takes the secret, but the first push does not get through.
    await a.context.route(`${RELAY}/v1/sync/push`, (route) => route.abort());
    await page.getByLabel('Adresse du relais', { exact: true }).fill(`${RELAY}/`);
    await page.getByLabel("Secret d'activation").fill(site.world.secret);
    await page.getByRole('button', { name: 'Activer la synchronisation' }).click();
    // The dialog closes itself half a second after its success line: a busy machine may look later.
    await page.locator('#velune74-relay-status', { hasText: 'Synchronisation activée ✓' }).waitFor({ state: 'attached' });
    assert.equal(await text(page, '#velune74-sync-badge'), 'ERREUR', 'a failed first run is not painted as up to date');
    await a.context.unroute(`${RELAY}/v1/sync/push`);

    const output = page.locator('#velune74-invite-output');
    await output.locator('.velune76-invite-code').waitFor();
    assert.match(await output.innerText(), /INVITER QUENDA/);
    assert.equal(await text(page, '.velune76-invite-relay'), RELAY);
    code = await text(page, '.velune76-invite-code');
    assert.match(code, /^([A-HJ-NP-Z2-9]{4}-){5}[A-HJ-NP-Z2-9]{4}$/);
    await invitationInSight(page, code);

    // While it waits, « Inviter Quenda » shows the same code again, at either width; « Nouveau code » replaces it.
    let creations = 0;
    page.on('request', (r) => r.url() === `${RELAY}/v1/pair/create` && (creations += 1));
    const made = () => creations;
    const madeBefore = made();
    for (const width of [390, 1280]) {
      await page.setViewportSize({ width, height: width === 390 ? 844 : 900 });
      await page.locator('#velune74-identity').scrollIntoViewIfNeeded();
      await page.getByRole('button', { name: 'Inviter Quenda' }).click();
      await invitationInSight(page, code);
    }
    assert.equal(made(), madeBefore, 'no second invitation while the first waits');
    await page.getByRole('button', { name: 'Nouveau code' }).click();
    await page.locator('.velune76-invite-code', { hasNotText: code }).waitFor();
    code = await text(page, '.velune76-invite-code');
    await invitationInSight(page, code);
    assert.equal(made(), madeBefore + 1);
    // Crisp: the bitmap maps one to one on device pixels, a whole number of them per module.
    const qr = await page.locator('#velune76-invite-qr').evaluate((canvas) => ({
      bitmap: canvas.width,
      shown: canvas.getBoundingClientRect().width - 16,
      ratio: window.devicePixelRatio,
      modules:
        window.VELUNE_QR.makeMatrix(
          window.VELUNE_QR.createPayload(window.VELUNE_CORE.account().relayUrl, document.querySelector('.velune76-invite-code').textContent),
        ).length + 8,
      outer: canvas.getBoundingClientRect().width,
    }));
    assert.equal(qr.bitmap % qr.modules, 0, JSON.stringify(qr));
    assert.equal(qr.bitmap, Math.round(qr.shown * qr.ratio), JSON.stringify(qr));
    assert.ok(qr.outer <= 238 && qr.outer > 200, JSON.stringify(qr));

    await shots(page, 'invitation', '.velune74-card--devices');

    // The pending invitation is listed as such, with its expiry and « Annuler ».
    const pending = (await refreshList(page, 'Invitation en attente')).find((r) => r.label === 'Invitation en attente');
    assert.match(pending.line, /^Quenda · expire à \d\d:\d\d$/);
    assert.equal(pending.end, 'Annuler');

    // A sync run does not ask for the list again. The shown invitation's watch asks for it every
    // 10 s on its own: the run starts right after one of its asks.
    await page.waitForRequest((r) => r.url().startsWith(`${RELAY}/v1/devices`), { timeout: 30_000 });
    const before = page.relayCalls?.length ?? 0;
    const calls = [];
    const watch = (r) => r.url().startsWith(`${RELAY}/v1/devices`) && calls.push(r.url());
    page.on('request', watch);
    await page.getByRole('button', { name: 'Synchroniser maintenant' }).click();
    await page.locator('#velune74-sync-badge', { hasText: 'À JOUR' }).waitFor();
    page.off('request', watch);
    assert.deepEqual(calls, [], `${before}`);
  });

  it('Quenda refuses a relay in clear before any request, then joins with the pasted invitation', async () => {
    const shot = path.join(tempDir('velune-qr-'), 'invitation.png');
    fs.writeFileSync(shot, await a.page.locator('#velune76-invite-qr').screenshot());
    b = await newDevice(site, site.world.site.url);
    await onboarding(b.page).waitFor({ state: 'visible' });
    await b.page.getByRole('button', { name: /Rejoindre Velune/ }).click();
    await b.page.setInputFiles('#velune76-qr-scan-file', shot);
    await b.page.locator('#velune76-qr-scan-status', { hasText: 'QR reconnu ✓' }).waitFor();
    assert.deepEqual([await b.page.inputValue('#velune74-join-relay'), await b.page.inputValue('#velune74-join-code')], [RELAY, code]);

    await b.page.getByLabel('Adresse du relais privé').fill('http://192.168.1.20:8787');
    await b.page.getByRole('button', { name: 'Associer cet appareil' }).click();
    await b.page.locator('#velune74-join-status', { hasText: 'Utilise HTTPS, ou localhost pour les essais.' }).waitFor();
    assert.deepEqual(b.page.relayCalls, [], 'nothing was sent');

    // « Copier l'invitation » on A, pasted whole into the code field on B.
    await b.page.getByLabel('Adresse du relais privé').fill('');
    await b.page.getByLabel("Code d'invitation").fill(`Velune\nRelais : ${RELAY}\nCode : ${code}`);
    assert.deepEqual([await b.page.inputValue('#velune74-join-relay'), await b.page.inputValue('#velune74-join-code')], [RELAY, code]);
    await b.page.getByRole('button', { name: 'Associer cet appareil' }).click();
    await throughTheGate(b.page);
    const joined = await account(b.page);
    assert.deepEqual([joined.memberId, joined.role, joined.deviceLabel], ['quenda', 'member', 'Chrome · Linux']);
    await b.page.waitForFunction(() => window.VELUNE_SYNC.lastStatus()?.state === 'ok');

    // On A: the invitation is used, and the new device has its own name and its inviter.
    // The pending invitation's row already names its inviter: wait for the refreshed list, where that
    // row has become the device.
    await a.page.getByRole('button', { name: 'Actualiser les appareils' }).click();
    await a.page.waitForFunction((id) => {
      const row = document.querySelector(`#velune74-devices .velune74-device[data-device-id="${id}"]`);
      return Boolean(row) && row.lastElementChild.textContent === 'Révoquer';
    }, joined.deviceId);
    const onA = await rows(a.page);
    const quenda = onA.find((r) => r.id === joined.deviceId);
    assert.deepEqual([quenda.label, quenda.inviter, quenda.end], ['Chrome · Linux', 'Invité par Chrome · Linux', 'Révoquer']);
    assert.match(quenda.line, /^Quenda · vu /);
    await a.page.locator('.velune74-invite-output__life', { hasText: "Code utilisé : l'appareil a rejoint le Velune." }).waitFor();
  });

  it('Quenda adds a device of her own; Tavrin renames his', async () => {
    await openManage(b.page, 'velune');
    assert.equal(await b.page.locator('#velune74-invite-quenda').isVisible(), false, 'a member cannot invite Quenda');
    await b.page.getByRole('button', { name: 'Ajouter un appareil Quenda' }).click();
    await b.page.locator('.velune76-invite-code').waitFor();
    assert.match(await b.page.locator('#velune74-invite-output').innerText(), /AJOUTER UN APPAREIL QUENDA/);
    invitation = await text(b.page, '.velune76-invite-code');

    c = await newDevice(site, site.world.site.url);
    await c.page.getByRole('button', { name: /Rejoindre Velune/ }).click();
    await c.page.getByLabel('Adresse du relais privé').fill(RELAY);
    await c.page.getByLabel("Code d'invitation").fill(invitation);
    // The new device names itself as it joins; the name its browser gives is proposed.
    assert.equal(await c.page.getByLabel('Nom de cet appareil').inputValue(), 'Chrome · Linux');
    await c.page.getByLabel('Nom de cet appareil').fill('Tablette de Quenda');
    await c.page.getByRole('button', { name: 'Associer cet appareil' }).click();
    await throughTheGate(c.page);
    await c.page.waitForFunction(() => window.VELUNE_SYNC.lastStatus()?.state === 'ok');
    // A second one, never used, once this device has seen the first one used.
    await b.page.locator('.velune74-invite-output__life', { hasText: 'Code utilisé' }).waitFor();
    await b.page.getByRole('button', { name: 'Ajouter un appareil Quenda' }).click();
    await b.page.locator('.velune76-invite-code', { hasNotText: invitation }).waitFor();

    await a.page.locator('[data-velune74-rename]').first().click();
    await a.page.getByLabel("Nom de l'appareil").fill('PC du salon');
    await a.page.getByRole('button', { name: 'Enregistrer' }).click();
    await a.page.locator('#velune74-devices strong', { hasText: 'PC du salon' }).waitFor();
    assert.equal((await account(a.page)).deviceLabel, 'PC du salon');
  });

  it('revoking Quenda’s first device lists what it brought in, ticked; what is left ticked goes with it', async () => {
    const bId = (await account(b.page)).deviceId;
    const cId = (await account(c.page)).deviceId;
    await refreshList(a.page, 'Invitation en attente');
    await a.page.click(`.velune74-device[data-device-id="${bId}"] [data-velune74-revoke]`);
    const box = a.page.locator('#velune74-revoke-box');
    await box.waitFor();
    const items = await box
      .locator('.velune74-revoke-box__item')
      .evaluateAll((list) =>
        list.map((l) => ({ id: l.querySelector('input').value, ticked: l.querySelector('input').checked, text: l.textContent })),
      );
    assert.equal(items.length, 2, JSON.stringify(items));
    // Both are proposed, each with its reason: one added today, one never used.
    assert.ok(items.every((i) => i.ticked));
    const cItem = items.find((i) => i.id === cId);
    assert.match(cItem.text, /^Tablette de QuendaQuenda · ajouté par Chrome · Linux le \d{1,2} \S+ \d{4}Coché : ajouté il y a moins de 14 jours\.$/);
    assert.match(items.find((i) => i.id !== cId).text, /^Invitation en attenteQuenda · ajouté par Chrome · Linux.*Coché : jamais synchronisé\.$/);
    assert.match(await box.textContent(), /ceux ajoutés ces 14 derniers jours ou jamais synchronisés sont proposés/);
    await shots(a.page, 'revoke-box', '.velune74-card--devices');

    // C is Tavrin's own, say: unticked, it stays.
    await box.locator(`input[value="${cId}"]`).uncheck();
    // A device that had joined takes the space key with it: the revocation goes with the next key.
    const sent = a.page.waitForRequest(`${RELAY}/v1/keys/rotate`);
    await box.getByRole('button', { name: 'Révoquer' }).click();
    const body = JSON.parse((await sent).postData());
    assert.equal(body.deviceId, bId);
    assert.deepEqual(
      body.alsoRevoke,
      items.filter((i) => i.id !== cId).map((i) => i.id),
    );
    await a.page.locator('#content-toast', { hasText: '2 appareils révoqués.' }).waitFor();
    const after = await refreshList(a.page, 'Révoqué');
    assert.equal(after.find((r) => r.id === bId).end, 'Révoqué');
    assert.equal(after.find((r) => r.id === cId).end, 'Révoquer', 'the unticked device stays');

    // Quenda's first device is told on every screen, and offered to join again.
    await b.page.getByRole('button', { name: 'Synchroniser maintenant' }).click();
    const notice = b.page.locator('#velune74-revoked-notice');
    await notice.waitFor();
    assert.equal(await notice.textContent(), `⌁${REVOKED}`);
    assert.equal(await text(b.page, '#velune74-sync-badge'), 'RETIRÉ');
    await b.page.getByRole('button', { name: 'Rejoindre avec une nouvelle invitation' }).waitFor();
    await shots(b.page, 'revoked-panel');
    await b.page.getByRole('button', { name: 'Retour au Velune' }).click();
    assert.equal(await notice.isVisible(), true, 'the notice stays outside the panel');
    await shots(b.page, 'revoked-home');
    const syncCalls = () => b.page.relayCalls.filter((call) => call.includes('/v1/sync/')).length;
    const calls = syncCalls();
    await b.page.evaluate(() => window.VELUNE_SYNC.syncNow({ forcePush: true }));
    assert.equal(syncCalls(), calls, 'a revoked device stops asking');

    assert.equal((await c.page.evaluate(() => window.VELUNE_SYNC.syncNow({ forcePush: true }))).state, 'ok', 'the kept device still syncs');
    assert.deepEqual([...a.page.errors, ...b.page.errors, ...c.page.errors], []);
  });
});
