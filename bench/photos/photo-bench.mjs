// Photo benchmarks (not run by CI), in Chromium against the real host:
//   1. import of one 12-megapixel JPEG (prepare, encrypt, store) beside a bare decode of the same
//      file in the same run;
//   2. import of 20 photos in a row;
//   3. a library of 500 photos: time from choosing the tab to the first thumbnails shown, and the
//      frame times while scrolling it;
//   4. decrypt-and-show of one thumbnail beside a plain object URL of the same bytes.
// Run inside its own network namespace (the host binds the fixed port):
//   unshare -n sh -c 'ip link set lo up && node bench/photos/photo-bench.mjs'
import { startHost } from '../../tests/support/host.mjs';
import { launchChromium, openPage, unlock } from '../../tests/support/browser.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const LIBRARY = Number(process.env.BENCH_LIBRARY || 500);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (v) => `${v.toFixed(1)} ms`;

// In the page: files drawn by canvas, so the bench carries no image.
async function installHelpers(page) {
  await page.evaluate(() => {
    window.__file = (w, h, i = 0) =>
      new Promise((resolve) => {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const x = c.getContext('2d');
        const g = x.createLinearGradient(0, 0, w, h);
        g.addColorStop(0, `hsl(${(i * 37) % 360} 60% 80%)`);
        g.addColorStop(1, `hsl(${(i * 37 + 120) % 360} 40% 50%)`);
        x.fillStyle = g;
        x.fillRect(0, 0, w, h);
        // Noise over the whole picture, so the file is as heavy as a camera's and the encoders
        // have a photo's work to do.
        const img = x.getImageData(0, 0, w, h);
        let seed = i + 1;
        for (let k = 0; k < img.data.length; k += 4) {
          seed = (seed * 1103515245 + 12345) >>> 0;
          img.data[k] ^= seed >>> 27;
          img.data[k + 1] ^= (seed >>> 22) & 31;
        }
        x.putImageData(img, 0, 0);
        c.toBlob((b) => resolve(new File([b], `p${i}.jpg`, { type: 'image/jpeg', lastModified: Date.now() })), 'image/jpeg', 0.92);
      });
  });
}

