// The couple's main flows in WebKitGTK (Debian's, the engine family of the iPhone's browser), driven
// through WebKitWebDriver's classic WebDriver with MiniBrowser in an X server of its own, on two
// 390 px windows served by the real relay (--serve-page): a smoke of the engine iPhones run.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { readInfo, startRelay, suiteScope } from '../relay/relay-fixture.mjs';
import { engineFlows } from '../support/engine-flows.mjs';
import { tempDir } from '../support/host.mjs';
import { lookOnline } from '../support/network.mjs';
import { WEB_ROOT } from '../support/static-site.mjs';
import { openSession, startWebKitDriver, startXvfb } from '../support/webdriver.mjs';

const RELAY = 'http://127.0.0.1:8787';

describe('Velune on a phone, in WebKitGTK, from the couple relay', () => {
  const scope = suiteScope();
  const world = {
    relayUrl: RELAY,
    dir: tempDir('velune-webkit-'),
    // VELUNE_SHOTS=<dir>: a screenshot of the partner's phone, to look at.
    engine: 'webkit',
    shots: process.env.VELUNE_SHOTS,
  };
  const sessions = [];
  const drivers = [];
  let xvfb;

  before(async () => {
    // WebKitGTK takes a network without a default route for no network at all (the page would say
    // « Hors ligne » and never sync): one through the namespace's own link, which leads nowhere.
    if (lookOnline()) execFileSync('ip', ['route', 'add', 'default', 'dev', 'velune0']);
    // Stopped by the last flow: the phones' open requests need not be waited for.
    const relay = await startRelay(scope, { listen: '127.0.0.1:8787', args: ['--serve-page', WEB_ROOT, '--drain-seconds', '1'] });
    world.secret = (await readInfo(relay)).bootstrapSecret;
    world.stopRelay = () => relay.stop();
    xvfb = await startXvfb();
    world.open = async () => {
      const driver = await startWebKitDriver(xvfb.display, 4444 + drivers.length);
      drivers.push(driver);
      const session = await openSession(driver, { width: 390, height: 844 });
      sessions.push(session);
      await session.open(`${RELAY}/`);
      // Errors the page does not catch, kept for the last check.
      await session.eval(() => {
        window.__errors = [];
        window.addEventListener('error', (e) => window.__errors.push(String(e.message)));
        window.addEventListener('unhandledrejection', (e) => window.__errors.push(String(e.reason)));
      });
      return session;
    };
  });
  after(async () => {
    for (const session of sessions) await session.close().catch(() => {});
    for (const driver of drivers) await driver.stop();
    await xvfb?.stop();
    fs.rmSync(world.dir, { recursive: true, force: true });
  });

  for (const flow of engineFlows(world))
    it(flow.name, { skip: flow.skip }, async () => {
      try {
        await flow.run();
      } catch (e) {
        // What each window showed when the flow failed.
        const shots = sessions.map((_, i) => path.join(os.tmpdir(), `velune-webkit-failed-${i}.png`));
        for (const [i, s] of sessions.entries()) fs.writeFileSync(shots[i], await s.screenshot().catch(() => Buffer.alloc(0)));
        e.message += `\n(screens: ${shots.join(', ')})`;
        throw e;
      }
    });

  it('no page error in any flow', async () => {
    for (const session of sessions) {
      const errors = await session.eval(() => window.__errors || []);
      if (errors.length) throw new Error(errors.join('\n'));
    }
  });
});
