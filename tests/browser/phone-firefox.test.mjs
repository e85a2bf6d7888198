// The couple's main flows in Firefox ESR (Debian's), driven through WebDriver BiDi by puppeteer-core,
// on two 390 × 844 pages served by the real relay (--serve-page): a smoke of the engine Android
// phones also run.
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import puppeteer from 'puppeteer-core';
import { readInfo, startRelay, suiteScope } from '../relay/relay-fixture.mjs';
import { engineFlows } from '../support/engine-flows.mjs';
import { tempDir } from '../support/host.mjs';
import { lookOnline } from '../support/network.mjs';
import { WEB_ROOT } from '../support/static-site.mjs';

const RELAY = 'http://127.0.0.1:8787';
const FIREFOX = process.env.VELUNE_FIREFOX || '/usr/bin/firefox-esr';

describe('Velune on a phone, in Firefox ESR, from the couple relay', () => {
  const scope = suiteScope();
  const world = { relayUrl: RELAY, dir: tempDir('velune-firefox-') };
  let browser;
  const errors = [];
  const pages = [];

  before(async () => {
    lookOnline();
    const relay = await startRelay(scope, { listen: '127.0.0.1:8787', args: ['--serve-page', WEB_ROOT] });
    world.secret = (await readInfo(relay)).bootstrapSecret;
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true });
    // Each device in a context of its own: its storage, its worker and its secrets apart.
    world.open = async () => {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      pages.push(page);
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
      await page.goto(`${RELAY}/`);
      return {
        page,
        eval: (fn, ...args) => page.evaluate(fn, ...args),
        click: (selector) => page.click(selector),
        type: (selector, text) => page.type(selector, text),
        upload: async (selector, file) => (await page.$(selector)).uploadFile(file),
      };
    };
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(world.dir, { recursive: true, force: true });
  });

  for (const flow of engineFlows(world)) it(flow.name, flow.run);

  // VELUNE_SHOTS=<dir>: the partner's phone at the top of the site, to look at.
  it('no page error in any flow', async () => {
    if (process.env.VELUNE_SHOTS) {
      const [, partner] = pages;
      await partner.evaluate(() => window.scrollTo(0, 0));
      await partner.screenshot({ path: path.join(process.env.VELUNE_SHOTS, 'firefox-390.png') });
    }
    if (errors.length) throw new Error(errors.join('\n'));
  });
});
