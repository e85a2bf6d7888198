// The library and import figures, each as a ratio from one run (by hand, not in CI):
//   - a library of 5 000 photos: tab chosen → first 12 thumbnails shown, beside 12 photos;
//   - scrolling it while thumbnails load, frame p95, beside the same scroll once all are shown;
//   - page memory (JS heap after a collection, DOM nodes) after scrolling it all, beside 100 photos;
//   - one 12-MP import, wall time, beside the bare decode, scale and two encodes in a worker;
//   - the longest main-thread task during an import of 20 photos.
// Own network namespace (the host binds its fixed port); VELUNE_HOST_BIN picks the build:
//   unshare -n sh -c 'ip link set lo up && node bench/photos/library-bench.mjs'
import { launchChromium, openPage, unlock } from '../../tests/support/browser.mjs';
import { startHost } from '../../tests/support/host.mjs';
import { seedLibrary } from '../../tests/support/photo-library.mjs';

const LIBRARY = Number(process.env.BENCH_LIBRARY || 5000);
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const median = (xs) => pct(xs, 0.5);
const ms = (v) => `${v.toFixed(1)} ms`;
const ratio = (a, b, target) => `${(a / b).toFixed(2)}× (target ≤ ${target}×)`;

// A tab of `context` with a library of `count` photos seeded, the manage panel open.
async function libraryTab(browser, count) {
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
  const seeding = await openPage(context, { width: 1280, height: 900 });
  await unlock(seeding);
  await seedLibrary(seeding, count);
  await seeding.close();
  const page = await openPage(context, { width: 1280, height: 900 });
  await unlock(page);
  await page.locator('.site-footer [data-manage-open]').click();
  await page.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
  return { context, page };
}

const firstThumbs = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const t = performance.now();
        document.querySelector('[data-manage71-tab="photos"]').click();
        const look = () => {
          if (document.querySelectorAll('#velune75-photo-grid img[src^="blob:"]').length >= 12) resolve(performance.now() - t);
          else requestAnimationFrame(look);
        };
        look();
      }),
  );

// Frame times of a scroll of `steps` frames of 120 px from the top of the panel.
const scrollFrames = (page, steps) =>
  page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const panel = document.getElementById('gerer');
        panel.scrollTop = 0;
        const times = [];
        let last = performance.now();
        const step = () => {
          const now = performance.now();
          times.push(now - last);
          last = now;
          panel.scrollTop += 120;
          if (times.length < count) requestAnimationFrame(step);
          else resolve(times.slice(1));
        };
        requestAnimationFrame(step);
      }),
    steps,
  );

async function memoryAfterScroll(page, photos) {
  await page.evaluate(async (n) => {
    const panel = document.getElementById('gerer');
    const grid = document.getElementById('velune75-photo-grid');
    const end = grid.offsetTop + (grid.scrollHeight * n) / window.VELUNE_APP_SYNC.listPhotos().length;
    for (panel.scrollTop = 0; panel.scrollTop < Math.min(end, panel.scrollHeight - panel.clientHeight - 1); panel.scrollTop += 500) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20)));
    }
  }, photos);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name).value;
  return { heap: get('JSHeapUsedSize'), nodes: get('Nodes') };
}

const host = await startHost();
const browser = await launchChromium();
try {
  // 1–3. Libraries.
  const small = await libraryTab(browser, 12);
  const smallFirst = await firstThumbs(small.page);
  await small.context.close();
  const big = await libraryTab(browser, LIBRARY);
  const bigFirst = await firstThumbs(big.page);
  console.log(`first 12 thumbnails: ${LIBRARY} photos ${ms(bigFirst)}, 12 photos ${ms(smallFirst)}, ${ratio(bigFirst, smallFirst, 1.5)}`);
  const loading = await scrollFrames(big.page, 120);
  // The same scroll again, over thumbnails already decrypted once.
  const loaded = await scrollFrames(big.page, 120);
  console.log(
    `scroll frame p95: while loading ${ms(pct(loading, 0.95))}, all shown ${ms(pct(loaded, 0.95))}, ${ratio(pct(loading, 0.95), pct(loaded, 0.95), 1.5)}`,
  );
  await big.context.close();
  const hundred = await libraryTab(browser, LIBRARY);
  await firstThumbs(hundred.page);
  const after100 = await memoryAfterScroll(hundred.page, 100);
  const afterAll = await memoryAfterScroll(hundred.page, LIBRARY);
  const mb = (b) => `${(b / 1048576).toFixed(1)} Mo`;
  console.log(
    `memory: after 100 photos ${mb(after100.heap)} / ${after100.nodes} nodes, after all ${mb(afterAll.heap)} / ${afterAll.nodes} nodes, heap ${ratio(afterAll.heap, after100.heap, 1.5)}, nodes ${(afterAll.nodes / after100.nodes).toFixed(2)}×`,
  );
  await hundred.context.close();

  // 4–5. Imports.
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
  const page = await openPage(context);
  await unlock(page);
  await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
  const one = await page.evaluate(async () => {
    const file = async (w, h, i) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const x = c.getContext('2d');
      const img = x.createImageData(w, h);
      let seed = i + 1;
      for (let k = 0; k < img.data.length; k += 4) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        img.data[k] = (k / 4) % 255;
        img.data[k + 1] = seed >>> 24;
        img.data[k + 2] = ((k / 4 / w) | 0) % 255;
        img.data[k + 3] = 255;
      }
      x.putImageData(img, 0, 0);
      const blob = await new Promise((r) => c.toBlob(r, 'image/jpeg', 0.92));
      return new File([blob], `p${i}.jpg`, { type: 'image/jpeg' });
    };
    const big = await file(4000, 3000, 0);
    // The bare work in a worker of its own: decode, scale, both encodes.
    const code = `onmessage = async (e) => {
      const t = performance.now();
      const b = await createImageBitmap(e.data, { imageOrientation: 'from-image' });
      const d = new OffscreenCanvas(2560, 1920); d.getContext('2d').drawImage(b, 0, 0, 2560, 1920);
      await d.convertToBlob({ type: 'image/webp', quality: 0.88 });
      const s = new OffscreenCanvas(640, 480); s.getContext('2d').drawImage(d, 0, 0, 640, 480);
      await s.convertToBlob({ type: 'image/webp', quality: 0.78 });
      b.close();
      postMessage(performance.now() - t);
    };`;
    const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const bare = [];
    const imports = [];
    for (let i = 0; i < 3; i += 1) {
      bare.push(await new Promise((resolve) => ((worker.onmessage = (e) => resolve(e.data)), worker.postMessage(big))));
      const t = performance.now();
      await window.VELUNE_PHOTOS.importFiles([big]);
      imports.push(performance.now() - t);
    }
    worker.terminate();
    const files = [];
    for (let i = 0; i < 20; i += 1) files.push(await file(3000, 2000, i + 1));
    const longest = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longest.push(e.duration)));
    observer.observe({ type: 'longtask' });
    await window.VELUNE_PHOTOS.importFiles(files);
    await new Promise((r) => setTimeout(r, 200));
    observer.disconnect();
    return { bare, imports, longest: Math.max(0, ...longest) };
  });
  console.log(
    `one 12-MP import: ${ms(median(one.imports))}, bare worker work ${ms(median(one.bare))}, ${ratio(median(one.imports), median(one.bare), 1.2)}`,
  );
  console.log(`longest main-thread task during 20 imports: ${ms(one.longest)} (target ≤ 50 ms)`);
  await context.close();
} finally {
  await browser.close();
  await host.stop();
}
