// A web page from anywhere else cannot pull the host's scripts into itself: the built-in private
// content and the password's hash record stay on our origin.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import { PAGE_URL } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

const FOREIGN_PORT = 8123;
const FOREIGN_PAGE = `<!doctype html><meta charset="utf-8"><title>ailleurs</title>
<script>window.loads = []; window.failures = [];</script>
<script src="http://127.0.0.1:37654/assets/js/data.js" onload="loads.push('data.js')" onerror="failures.push('data.js')"></script>
<script src="http://127.0.0.1:37654/assets/js/velune-core-v74.js" onload="loads.push('core.js')" onerror="failures.push('core.js')"></script>
<img src="http://127.0.0.1:37654/assets/images/painting-divider.webp" onload="loads.push('image')" onerror="failures.push('image')">`;

describe('pages of other sites', () => {
  const site = useSite();
  let foreign;
  before(async () => {
    foreign = http.createServer((req, res) => res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(FOREIGN_PAGE));
    await new Promise((resolve) => foreign.listen(FOREIGN_PORT, '127.0.0.1', resolve));
  });
  after(async () => {
    await new Promise((resolve) => foreign?.close(resolve));
  });

  // Another port of the loopback address is the same site to the browser; localhost is another site.
  for (const origin of [`http://127.0.0.1:${FOREIGN_PORT}`, `http://localhost:${FOREIGN_PORT}`]) {
    it(`cannot run or show our files from ${origin}`, async () => {
      const page = await site.page({ goto: false });
      await page.goto(`${origin}/`);
      await page.waitForFunction(() => window.loads.length + window.failures.length === 3);
      const seen = await page.evaluate(() => ({
        loads: window.loads,
        data: typeof window.VELUNE_DATA,
        core: typeof window.VELUNE_CORE,
      }));
      assert.deepEqual(seen, { loads: [], data: 'undefined', core: 'undefined' });
    });
  }

  it('our own page still loads them all', async () => {
    const page = await site.page({ goto: false });
    await page.goto(PAGE_URL);
    await page.waitForLoadState('load');
    assert.equal(await page.evaluate(() => typeof window.VELUNE_DATA), 'object');
  });
});
