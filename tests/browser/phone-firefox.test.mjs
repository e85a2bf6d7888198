// The couple's main flows in Firefox ESR (Debian's), driven through WebDriver BiDi by puppeteer-core,
// on two 390 × 844 pages served by the real relay (--serve-page): a smoke of the engine Android
// phones also run.
import fs from 'node:fs';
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
  // VELUNE_SHOTS=<dir>: a screenshot of the partner's phone, to look at.
  const world = { relayUrl: RELAY, dir: tempDir('velune-firefox-'), engine: 'firefox', shots: process.env.VELUNE_SHOTS };
  let browser;
  const errors = [];

  before(async () => {
    lookOnline();
    // Stopped by the last flow: the phones' open requests need not be waited for.
    const relay = await startRelay(scope, { listen: '127.0.0.1:8787', args: ['--serve-page', WEB_ROOT, '--drain-seconds', '1'] });
    world.secret = (await readInfo(relay)).bootstrapSecret;
    world.stopRelay = () => relay.stop();
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true });
    // Each device in a context of its own: its storage, its worker and its secrets apart.
    world.open = async () => {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
      await page.goto(`${RELAY}/`);
      return {
        page,
        eval: (fn, ...args) => page.evaluate(fn, ...args),
        click: (selector) => page.click(selector),
        type: (selector, text) => page.type(selector, text),
        upload: async (selector, file) => (await page.$(selector)).uploadFile(file),
        shot: (file) => page.screenshot({ path: file }),
        reload: () => page.reload(),
      };
    };
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(world.dir, { recursive: true, force: true });
  });

  for (const flow of engineFlows(world)) it(flow.name, flow.run);

  it('no page error in any flow', () => {
    if (errors.length) throw new Error(errors.join('\n'));
  });
});
