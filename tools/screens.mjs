// Screenshots of the page as the couple sees it (gate, top of the site, calendar, the whole site, the
// editor and a letter) at 390 and 1280 px, to compare a build before and after a change that must
// not show.
//   node tools/screens.mjs shoot <out-dir>        (run inside its own network namespace: the host
//                                                   takes 127.0.0.1:37654; VELUNE_HOST_BIN picks the build)
//   node tools/screens.mjs compare <dir-a> <dir-b> (exit 1 when any picture differs)
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, openPage, unlock } from '../tests/support/browser.mjs';
import { startHost } from '../tests/support/host.mjs';
import { openManage } from '../tests/support/manage-page.mjs';

const WIDTHS = [390, 1280];
// A fixed clock, so counters and the calendar's "today" are the same in both runs.
const FIXED_TIME = new Date('2026-12-10T10:00:00');

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForTimeout(400);
}

async function shoot(outDir) {
  fs.mkdirSync(outDir, { recursive: true });
  const host = await startHost();
  const browser = await launchChromium();
  try {
    for (const width of WIDTHS) {
      const context = await browser.newContext({ reducedMotion: 'reduce' });
      await context.clock.setFixedTime(FIXED_TIME);
      // The page picks some words and stars at random: the same seed gives the same picks.
      await context.addInitScript(() => {
        let seed = 0x9e3779b9;
        Math.random = () => {
          seed = (seed + 0x6d2b79f5) | 0;
          let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
          t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
          return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
        };
      });
      const page = await openPage(context, { width, height: width < 700 ? 844 : 900 });
      const snap = async (name, options = {}) => {
        await settle(page);
        await page.screenshot({ path: path.join(outDir, `${name}-${width}.png`), animations: 'disabled', caret: 'hide', ...options });
      };
      await snap('gate');
      await unlock(page);
      // The device's first open asks whose device it is.
      await page
        .getByRole('dialog', { name: 'Choisir le profil de cet appareil.' })
        .getByRole('button', { name: /Tavrin/ })
        .click();
      await page.evaluate(() => window.scrollTo(0, 0));
      await snap('site-top');
      await page.evaluate(() => {
        const section = document.getElementById('calendrier');
        window.scrollTo(0, section.getBoundingClientRect().top + window.scrollY);
      });
      await snap('calendar');
      // Every section once, for changes that must not show anywhere.
      await page.waitForTimeout(4000);
      await page.evaluate(() => window.scrollTo(0, 0));
      await snap('site-full', { fullPage: true });
      // Two dialogs: the editor, from the calendar's add button, and a letter of the book.
      await page.locator('#calendrier [data-content-add="calendar"]').click();
      await snap('editor');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.content-editor.is-open'));
      await page.locator('#book30-list [data-book30-entry="0"]').click();
      await snap('reader');
      await page.keyboard.press('Escape');
      // The sharing panel's fingerprint of the page's code.
      await openManage(page, 'velune');
      await page.locator('.velune81-fingerprint').scrollIntoViewIfNeeded();
      await page.waitForFunction(() => /^[0-9a-f]{4} /.test(document.getElementById('velune81-fingerprint').textContent));
      await snap('fingerprint');
      // The notice of a new version, as the page shows it once a new tree is stored (the host's
      // page has no service worker, so it is laid out here as the page lays it out).
      await page.evaluate(() => {
        const notice = document.createElement('div');
        notice.className = 'velune81-update';
        notice.setAttribute('role', 'status');
        notice.innerHTML = '<p>Une nouvelle version de Velune est prête.</p><button class="velune81-update__button" type="button">Recharger</button>';
        document.body.append(notice);
      });
      await snap('update-notice');
      if (page.errors.length) throw new Error(`page errors at ${width}px: ${page.errors.join('; ')}`);
      await context.close();
    }
  } finally {
    await browser.close();
    await host.stop();
  }
  console.log(`screenshots in ${outDir}`);
}

// Compares two pictures pixel by pixel in Chromium's canvas; PNG bytes may differ for the same pixels.
async function compare(dirA, dirB) {
  const names = fs
    .readdirSync(dirA)
    .filter((n) => n.endsWith('.png'))
    .sort();
  const browser = await launchChromium();
  const page = await browser.newPage();
  let failed = false;
  try {
    for (const name of names) {
      const b = path.join(dirB, name);
      if (!fs.existsSync(b)) {
        console.log(`${name}: missing in ${dirB}`);
        failed = true;
        continue;
      }
      const [bytesA, bytesB] = [fs.readFileSync(path.join(dirA, name)), fs.readFileSync(b)];
      const result = bytesA.equals(bytesB)
        ? { width: 0, height: 0, differing: 0, same: true }
        : await page.evaluate(
            async ([a, bb]) => {
              const load = async (b64) => createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
              const [ia, ib] = [await load(a), await load(bb)];
              if (ia.width !== ib.width || ia.height !== ib.height) return { sizes: `${ia.width}×${ia.height} vs ${ib.width}×${ib.height}` };
              const pixels = (img) => {
                const c = new OffscreenCanvas(img.width, img.height);
                const g = c.getContext('2d');
                g.drawImage(img, 0, 0);
                return g.getImageData(0, 0, img.width, img.height).data;
              };
              const [pa, pb] = [pixels(ia), pixels(ib)];
              let differing = 0;
              let [top, bottom] = [Infinity, -1];
              for (let i = 0; i < pa.length; i += 4) {
                if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2] || pa[i + 3] !== pb[i + 3]) {
                  differing++;
                  const y = Math.floor(i / 4 / ia.width);
                  top = Math.min(top, y);
                  bottom = Math.max(bottom, y);
                }
              }
              return { width: ia.width, height: ia.height, differing, top, bottom };
            },
            [bytesA.toString('base64'), bytesB.toString('base64')],
          );
      if (result.sizes) {
        console.log(`${name}: sizes differ (${result.sizes})`);
        failed = true;
      } else if (result.differing) {
        console.log(`${name}: ${result.differing} of ${result.width * result.height} pixels differ, rows ${result.top}–${result.bottom}`);
        failed = true;
      } else console.log(`${name}: same`);
    }
  } finally {
    await browser.close();
  }
  process.exitCode = failed ? 1 : 0;
}

const [command, ...args] = process.argv.slice(2);
if (command === 'shoot' && args.length === 1) await shoot(args[0]);
else if (command === 'compare' && args.length === 2) await compare(args[0], args[1]);
else {
  console.error('usage: node tools/screens.mjs shoot <out-dir> | compare <dir-a> <dir-b>');
  process.exitCode = 2;
}
