// The one setup of the browser test files: the real host (or the couple's whole world: relay, host
// and plain site), one Chromium per suite, and contexts that close by themselves. Every page of
// every context is watched; a test during which a page threw an uncaught error fails, unless the
// test said beforehand which errors it provokes.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach } from 'node:test';
import { PAGE_URL, launchChromium, openPage, recordEvents, unlock, watchPage } from './browser.mjs';
import { openDevice, startCouple } from './couple.mjs';
import { startHost } from './host.mjs';
import { suiteScope } from '../relay/relay-fixture.mjs';

export const CONTENT_KEY = 'velune-user-content-v1';
export const CHOSEN_KEY = 'velune-profile-chosen-v1';

// Call at the top of a file or of a describe block.
//   host: false leaves the host out (a page served by the test itself);
//   couple: true starts the relay, the host and the plain site of the second device.
export function useSite({ host = true, couple = false } = {}) {
  // The relay of a couple ends with the suite, so its scope is taken while the suite is declared.
  const scope = couple ? suiteScope() : null;
  const watched = new Set();
  let testContexts = null;
  let allowed = [];
  let started;

  const site = {
    host: null,
    browser: null,
    world: null,
    // Settles once the suite's host and browser are up. Hooks at the top of a file do not wait for
    // one another, so a file's own top-level before() waits for this.
    ready: new Promise((resolve, reject) => (started = { resolve, reject })),

    // A context of this suite's browser; one opened inside a test closes when the test ends.
    context: (options) => site.browser.newContext(options),

    // A page at the site in a new context (fresh device, reduced motion... as options say).
    async page({ width, height, goto, ...options } = {}) {
      const context = await site.context(options);
      return openPage(context, { width, height, goto });
    },

    // The site as the couple finds it: a new context, its profile already chosen and `record`
    // stored on the first load of each tab, the clock fixed at `time`, past the gate unless
    // `locked`. `init` runs before the page's scripts; `route` serves the document; `events`
    // are recorded (see recordEvents).
    async open({
      profile = 'tavrin',
      record = null,
      time = null,
      width = 1280,
      height = 900,
      locked = false,
      init = null,
      route = null,
      events = null,
      ...options
    } = {}) {
      const context = await site.context({ viewport: { width, height }, ...options });
      await context.addInitScript(
        ([contentKey, chosenKey, who, stored]) => {
          if (sessionStorage.getItem('__seeded')) return;
          sessionStorage.setItem('__seeded', '1');
          if (who) localStorage.setItem(chosenKey, who);
          if (stored) localStorage.setItem(contentKey, stored);
        },
        [CONTENT_KEY, CHOSEN_KEY, profile, record ? JSON.stringify(record) : null],
      );
      if (init) await context.addInitScript(init);
      if (events) await recordEvents(context, events);
      if (route) await context.route(PAGE_URL, route);
      const page = await openPage(context, { goto: false, width, height });
      if (time) await page.clock.setFixedTime(time);
      await page.goto(PAGE_URL);
      if (!locked) await unlock(page);
      return page;
    },

    // A context opened in a test that the next tests go on with: it closes with the suite.
    keep(context) {
      testContexts = testContexts?.filter((c) => c !== context) ?? null;
      return context;
    },

    // One of the couple's devices (see couple.mjs).
    device: (url, profile) => openDevice(site.browser, url, profile),

    // The built-in content the served tree was built with.
    async data() {
      const context = await site.context();
      try {
        const page = await openPage(context);
        return await page.evaluate(() => JSON.parse(JSON.stringify(window.VELUNE_DATA)));
      } finally {
        await context.close();
      }
    },

    // The uncaught errors the running test provokes on purpose: each matches one of `patterns`.
    allowPageErrors: (...patterns) => allowed.push(...patterns),
  };

  // A failed start fails the hook that awaited it, not the process.
  site.ready.catch(() => {});

  function watch(browser) {
    const newContext = browser.newContext;
    browser.newContext = async (options) => {
      const context = await newContext(options);
      testContexts?.push(context);
      context.on('page', (page) => {
        watchPage(page);
        page.seenErrors = 0;
        page.seenConsoleErrors = 0;
        watched.add(page);
      });
      return context;
    };
  }

  before(async () => {
    try {
      if (couple) {
        site.world = await startCouple(scope);
        site.host = site.world.host;
        site.browser = site.world.browser;
      } else {
        if (host) site.host = await startHost();
        site.browser = await launchChromium();
      }
      watch(site.browser);
      started.resolve();
    } catch (error) {
      started.reject(error);
      throw error;
    }
  });

  after(async () => {
    if (site.world) await site.world.close();
    else {
      await site.browser?.close();
      await site.host?.stop();
    }
  });

  beforeEach(() => {
    testContexts = [];
    allowed = [];
    // Pages kept from one test to the next answer only for what happens during each test.
    for (const page of watched) {
      page.seenErrors = page.errors.length;
      page.seenConsoleErrors = page.consoleErrors.length;
    }
  });

  afterEach(async () => {
    const unexpected = [];
    const consoleErrors = [];
    for (const page of watched) {
      for (const error of page.errors.slice(page.seenErrors)) {
        if (!allowed.some((pattern) => pattern.test(error))) unexpected.push(error);
      }
      consoleErrors.push(...page.consoleErrors.slice(page.seenConsoleErrors));
    }
    const contexts = testContexts;
    testContexts = null;
    for (const context of contexts) await context.close();
    // A page closed during the test answered for it above; it has nothing more to say.
    for (const page of watched) if (page.isClosed()) watched.delete(page);
    assert.deepEqual(unexpected, [], `uncaught errors in the page (console errors: ${JSON.stringify(consoleErrors)})`);
  });

  return site;
}
