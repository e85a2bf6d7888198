// The world of the couple's two devices in one network namespace: the real relay on
// 127.0.0.1:8787 with a fresh data folder (its one-time secret read from there, as an operator
// would), the real host for device A, the built page as a plain site for device B, one Chromium.
import { readInfo, startRelay } from '../relay/relay-fixture.mjs';
import { launchChromium } from './browser.mjs';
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
