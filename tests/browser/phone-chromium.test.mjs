// Velune on the couple's phones, in Chromium with phone emulation (touch, 390 × 844, device scale 3):
// the page as the couple's relay serves it (--serve-page), installable, kept offline by its service
// worker, and the main flows from the gate to the lock; then a new tree reaching an open page whole,
// and a broken one never half-applied. Two phones share one real relay on 127.0.0.1:8787.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { describeTree, treeDigest } from '../../tools/app-shell.mjs';
import { fingerprintOf } from '../../web/js/lib/offline/precache.js';
import { UPDATE_READY } from '../../web/js/lib/offline/updates.js';
import { readInfo, startRelay, suiteScope } from '../relay/relay-fixture.mjs';
import { isLocked, launchChromium, launchChromiumProfile, openPage, unlock } from '../support/browser.mjs';
import { addIdea } from '../support/couple.mjs';
import { ROOT, startHost, tempDir } from '../support/host.mjs';
import { openManage } from '../support/manage-page.mjs';
import { lookOnline } from '../support/network.mjs';
import { flatPng, writeFiles } from '../support/photo-files.mjs';
import { importFiles } from '../support/photo-page.mjs';
import { WEB_ROOT } from '../support/static-site.mjs';

const RELAY = 'http://127.0.0.1:8787';
const PHONE = {
  serviceWorkers: 'allow',
  reducedMotion: 'reduce',
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Mobile Safari/537.36',
};
const ideas = (page) => page.evaluate(() => (JSON.parse(localStorage.getItem('velune-user-content-v1'))?.ideas || []).map((i) => i.title));
const fingerprintShown = async (page) => {
  await openManage(page, 'velune');
  const out = page.locator('#velune81-fingerprint');
  await page.waitForFunction(() => /^[0-9a-f]{4} /.test(document.getElementById('velune81-fingerprint').textContent));
  return out.textContent();
};
const notice = (page) => page.locator('#velune81-update');

// A copy of the built tree with one visible change, described again (digest and worker).
function changedTree(dir, note) {
  fs.cpSync(WEB_ROOT, dir, { recursive: true });
  fs.appendFileSync(path.join(dir, 'release-notes.txt'), `\n${note}\n`);
  return describeTree(dir, path.join(ROOT, 'web'));
}

// Asks the page's registration for a new worker and follows it to its end: "installed" or "redundant".
const updateOutcome = (page) =>
  page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    const found = new Promise((resolve) => registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true }));
    await registration.update();
    const worker = await found;
    if (worker.state !== 'installed' && worker.state !== 'redundant') {
      await new Promise((resolve) => worker.addEventListener('statechange', () => ['installed', 'redundant'].includes(worker.state) && resolve()));
    }
    return worker.state;
  });

// A page locked before it reloads opens again at the gate (an open one would reopen its site).
async function lockPage(page) {
  await page.evaluate(() => document.getElementById('footer-lock').click());
  assert.equal(await isLocked(page), true);
}
async function openAgain(page) {
  await page.waitForFunction(() => document.readyState === 'complete');
  assert.equal(await isLocked(page), true);
  await unlock(page);
}

async function onboardOwner(page) {
  await unlock(page);
  await page.getByRole('button', { name: /Je suis Tavrin/ }).click();
  await page.getByRole('button', { name: 'Oui, premier appareil' }).click();
  await page.locator('#gate-error', { hasText: 'Velune est activé' }).waitFor();
  await unlock(page);
}

