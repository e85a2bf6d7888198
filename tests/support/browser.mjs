// Chromium driven by playwright-core against the real host, for the page's browser tests.
import { chromium } from 'playwright-core';
import { ACCESS_PASSWORD_ENV, DEFAULT_ACCESS_PASSWORD } from '../../tools/build-web.mjs';
import { ORIGIN } from './host.mjs';

export const PAGE_URL = `${ORIGIN}/`;
// The password the served tree was built with.
export const ACCESS_PASSWORD = process.env[ACCESS_PASSWORD_ENV] || DEFAULT_ACCESS_PASSWORD;

// An account as a device has after its first activation, without a relay: the onboarding of a fresh
// device stays out of the way of tests about something else. Those about the onboarding itself open
// their context with { freshDevice: true }.
const SETTLED_ACCOUNT = {
  version: 1,
  veluneId: 'vl_testspace',
  memberId: 'tavrin',
  role: 'owner',
  deviceId: 'dev_test',
  deviceLabel: 'Appareil de test',
  relayUrl: '',
  initializedAt: '2026-01-01T00:00:00.000Z',
  lastSyncAt: '',
  syncCursor: 0,
};

function settleAccount(account) {
  try {
    if (!localStorage.getItem('velune-account-v74')) localStorage.setItem('velune-account-v74', JSON.stringify(account));
  } catch {
    // Pages without storage (about:blank) have no onboarding either.
  }
}

// Debian's Chromium as every test (and bench) drives it.
export const CHROMIUM = {
  executablePath: process.env.VELUNE_CHROMIUM || '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

export async function launchChromium() {
  return settleNewContexts(await chromium.launch(CHROMIUM));
}

// Chromium with a profile kept in `dir`, as an installed browser has one: what Chromium checks
// before it offers to install a page needs a profile that is not an incognito one.
export async function launchChromiumProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, { ...CHROMIUM, ...options });
}

// Chromium as the leader of a process group of its own (`pid`), for tests that freeze the whole
// browser with a signal to the group; close() ends it.
export async function launchChromiumGroup() {
  const server = await chromium.launchServer(CHROMIUM);
  const browser = settleNewContexts(await chromium.connect(server.wsEndpoint()));
  return {
    browser,
    pid: server.process().pid,
    close: async () => {
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}

function settleNewContexts(browser) {
  const newContext = browser.newContext.bind(browser);
  // Service workers only where a test asks for them (serviceWorkers: 'allow'): a worker answering
  // the page's requests would hide them from the tests' routes and request events.
  browser.newContext = async ({ freshDevice = false, serviceWorkers = 'block', ...options } = {}) => {
    const context = await newContext({ serviceWorkers, ...options });
    if (!freshDevice) await context.addInitScript(settleAccount, SETTLED_ACCOUNT);
    return context;
  };
  return browser;
}

// Records a page's uncaught errors (`errors`), its console errors (`consoleErrors`) and every
// console line (`consoleTexts`), once, however many helpers watch it. The blank document a new
// page starts on runs only the tests' init scripts, which cannot reach storage there.
export function watchPage(page) {
  if (page.errors) return page;
  trackRequests(page);
  page.errors = [];
  page.consoleErrors = [];
  page.consoleTexts = [];
  // Requests that failed or were refused, for the messages of checks that depend on the page's files.
  page.failedRequests = [];
  page.on('requestfailed', (r) => page.failedRequests.push(`${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => r.status() >= 400 && page.failedRequests.push(`${r.url()} ${r.status()}`));
  page.on('pageerror', (error) => page.url() === 'about:blank' || page.errors.push(String(error)));
  page.on('console', (m) => {
    page.consoleTexts.push(m.text());
    if (m.type() === 'error') page.consoleErrors.push(m.text());
  });
  return page;
}

// The page's requests still under way, but for its liveness stream to the host, which lasts as long
// as the page (so Playwright's 'networkidle' never comes under the host).
function trackRequests(page) {
  page.inflight = new Set();
  page.on('request', (r) => new URL(r.url()).pathname === '/__vl/v1/live' || page.inflight.add(r));
  const done = (r) => page.inflight.delete(r);
  page.on('requestfinished', done);
  page.on('requestfailed', done);
}

// Until the page has had no request under way (its liveness stream aside) for `quietMs`.
export async function networkQuiet(page, { quietMs = 500, timeoutMs = 30_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let quietSince = page.inflight.size === 0 ? Date.now() : null;
  while (quietSince === null || Date.now() - quietSince < quietMs) {
    if (Date.now() > deadline) throw new Error(`requests still under way: ${[...page.inflight].map((r) => r.url()).join(', ')}`);
    await page.waitForTimeout(50);
    if (page.inflight.size > 0) quietSince = null;
    else quietSince ??= Date.now();
  }
}

// How the page's style sheets stand (each one's rule count) and which of its requests failed: what a
// check of the layout reports when the layout is not the one its sheets give.
export const sheetsState = async (page) => ({
  sheets: await page.evaluate(() =>
    [...document.styleSheets].map((s) => {
      try {
        return `${(s.href || 'inline').split('/').pop()}:${s.cssRules.length}`;
      } catch {
        return `${s.href}:unreadable`;
      }
    }),
  ),
  failed: page.failedRequests || [],
});

// A page that records uncaught errors and console errors, so every test can assert a quiet page.
export async function openPage(context, { goto = true, width = 1280, height = 900 } = {}) {
  const page = watchPage(await context.newPage());
  await page.setViewportSize({ width, height });
  if (goto) await page.goto(PAGE_URL);
  return page;
}

export const passwordField = (page) => page.getByLabel('Mot de passe', { exact: true });

// The header's profile chip, whatever profile it shows.
export const profileChip = (page) => page.getByRole('button', { name: /Changer de profil$/ });
export const profileChooser = (page) => page.getByRole('dialog', { name: 'Choisir le profil de cet appareil.' });
// The chooser's button for the profile called `name` (Tavrin, Quenda).
export const profileChoice = (page, name) => profileChooser(page).getByRole('button', { name: new RegExp(name) });

export async function submitPassword(page, password) {
  await passwordField(page).fill(password);
  await page.getByRole('button', { name: 'Entrer' }).click();
}

export const isLocked = (page) => page.evaluate(() => document.body.classList.contains('locked'));

export async function waitOpen(page) {
  await page.waitForFunction(() => !document.body.classList.contains('locked') && document.getElementById('gate').hidden);
}

export async function unlock(page, password = ACCESS_PASSWORD) {
  await submitPassword(page, password);
  await waitOpen(page);
}

// Records every event of the given names into window.__events from the first script on.
export async function recordEvents(context, names) {
  await context.addInitScript((list) => {
    window.__events = [];
    for (const name of list) {
      window.addEventListener(name, (e) => window.__events.push({ name, detail: JSON.parse(JSON.stringify(e.detail ?? null)) }));
    }
  }, names);
}

// Opens the editor for a new item of `kind` as any add control does (a `data-content-add` press),
// and waits until its form holds focus.
export async function openNewEditor(page, kind) {
  await page.evaluate((k) => {
    const probe = document.createElement('button');
    probe.setAttribute('data-content-add', k);
    probe.hidden = true;
    document.body.append(probe);
    probe.click();
    probe.remove();
  }, kind);
  await page.waitForFunction(() => document.getElementById('studio-form').contains(document.activeElement));
}