const host = await startHost();
const browser = await launchChromium();
try {
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
  const page = await openPage(context);
  page.on('crash', () => console.error('page crashed'));
  await unlock(page);
  await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
  await installHelpers(page);

  // 1. One 12-megapixel JPEG.
  const one = await page.evaluate(async (runs) => {
    const file = await window.__file(4000, 3000);
    const out = { size: file.size, imports: [], decodes: [] };
    for (let i = 0; i < runs; i += 1) {
      let t = performance.now();
      const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
      bitmap.close();
      out.decodes.push(performance.now() - t);
      t = performance.now();
      await window.VELUNE_PHOTOS.importFiles([file]);
      out.imports.push(performance.now() - t);
    }
    return out;
  }, RUNS);
  console.log(
    `12 MP JPEG (${(one.size / 1048576).toFixed(1)} Mo): import ${ms(median(one.imports))}, bare decode ${ms(median(one.decodes))}, ratio ${(median(one.imports) / median(one.decodes)).toFixed(1)}×`,
  );

  // 2. Twenty photos in a row.
  const twenty = await page.evaluate(async () => {
    const files = [];
    for (let i = 0; i < 20; i += 1) files.push(await window.__file(3000, 2000, i));
    const t = performance.now();
    await window.VELUNE_PHOTOS.importFiles(files);
    return performance.now() - t;
  });
  console.log(`20 photos of 6 MP in a row: ${ms(twenty)} (${ms(twenty / 20)} per photo)`);

  // 4. Decrypt-and-show of one thumbnail, first time for each photo, beside a plain object URL.
  const show = await page.evaluate(async () => {
    const ids = window.VELUNE_APP_SYNC.listPhotos()
      .map((p) => p.id)
      .slice(0, 20);
    const decrypted = [];
    const plain = [];
    for (const id of ids) {
      let t = performance.now();
      const url = await window.VELUNE_PHOTOS.objectUrl(id, 'thumb');
      const a = new Image();
      a.src = url;
      await a.decode();
      decrypted.push(performance.now() - t);
      const bytes = await (await fetch(url)).blob();
      t = performance.now();
      const own = URL.createObjectURL(bytes);
      const b = new Image();
      b.src = own;
      await b.decode();
      plain.push(performance.now() - t);
      URL.revokeObjectURL(own);
    }
    return { decrypted, plain };
  });
  console.log(
    `thumbnail shown: decrypt-and-show ${ms(median(show.decrypted))}, plain object URL ${ms(median(show.plain))}, ratio ${(median(show.decrypted) / median(show.plain)).toFixed(1)}×`,
  );

  // 3. A library of LIBRARY photos: small files, imported in batches.
  const seeding = performance.now();
  for (let have = await page.evaluate(() => window.VELUNE_APP_SYNC.listPhotos().length); have < LIBRARY;) {
    have = await page.evaluate(
      async ([from, total]) => {
        const files = [];
        for (let k = from; k < Math.min(total, from + 25); k += 1) files.push(await window.__file(480, 360, k));
        await window.VELUNE_PHOTOS.importFiles(files);
        return window.VELUNE_APP_SYNC.listPhotos().length;
      },
      [have, LIBRARY],
    );
    process.stderr.write(`\r  library: ${have} photos`);
  }
  process.stderr.write('\n');
  const perPhoto = (performance.now() - seeding) / LIBRARY;
  console.log(`seeding the library: ${ms(perPhoto)} per small photo (480 × 360), wall clock`);
  // A fresh tab: nothing decrypted yet.
  const tab = await openPage(context);
  await unlock(tab);
  await tab.locator('.site-footer [data-manage-open]').click();
  await tab.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
  const first = await tab.evaluate(
    () =>
      new Promise((resolve) => {
        const t = performance.now();
        document.querySelector('[data-manage71-tab="photos"]').click();
        const look = () => {
          const shown = document.querySelectorAll('#velune75-photo-grid img[src^="blob:"]').length;
          if (shown >= 10) resolve({ ms: performance.now() - t, cards: document.querySelectorAll('.velune75-photo-card').length });
          else requestAnimationFrame(look);
        };
        look();
      }),
  );
  console.log(`library of ${first.cards} photos: first 10 thumbnails (two rows) after ${ms(first.ms)}`);
  // The same scroll twice: first while thumbnails load, then back over them once all are shown,
  // as the baseline of what painting the panel costs by itself.
  const scroll = (from) =>
    tab.evaluate(
      (top) =>
        new Promise((resolve) => {
          const panel = document.getElementById('gerer');
          const target = panel.scrollHeight > panel.clientHeight ? panel : document.scrollingElement;
          target.scrollTop = top;
          const times = [];
          let last = performance.now();
          let steps = 0;
          const step = () => {
            const now = performance.now();
            times.push(now - last);
            last = now;
            target.scrollTop += 120;
            steps += 1;
            if (steps < 240) requestAnimationFrame(step);
            else resolve(times.slice(1));
          };
          requestAnimationFrame(step);
        }),
      from,
    );
  const loading = await scroll(0);
  await tab.waitForFunction(() => !document.querySelector('#velune75-photo-grid .is-loading'), null, { timeout: 120000 });
  const loaded = await scroll(0);
  const line = (xs) => `p50 ${ms(median(xs))}, p95 ${ms(pct(xs, 0.95))}, max ${ms(Math.max(...xs))}`;
  console.log(`scrolling it while thumbnails load: ${line(loading)} over ${loading.length} frames`);
  console.log(`scrolling it again, every thumbnail shown: ${line(loaded)}`);
} finally {
  await browser.close();
  await host.stop();
}
