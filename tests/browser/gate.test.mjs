// The gate against the real host: its three outcomes, the reveal and the hint.
import { before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN } from '../support/host.mjs';
import { ACCESS_PASSWORD, isLocked, openPage, passwordField, recordEvents, submitPassword, waitOpen } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

const gateText = (page) => page.textContent('#gate-error');
const revealButton = (page) => page.getByRole('button', { name: /^(Afficher|Masquer) le mot de passe$/ });
const hintButton = (page) => page.getByRole('button', { name: 'Un indice' });

describe('gate', () => {
  const site = useSite();
  let context;
  beforeEach(async () => {
    context = await site.context();
  });

  it('refuses a wrong password, keeping the typed text and the lock', async () => {
    const page = await openPage(context);
    const near = [ACCESS_PASSWORD.toUpperCase(), `${ACCESS_PASSWORD} `, ` ${ACCESS_PASSWORD}`, 'nimporte quoi'];
    for (const typed of near) {
      await submitPassword(page, typed);
      await page.waitForFunction(() => document.getElementById('gate-error').textContent !== '');
      assert.equal(await gateText(page), "Ce n'est pas le bon mot de passe.", JSON.stringify(typed));
      assert.equal(await passwordField(page).inputValue(), typed);
      assert.equal(await isLocked(page), true);
      await page.evaluate(() => (document.getElementById('gate-error').textContent = ''));
    }
    // An empty field never reaches the check: the field is required.
    await passwordField(page).fill('');
    await page.getByRole('button', { name: 'Entrer' }).click();
    assert.equal(await passwordField(page).evaluate((field) => field.validity.valueMissing), true, 'the browser stops the submission');
    assert.equal(await gateText(page), '');
    assert.deepEqual(page.errors, []);
  });

  it('opens the site once the host vault answers ready', async () => {
    await recordEvents(context, ['velune:unlocked', 'velune:vault-ready', 'velune:vault-error']);
    const page = await openPage(context);
    assert.equal(await page.getAttribute('#site', 'aria-hidden'), 'true');
    await submitPassword(page, ACCESS_PASSWORD);
    await waitOpen(page);
    const events = await page.evaluate(() => window.__events);
    assert.deepEqual(
      events.map((e) => e.name),
      ['velune:unlocked', 'velune:vault-ready'],
    );
    assert.equal(events[0].detail.password, ACCESS_PASSWORD);
    assert.equal(typeof events[0].detail.at, 'number');
    assert.deepEqual(events[1].detail, { secure: true, host: 'windows-dpapi' });
    assert.equal(await page.getAttribute('#site', 'aria-hidden'), 'false');
    assert.equal(await gateText(page), '');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('velune-v5-open')), '1');
    assert.equal(await page.evaluate(() => window.VELUNE_CORE.isSecure()), true);
    const html = await page.content();
    assert.equal(html.includes(ACCESS_PASSWORD), false, 'the access password never reaches the document');
    assert.deepEqual(page.errors, []);
  });

  it('shows the timeout message after 8 s without an answer', async () => {
    // The vault request hangs: no ready, no error.
    await context.route('**/__vl/v1/vault/open', () => {});
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(ORIGIN + '/');
    // Far enough ahead that a loaded machine has not run past it before the pause is asked for.
    const now = await page.evaluate(() => Date.now());
    await page.clock.pauseAt(now + 5000);
    await submitPassword(page, ACCESS_PASSWORD);
    await page.waitForFunction(() => document.getElementById('gate-error').textContent !== '');
    assert.equal(await gateText(page), 'Ouverture sécurisée du Velune…');
    await page.clock.runFor(7900);
    assert.equal(await gateText(page), 'Ouverture sécurisée du Velune…');
    await page.clock.runFor(200);
    await page.waitForFunction(() => document.getElementById('gate-error').textContent !== 'Ouverture sécurisée du Velune…');
    assert.equal(await gateText(page), "Le coffre Windows met trop de temps à s'ouvrir.");
    assert.equal(await isLocked(page), true);
    assert.deepEqual(page.errors, []);
  });

  it('tells a password it cannot check from a wrong one', async () => {
    // As over plain HTTP on a LAN address: no Web Crypto outside a secure context.
    await context.addInitScript(() => Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined }));
    const page = await openPage(context);
    // Nor can such a window check its host: it tells the host's end over the whole page, and the
    // password comes by the keyboard.
    await passwordField(page).fill(ACCESS_PASSWORD);
    await passwordField(page).press('Enter');
    await page.waitForFunction(() => document.getElementById('gate-error').textContent !== '');
    assert.equal(await gateText(page), 'Impossible de vérifier le mot de passe dans cette fenêtre. Ouvre le Velune depuis son application.');
    assert.equal(await isLocked(page), true);
  });

  it('lays out the gate alone, and the whole site before the unlock however soon the password comes', async () => {
    // The site's parts out of layout, at DOM ready and when the unlock is announced; some parts are
    // hidden by their own rules, so the open, settled page is the reference.
    await context.addInitScript(() => {
      window.__hiddenParts = () =>
        [...document.querySelectorAll('#site > *, #site > main > *')]
          .filter((el) => getComputedStyle(el).display === 'none')
          .map((el) => el.id || el.tagName.toLowerCase());
      window.__seen = {};
      document.addEventListener('DOMContentLoaded', () => (window.__seen.ready = window.__hiddenParts()));
      window.addEventListener('velune:unlocked', () => {
        window.__seen.unlocked = window.__hiddenParts();
        window.__seen.heroHeight = document.getElementById('velune').getBoundingClientRect().height;
      });
    });
    const page = await openPage(context);
    await submitPassword(page, ACCESS_PASSWORD);
    await waitOpen(page);
    await page.waitForFunction(() => document.documentElement.dataset.veluneBoot === 'ended');
    const { ready, unlocked, heroHeight } = await page.evaluate(() => window.__seen);
    const settled = await page.evaluate(() => window.__hiddenParts());
    assert.ok(ready.includes('velune') && ready.includes('calendrier') && ready.length > settled.length + 10, ready.join(' '));
    assert.deepEqual(unlocked, settled);
    assert.ok(heroHeight > 200, `hero height at the unlock: ${heroHeight}`);
    assert.deepEqual(page.errors, []);
  });

  it('keeps every key typed from its first paint while the site is still laid out behind it, and opens', async () => {
    const page = await openPage(context, { goto: false });
    // A slow machine: the boot's steps are still running when the typing starts.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(ORIGIN, { waitUntil: 'commit' });
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0 && document.getElementById('password'));
    await passwordField(page).focus();
    const bootEndedBeforeTyping = await page.evaluate(() => document.documentElement.dataset.veluneBoot === 'ended');
    await page.keyboard.type(ACCESS_PASSWORD);
    assert.equal(await passwordField(page).inputValue(), ACCESS_PASSWORD);
    // Enter once the page script holds the gate, as the native submission would leave the page.
    await page.waitForFunction(() => window.VELUNE_APP_SYNC);
    await page.keyboard.press('Enter');
    await waitOpen(page);
    assert.equal(bootEndedBeforeTyping, false, 'the typing began during the boot');
    assert.deepEqual(page.errors, []);
  });

  it('never sends the password anywhere when Enter comes before the page script holds the gate', async () => {
    const page = await openPage(context, { goto: false });
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/assets/js/app.js', async (route) => {
      await held;
      await route.continue();
    });
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(ORIGIN, { waitUntil: 'commit' });
    await passwordField(page).waitFor();
    await passwordField(page).fill(ACCESS_PASSWORD);
    await passwordField(page).press('Enter');
    // A native submission would have left for a URL carrying the password.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(page.url(), `${ORIGIN}/`);
    assert.ok(!requests.some((url) => url.includes('password=')), requests.join('\n'));
    assert.equal(await passwordField(page).inputValue(), ACCESS_PASSWORD);
    release();
    await page.waitForFunction(() => window.VELUNE_APP_SYNC);
    await passwordField(page).press('Enter');
    await waitOpen(page);
    assert.equal(page.url(), `${ORIGIN}/`);
    assert.deepEqual(page.errors, []);
  });

  it('reveals the password and shows the hint on demand', async () => {
    const page = await openPage(context);
    await passwordField(page).fill('secret');
    await revealButton(page).click();
    assert.equal(await passwordField(page).getAttribute('type'), 'text');
    assert.equal(await revealButton(page).getAttribute('aria-pressed'), 'true');
    assert.equal(await revealButton(page).getAttribute('aria-label'), 'Masquer le mot de passe');
    assert.equal((await revealButton(page).textContent()).trim(), '●');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'password');
    await revealButton(page).click();
    assert.equal(await passwordField(page).getAttribute('type'), 'password');
    assert.equal(await revealButton(page).getAttribute('aria-label'), 'Afficher le mot de passe');
    assert.equal((await revealButton(page).textContent()).trim(), '◌');

    assert.equal(await page.isHidden('#hint'), true);
    await hintButton(page).click();
    const hint = await page.evaluate(() => window.VELUNE_DATA.access.hint);
    assert.equal(await page.textContent('#hint'), hint);
    assert.equal(await page.isVisible('#hint'), true);
    await hintButton(page).click();
    assert.equal(await page.isHidden('#hint'), true);
  });
});

