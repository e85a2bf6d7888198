// Lock and unlock, the header lock guard, the restore of an open window and the forced profile
// chooser, against the real host.
import { beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  ACCESS_PASSWORD,
  isLocked,
  openPage,
  passwordField,
  profileChip,
  profileChoice,
  profileChooser,
  submitPassword,
  unlock,
} from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

const chooserState = (page) =>
  page.evaluate(() => {
    const c = document.getElementById('profile-chooser');
    return {
      open: !c.hidden && c.getAttribute('aria-hidden') === 'false',
      forced: c.getAttribute('data-force-choice'),
      closeHidden: document.getElementById('profile-chooser-close').hidden,
      bodyClass: document.body.classList.contains('profile-chooser-open'),
    };
  });

async function chooseProfileBeforehand(context, id) {
  await context.addInitScript((profile) => {
    if (!localStorage.getItem('velune-profile-chosen-v1')) localStorage.setItem('velune-profile-chosen-v1', profile);
  }, id);
}

describe('lock', () => {
  const site = useSite();
  let context;
  beforeEach(async () => {
    context = await site.context();
  });

  it('locks from the header and the footer, and unlocks again at once', async () => {
    await chooseProfileBeforehand(context, 'tavrin');
    const page = await openPage(context, { width: 390, height: 844 });
    const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
    assert.equal(await focused(), 'password', 'the gate is ready to type into');
    await unlock(page);
    // The header lock ignores presses for a moment after an unlock (the next test shows it).
    const opened = await page.evaluate(() => performance.now());
    await page.waitForFunction((t) => performance.now() - t > 950, opened);
    await page.evaluate(() => window.scrollTo({ top: 1400, behavior: 'instant' }));
    await page.getByRole('button', { name: 'Verrouiller le Velune' }).click();
    assert.equal(await isLocked(page), true);
    assert.equal(await page.isVisible('#gate'), true);
    assert.equal(await page.getAttribute('#site', 'aria-hidden'), 'true');
    assert.equal(await passwordField(page).inputValue(), '');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    assert.equal(await focused(), 'password');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('velune-v5-open')), null);
    assert.equal(await page.evaluate(() => window.VELUNE_CORE.isUnlocked()), true, 'locking leaves the vault open');

    await unlock(page);
    assert.equal(await page.textContent('#gate-error'), '');
    assert.equal(await page.evaluate(() => Math.round(window.scrollY)), 1400, 'back where the couple was');
    await page.evaluate(() => document.getElementById('footer-lock').click());
    assert.equal(await isLocked(page), true);
    // The footer lock does nothing more while locked.
    await page.evaluate(() => document.getElementById('footer-lock').click());
    assert.equal(await isLocked(page), true);
    assert.deepEqual(page.errors, []);
  });

  it('ignores the header lock within 900 ms of an unlock', async () => {
    await chooseProfileBeforehand(context, 'tavrin');
    const page = await openPage(context);
    // Press as soon as the site opens (a busy machine cannot stretch that past 900 ms), then
    // again 1 000 ms later.
    await page.evaluate(() => {
      window.__lockResults = [];
      const press = () => {
        const wasOpen = !document.body.classList.contains('locked');
        document.getElementById('lock-site').click();
        window.__lockResults.push({ wasOpen, locked: document.body.classList.contains('locked') });
      };
      const observer = new MutationObserver(() => {
        if (document.body.classList.contains('locked')) return;
        observer.disconnect();
        press();
        setTimeout(press, 1000);
      });
      observer.observe(document.body, { attributes: true, attributeFilter: ['class'] });
    });
    await submitPassword(page, ACCESS_PASSWORD);
    await page.waitForFunction(() => window.__lockResults.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__lockResults), [
      { wasOpen: true, locked: false },
      { wasOpen: true, locked: true },
    ]);
  });

  it('restores an open window on reload without the gate, the vault still closed', async () => {
    await chooseProfileBeforehand(context, 'quenda');
    const page = await openPage(context);
    await unlock(page);
    await page.reload();
    assert.equal(await isLocked(page), false);
    assert.equal(await page.evaluate(() => document.getElementById('gate').hidden), true);
    assert.equal(await page.getAttribute('#site', 'aria-hidden'), 'false');
    assert.equal(await page.evaluate(() => window.VELUNE_CORE.isUnlocked()), false);
    assert.equal(await page.textContent('#header-profile-name'), 'Quenda');
    assert.equal(await page.textContent('#header-profile-initial'), 'Q');

    // A new window of the same profile starts at the gate.
    const other = await openPage(context);
    assert.equal(await isLocked(other), true);
    assert.equal(await other.isVisible('#gate'), true);
  });

  it('forces the profile chooser after the first unlock and after a restored load', async () => {
    const page = await openPage(context);
    await unlock(page);
    await page.waitForFunction(() => document.body.classList.contains('profile-chooser-open'));
    assert.deepEqual(await chooserState(page), { open: true, forced: '1', closeHidden: true, bodyClass: true });
    // A forced choice is not dismissed by the backdrop.
    await page.evaluate(() => document.getElementById('profile-chooser-backdrop').click());
    assert.equal((await chooserState(page)).open, true);
    await profileChoice(page, 'Quenda').click();
    assert.deepEqual(await chooserState(page), { open: false, forced: '0', closeHidden: false, bodyClass: false });
    assert.equal(await page.evaluate(() => localStorage.getItem('velune-profile-chosen-v1')), 'quenda');
    assert.equal(await page.textContent('#header-profile-name'), 'Quenda');
    assert.equal(await page.getByRole('button', { name: /^Q PROFIL ?Quenda · Changer de profil$/ }).count(), 1);
    assert.match(await page.textContent('#content-toast'), /^Profil actif : Quenda\.$/);

    // The chip opens it unforced; the close button dismisses it, and so does Escape, giving the
    // focus back to the chip.
    await profileChip(page).click();
    assert.deepEqual(await chooserState(page), { open: true, forced: '0', closeHidden: false, bodyClass: true });
    await profileChooser(page).getByRole('button', { name: 'Fermer' }).click();
    assert.equal((await chooserState(page)).open, false);
    await profileChip(page).click();
    await page.waitForFunction(() => document.activeElement && document.activeElement.hasAttribute('data-start-profile'));
    await page.keyboard.press('Escape');
    assert.equal((await chooserState(page)).open, false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'header-profile-chip');

    // Forget the choice: the restored load forces it again.
    await page.evaluate(() => localStorage.removeItem('velune-profile-chosen-v1'));
    await page.reload();
    assert.equal(await isLocked(page), false);
    await page.waitForFunction(() => document.body.classList.contains('profile-chooser-open'));
    assert.equal((await chooserState(page)).forced, '1');
    await page.keyboard.press('Escape');
    assert.equal((await chooserState(page)).open, true, 'a forced choice waits for a profile');
    assert.deepEqual(page.errors, []);
  });

  it('never opens the chooser while locked', async () => {
    const page = await openPage(context);
    await page.evaluate(() => document.getElementById('header-profile-chip').click());
    assert.equal((await chooserState(page)).open, false);
  });
});
