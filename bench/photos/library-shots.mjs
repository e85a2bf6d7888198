// Screenshots of a library of 60 photos at 390 and 1280 px, at the top and scrolled halfway, to
// compare two builds of the library (run by hand, in its own network namespace):
//   unshare -n sh -c 'ip link set lo up && VELUNE_HOST_BIN=... node bench/photos/library-shots.mjs <out-dir>'
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, openPage, unlock } from '../../tests/support/browser.mjs';
import { startHost } from '../../tests/support/host.mjs';
import { seedLibrary } from '../../tests/support/photo-library.mjs';

const out = process.argv[2] || 'library-shots';
fs.mkdirSync(out, { recursive: true });
const host = await startHost();
const browser = await launchChromium();
try {
  for (const width of [390, 1280]) {
    const context = await browser.newContext({ reducedMotion: 'reduce' });
    await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
    const seeding = await openPage(context, { width, height: 900 });
    await unlock(seeding);
    await seedLibrary(seeding, 60);
    // A new tab reads the records and opens the vault at the gate.
    const page = await openPage(context, { width, height: 900 });
    await unlock(page);
    await page.locator('.site-footer [data-manage-open]').click();
    await page.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
    await page.click('[data-manage71-tab="photos"]');
    const settled = () =>
      page.waitForFunction(() => {
        const imgs = [...document.querySelectorAll('#velune75-photo-grid img')].filter((img) => {
          const r = img.getBoundingClientRect();
          return r.bottom > 0 && r.top < innerHeight;
        });
        return imgs.length > 0 && imgs.every((img) => img.complete && img.src);
      });
    await settled();
    await page.screenshot({ path: path.join(out, `library-${width}-top.png`) });
    await page.evaluate(() => {
      document.getElementById('gerer').scrollTop += 2400;
    });
    await settled();
    await page.screenshot({ path: path.join(out, `library-${width}-middle.png`) });
    await context.close();
  }
} finally {
  await browser.close();
  await host.stop();
}