describe('gate with a vault bound to another password', () => {
  const site = useSite();
  before(async () => {
    // Another password opened the empty vault first and stored a secret: it is bound to it now.
    const headers = { 'X-Velune-Session': site.host.session, 'Content-Type': 'application/json' };
    const open = await fetch(`${ORIGIN}/__vl/v1/vault/open`, { method: 'POST', headers, body: JSON.stringify({ password: 'un autre mot' }) });
    assert.equal(open.status, 200);
    const put = await fetch(`${ORIGIN}/__vl/v1/secret/masterKey`, { method: 'PUT', headers, body: JSON.stringify({ value: 'x' }) });
    assert.equal(put.status, 200);
  });

  it('shows the host message on the gate and stays locked', async () => {
    const context = await site.context();
    await recordEvents(context, ['velune:vault-error']);
    const page = await openPage(context);
    await submitPassword(page, ACCESS_PASSWORD);
    await page.waitForFunction(() => !/^$|Ouverture/.test(document.getElementById('gate-error').textContent));
    assert.equal(await gateText(page), 'Mot de passe du coffre incorrect.');
    assert.equal(await isLocked(page), true);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('velune-v5-open')), null);
    assert.deepEqual(await page.evaluate(() => window.__events.map((e) => e.detail)), [{ message: 'Mot de passe du coffre incorrect.' }]);
  });
});
