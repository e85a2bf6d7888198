// Sharing with the keyboard alone, through the real relay: Tavrin's first device connects the
// relay and invites Quenda, whose device joins by code; the states only two devices reach (the
// invitation with its QR, the pending row, the join form, the revocation box) pass the axe audit
// at a phone's and a desktop's width; the header says a change of the sync state once.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ACCESS_PASSWORD, openPage, passwordField, submitPassword, waitOpen } from '../support/browser.mjs';
import { audit, describeViolations } from '../support/axe.mjs';
import { RELAY, SITE_A, addIdea, settled } from '../support/couple.mjs';
import { liveWrites, recordLiveWrites, repeatedWrites } from '../support/live-writes.mjs';
import { useSite } from '../support/site-fixture.mjs';

const focusIs = (page, selector) => page.evaluate((s) => Boolean(document.activeElement?.matches(s)), selector);
const focusInside = (page, selector) => page.evaluate((s) => Boolean(document.querySelector(s)?.contains(document.activeElement)), selector);
const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent.trim() ?? '');

async function tabUntil(page, test, limit = 60, key = 'Tab') {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press(key);
    if (await test()) return;
  }
  throw new Error('never reached by Tab');
}
const tabToText = (page, pattern, limit) => tabUntil(page, async () => pattern.test(await focusedText(page)), limit);
const tabTo = (page, selector, limit) => tabUntil(page, () => focusIs(page, selector), limit);

// Every violation found in `state` at both widths, the page put back to its width after.
async function auditBothWidths(page, state) {
  const size = page.viewportSize();
  const lines = [];
  for (const width of [390, 1280]) {
    await page.setViewportSize({ width, height: width < 600 ? 844 : 900 });
    lines.push(...describeViolations(await audit(page)).map((line) => `${state} ${width}: ${line}`));
  }
  await page.setViewportSize(size);
  return lines;
}

// After activating or joining the page comes back to the gate; the password is typed there.
async function throughTheGate(page) {
  await page.waitForFunction(() => !document.getElementById('gate').hidden && document.getElementById('gate-error').textContent !== '');
  await passwordField(page).focus();
  await page.keyboard.type(ACCESS_PASSWORD);
  await page.keyboard.press('Enter');
  await waitOpen(page);
}

async function newDevice(site, url) {
  const context = site.keep(await site.context({ freshDevice: true, reducedMotion: 'reduce', viewport: { width: 1280, height: 900 } }));
  await recordLiveWrites(context);
  const page = await openPage(context, { goto: false });
  await page.goto(url);
  await submitPassword(page, ACCESS_PASSWORD);
  await waitOpen(page);
  await page.waitForFunction(() => document.getElementById('velune74-onboarding').contains(document.activeElement));
  return { context, page };
}

