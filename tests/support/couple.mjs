// The world of the couple's two devices in one network namespace: the real relay on
// 127.0.0.1:8787 with a fresh data folder (its one-time secret read from there, as an operator
// would), the real host for device A, the built page as a plain site for device B, one Chromium.
import { readInfo, startRelay } from '../relay/relay-fixture.mjs';
import { launchChromium, openPage, profileChoice, unlock } from './browser.mjs';
import { startHost } from './host.mjs';
import { lookOnline } from './network.mjs';
import { serveStatic } from './static-site.mjs';

export const RELAY = 'http://127.0.0.1:8787';
export const SITE_A = 'http://127.0.0.1:37654/';
export const SITE_B_PORT = 37700;

// `scope` is a suiteScope(): the relay ends with the suite.
export async function startCouple(scope) {
  lookOnline();
  const relay = await startRelay(scope, { listen: '127.0.0.1:8787' });
  const secret = (await readInfo(relay)).bootstrapSecret;
  const host = await startHost();
  const site = await serveStatic(SITE_B_PORT);
  const browser = await launchChromium();
  return {
    relay,
    secret,
    host,
    site,
    browser,
    close: async () => {
      await browser.close();
      await site.close();
      await host.stop();
    },
  };
}

// One device of the couple: a fresh browser profile at `url`, past the gate, its profile chosen.
// `page.pushes` counts its snapshot pushes; `page.consoleTexts` holds its console lines.
export async function openDevice(browser, url, profile) {
  const context = await browser.newContext({ freshDevice: true, reducedMotion: 'reduce', viewport: { width: 1280, height: 900 } });
  const page = await openPage(context, { goto: false });
  page.pushes = 0;
  page.on('request', (r) => {
    if (r.url() === `${RELAY}/v1/sync/push` && r.method() === 'POST') page.pushes += 1;
  });
  await page.goto(url);
  await unlock(page);
  // A new device asks who uses it; the onboarding covers the chooser until the identity exists.
  await profileChoice(page, profile).dispatchEvent('click');
  return { context, page };
}

export const lastStatus = (page) => page.evaluate(() => window.VELUNE_SYNC.lastStatus());
// A run of this device's own: one already under way (the open wait at the relay starts some) is
// followed to its end first, since asking during it only returns its "Synchronisation…".
export const syncNow = (page) =>
  page.evaluate(async () => {
    for (;;) {
      await window.VELUNE_SYNC.whenIdle();
      const status = await window.VELUNE_SYNC.syncNow({ forcePush: false });
      if (status.state !== 'syncing') return window.VELUNE_SYNC.lastStatus();
    }
  });

// Waits until this device's last run ended well after `since` (ISO time).
export async function settled(page, since) {
  await page.waitForFunction((t) => {
    const s = window.VELUNE_SYNC.lastStatus();
    return s && s.at > t && s.state !== 'syncing' && localStorage.getItem('velune-sync-dirty-v74') === null;
  }, since);
  return lastStatus(page);
}

// Device A becomes the owner and activates the relay; device B claims Quenda's invitation.
export async function pairCouple(world, a, b) {
  await a.page.evaluate(
    async ([url, s]) => {
      await window.VELUNE_CORE.createOwner();
      return window.VELUNE_SYNC.bootstrapRelay(url, s);
    },
    [RELAY, world.secret],
  );
  const { code } = await a.page.evaluate(() => window.VELUNE_SYNC.createInvitation('quenda'));
  await b.page.evaluate(([url, c]) => window.VELUNE_SYNC.claimInvitation(url, c), [RELAY, code]);
  await syncNow(b.page);
}

// Adds an idea the way the couple does: the "Ajouter une idée" card, the editor, "Ajouter".
export async function addIdea(page, title) {
  await page.locator('article.idea-panel--add').click();
  const field = page.locator('#studio-fields [name="title"]');
  await field.waitFor();
  await page.waitForFunction(() => document.getElementById('studio-form').contains(document.activeElement));
  await field.fill(title);
  await page.locator('#studio-save').click();
  await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
}