describe('Velune on a phone, in Chromium, from the couple relay', () => {
  const scope = suiteScope();
  let relay, browser, secret, a, b, work;
  const v1 = JSON.parse(fs.readFileSync(path.join(WEB_ROOT, 'velune-tree.json'), 'utf8'));

  const serve = async (dir) => {
    const dataDir = relay?.dataDir;
    if (relay) await relay.stop();
    // A phone's open requests need not be waited for when the tree changes under it.
    relay = await startRelay(scope, { dataDir, listen: '127.0.0.1:8787', args: ['--serve-page', dir, '--drain-seconds', '1'] });
  };

  before(async () => {
    lookOnline();
    work = tempDir('velune-phone-');
    await serve(WEB_ROOT);
    secret = (await readInfo(relay)).bootstrapSecret;
    browser = await launchChromium();
  });
  after(async () => {
    await a?.context.close();
    await browser?.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  // `kept`: a phone whose browser keeps its profile on disk, as a real one does.
  const phone = async (kept = false) => {
    const context = kept ? await launchChromiumProfile(path.join(work, 'profile'), PHONE) : await browser.newContext({ freshDevice: true, ...PHONE });
    const page = await openPage(context, { goto: false, width: 390, height: 844 });
    await page.goto(`${RELAY}/`);
    return { context, page };
  };

  it('the served page describes its tree truly, the host embeds the same tree, and Chromium finds it installable', async () => {
    assert.equal(treeDigest(WEB_ROOT).digest, v1.digest);
    const host = await startHost();
    try {
      const embedded = await (await fetch('http://127.0.0.1:37654/velune-tree.json')).json();
      assert.equal(embedded.digest, v1.digest);
    } finally {
      await host.stop();
    }
    a = await phone(true);
    await a.page.evaluate(() => navigator.serviceWorker.ready);
    await a.page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const cdp = await a.context.newCDPSession(a.page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.display, 'standalone');
    assert.equal(parsed.short_name, 'Velune');
    assert.deepEqual(parsed.icons.map((i) => `${i.sizes} ${i.purpose}`).sort(), [
      '192x192 any',
      '192x192 maskable',
      '512x512 any',
      '512x512 maskable',
    ]);
  });

  // Each flow runs on the two phones as the previous one left them.
  const FLOWS = [
    {
      name: 'gate and onboarding: Tavrin makes the space on the first phone and activates the relay',
      run: async () => {
        await onboardOwner(a.page);
        const answer = await a.page.evaluate(([url, s]) => window.VELUNE_SYNC.bootstrapRelay(url, s), [RELAY, secret]);
        assert.equal(answer.ok, true);
      },
    },
    {
      name: 'join by code: the second phone finds its relay filled in and joins with the code alone',
      run: async () => {
        const { code } = await a.page.evaluate(() => window.VELUNE_SYNC.createInvitation('quenda'));
        b = await phone();
        await unlock(b.page);
        await b.page.getByRole('button', { name: /Rejoindre Velune/ }).click();
        assert.equal(await b.page.locator('#velune74-join-relay').inputValue(), RELAY);
        await b.page.locator('#velune74-join-code').fill(code);
        await b.page.getByRole('button', { name: 'Associer cet appareil' }).click();
        await b.page.locator('#gate-error', { hasText: 'Velune est activé' }).waitFor();
        await unlock(b.page);
        assert.equal(await b.page.evaluate(() => window.VELUNE_CORE.account().memberId), 'quenda');
      },
    },
    {
      name: 'an idea written on one phone reaches the other through the relay',
      run: async () => {
        await addIdea(a.page, 'Pique-nique au bord du lac');
        await b.page.waitForFunction(
          () => (JSON.parse(localStorage.getItem('velune-user-content-v1'))?.ideas || []).some((i) => i.title === 'Pique-nique au bord du lac'),
          null,
          { timeout: 45_000 },
        );
      },
    },
    {
      name: 'the calendar shows its period within the phone width',
      run: async () => {
        await b.page.locator('#calendrier').scrollIntoViewIfNeeded();
        await b.page.waitForFunction(() => document.getElementById('cal28-period-label').textContent.trim() !== '');
        assert.ok(await b.page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
      },
    },
    {
      name: 'a photo is imported',
      run: async () => {
        const [file] = writeFiles(work, [['lac.png', flatPng(64, 48)]]);
        assert.equal(await importFiles(b.page, [file]), '1 photo ajoutée.');
      },
    },
    {
      name: 'the lock closes the site behind the gate',
      run: async () => {
        const opened = await b.page.evaluate(() => performance.now());
        await b.page.waitForFunction((t) => performance.now() - t > 950, opened);
        await b.page.getByRole('button', { name: 'Verrouiller le Velune' }).click();
        assert.equal(await isLocked(b.page), true);
      },
    },
    {
      name: 'offline, the page opens from its copy with the partner idea',
      run: async () => {
        await b.context.setOffline(true);
        try {
          await b.page.reload();
          await openAgain(b.page);
          assert.ok((await ideas(b.page)).includes('Pique-nique au bord du lac'));
          assert.equal(await b.page.locator('.idea-panel h3', { hasText: 'Pique-nique au bord du lac' }).count(), 1);
        } finally {
          await b.context.setOffline(false);
        }
      },
    },
  ];
  for (const flow of FLOWS) it(flow.name, flow.run);

  it('a new tree is taken whole, offered with a notice, and the reload runs it', async () => {
    assert.equal(await fingerprintShown(b.page), fingerprintOf(v1.digest));
    await lockPage(b.page);
    const v2 = await changedTree(path.join(work, 'v2'), 'Version de test.');
    await serve(path.join(work, 'v2'));
    assert.equal(await updateOutcome(b.page), 'installed');
    await notice(b.page).waitFor();
    assert.equal(await notice(b.page).locator('p').textContent(), UPDATE_READY);
    const reloaded = b.page.waitForEvent('load');
    await notice(b.page).getByRole('button', { name: 'Recharger' }).click();
    await reloaded;
    await openAgain(b.page);
    assert.equal(await fingerprintShown(b.page), fingerprintOf(v2.digest));
    assert.equal(await notice(b.page).isHidden(), true);
    assert.deepEqual(await b.page.evaluate(() => caches.keys()), [`velune-page-${v2.digest.slice(0, 16)}`]);
    b.v2 = v2;
  });

  const BROKEN = [
    { name: 'a file missing', spoil: (dir) => fs.rmSync(path.join(dir, 'assets', 'js', 'polish.js')) },
    { name: 'a file changed after the tree was described', spoil: (dir) => fs.appendFileSync(path.join(dir, 'assets', 'css', 'style.css'), '\n') },
  ];
  for (const c of BROKEN) {
    it(`a tree with ${c.name} is never taken: no notice, the page keeps its whole copy`, async () => {
      const dir = path.join(work, `broken-${BROKEN.indexOf(c)}`);
      await changedTree(dir, `Version cassée : ${c.name}.`);
      c.spoil(dir);
      await serve(dir);
      assert.equal(await updateOutcome(b.page), 'redundant');
      assert.equal(await notice(b.page).isHidden(), true);
      assert.deepEqual(await b.page.evaluate(() => caches.keys()), [`velune-page-${b.v2.digest.slice(0, 16)}`]);
      await lockPage(b.page);
      await b.context.setOffline(true);
      try {
        await b.page.reload();
        await openAgain(b.page);
        assert.equal(await fingerprintShown(b.page), fingerprintOf(b.v2.digest));
      } finally {
        await b.context.setOffline(false);
      }
      assert.deepEqual(b.page.errors, []);
    });
  }
});