describe('sharing by keyboard', () => {
  const site = useSite({ couple: true });
  const found = [];
  let a, b, code;

  it('Tavrin starts the Velune, connects the relay and invites Quenda', async () => {
    a = await newDevice(site, SITE_A);
    const page = a.page;
    await tabToText(page, /Je suis Tavrin/, 12);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'velune74-owner-yes');
    await page.keyboard.press('Enter');
    await throughTheGate(page);

    // « Gérer », End to the « Velune » tab, then « Inviter Quenda ».
    await page.locator('.site-footer [data-manage-open]').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('gerer').contains(document.activeElement));
    await tabUntil(page, () => page.evaluate(() => document.activeElement?.getAttribute('role') === 'tab'), 20, 'Shift+Tab');
    await page.keyboard.press('End');
    await tabTo(page, '#velune74-invite-quenda');
    await page.keyboard.press('Enter');

    // The relay dialog takes focus, keeps Tab inside, and Escape closes it alone.
    await page.waitForFunction(() => document.activeElement?.id === 'velune74-relay-url');
    for (let i = 0; i < 10; i += 1) {
      await page.keyboard.press('Tab');
      assert.equal(await focusInside(page, '#velune74-relay-dialog'), true, `press ${i + 1}`);
    }
    await page.keyboard.press('Escape');
    await page.locator('#velune74-relay-dialog').waitFor({ state: 'hidden' });
    assert.equal(await focusIs(page, '#velune74-invite-quenda'), true, 'focus is back on « Inviter Quenda »');
    assert.equal(await page.evaluate(() => document.getElementById('gerer').classList.contains('is-open')), true, 'the panel stays');

    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.id === 'velune74-relay-url');
    await page.keyboard.type(RELAY);
    await page.keyboard.press('Tab');
    await page.keyboard.type(site.world.secret);
    await page.keyboard.press('Enter');

    // The invitation is made at once, and focus is put on it.
    await page.locator('.velune76-invite-code').waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('velune76-invite-code'));
    code = await page.textContent('.velune76-invite-code');
    found.push(...(await auditBothWidths(page, 'invitation')));

    await page.locator('#velune74-refresh-devices').focus();
    await page.keyboard.press('Enter');
    await page.locator('#velune74-devices', { hasText: 'Invitation en attente' }).waitFor();
    found.push(...(await auditBothWidths(page, 'pending invitation')));
    assert.deepEqual(found.splice(0), []);
  });

  it('Quenda joins by code; Tavrin opens the revocation box and leaves it with Escape', async () => {
    b = await newDevice(site, site.world.site.url);
    const page = b.page;
    await tabToText(page, /Rejoindre Velune/, 12);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-velune74-view="join"]').contains(document.activeElement));
    found.push(...(await auditBothWidths(page, 'join by code')));
    await tabTo(page, '#velune74-join-relay', 6);
    await page.keyboard.type(RELAY);
    await page.keyboard.press('Tab');
    assert.equal(await focusIs(page, '#velune74-join-code'), true);
    await page.keyboard.type(code);
    await tabTo(page, '#velune74-join-form [type="submit"]', 4);
    await page.keyboard.press('Enter');
    await throughTheGate(page);
    const joined = await page.evaluate(() => window.VELUNE_CORE.account());
    assert.equal(joined.memberId, 'quenda');

    const onA = a.page;
    await onA.locator('#velune74-refresh-devices').focus();
    await onA.keyboard.press('Enter');
    const revoke = `[data-velune74-revoke="${joined.deviceId}"]`;
    await onA.locator(revoke).waitFor();
    await onA.locator('#velune74-refresh-devices').focus();
    await tabTo(onA, revoke);
    await onA.keyboard.press('Enter');
    await onA.locator('#velune74-revoke-box').waitFor();
    assert.equal(await focusInside(onA, '#velune74-revoke-box'), true);
    found.push(...(await auditBothWidths(onA, 'revocation box')));
    await onA.locator('#velune74-revoke-box [data-velune74-revoke-yes]').focus();
    await onA.keyboard.press('Escape');
    await onA.locator('#velune74-revoke-box').waitFor({ state: 'detached' });
    assert.equal(await focusIs(onA, revoke), true, 'focus is back on « Révoquer »');
    assert.equal(await onA.evaluate(() => document.getElementById('gerer').classList.contains('is-open')), true, 'the panel stays');
    assert.deepEqual(found.splice(0), []);
  });

  it('the header says once that the device is offline, and once that it syncs again', async () => {
    const { context, page } = b;
    await page.waitForFunction(() => window.VELUNE_SYNC.lastStatus()?.state === 'ok');
    const from = (await liveWrites(page)).length;
    await context.setOffline(true);
    await page.waitForFunction(() => document.getElementById('sync-mark-live').textContent === 'Hors ligne');
    await context.setOffline(false);
    await page.evaluate(() => window.VELUNE_SYNC.syncNow({ forcePush: true }));
    await page.waitForFunction(() => document.getElementById('sync-mark-live').textContent === 'Synchronisé');
    // An edit is sent without a word.
    const since = new Date().toISOString();
    await addIdea(page, 'Un thé au jardin');
    await settled(page, since);
    const said = (await liveWrites(page)).slice(from).filter((w) => w.region === 'sync-mark-live');
    assert.deepEqual(
      said.map((w) => w.text),
      ['Hors ligne', 'Synchronisé'],
    );
    assert.deepEqual(repeatedWrites(await liveWrites(page)), []);
    assert.deepEqual([...a.page.errors, ...page.errors], []);
  });
});
