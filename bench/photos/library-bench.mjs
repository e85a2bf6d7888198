// The library and import figures, each as a ratio from one run (by hand, not in CI):
//   - a library of 5 000 photos: tab chosen → first 12 thumbnails shown, beside 12 photos;
//   - scrolling it while thumbnails load, frame p95, beside the same scroll once all are shown;
//   - page memory (JS heap after a collection, DOM nodes) after scrolling it all, beside 100 photos;
//   - one 12-MP import, wall time, beside the bare decode, scale and two encodes in a worker;
//   - the longest main-thread task during an import of 20 photos.
// BENCH_ONLY=imports gives the last two alone.
// Own network namespace (the host binds its fixed port); VELUNE_HOST_BIN picks the build:
//   unshare -n sh -c 'ip link set lo up && node bench/photos/library-bench.mjs'
// Before and after in one run: VELUNE_BASELINE_REF=<git ref> builds that ref's page, or
// VELUNE_BASELINE_WEB=<built tree> names one; both builds are then served alike (served-tree.mjs)
// and every figure is given for each, with the long task's ratio too.
import path from 'node:path';
import { launchChromium, openPage, unlock } from '../../tests/support/browser.mjs';
import { ROOT, startHost } from '../../tests/support/host.mjs';
import { seedLibrary } from '../../tests/support/photo-library.mjs';
import { buildTreeOf, serveTree } from './served-tree.mjs';
import { longestTask, mainThreadTasks } from '../page/figures.mjs';

const LIBRARY = Number(process.env.BENCH_LIBRARY || 5000);
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const median = (xs) => pct(xs, 0.5);
const ms = (v) => `${v.toFixed(1)} ms`;
const ratio = (a, b, target) => `${(a / b).toFixed(2)}× (target ≤ ${target}×)`;

// A fresh context with the page of `tree` (the host's own when missing).
async function newContext(browser, tree) {
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  if (tree) await serveTree(context, tree);
  await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
  return context;
}

// A tab of `context` with a library of `count` photos seeded, the manage panel open.
async function libraryTab(browser, tree, count) {
  const context = await newContext(browser, tree);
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

// Pictures like a camera's, made in the page and kept there for the imports.
const makeFiles = (page) =>
  page.evaluate(async () => {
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
    window.__big = await file(4000, 3000, 0);
    window.__files = [];
    for (let i = 0; i < 20; i += 1) window.__files.push(await file(3000, 2000, i + 1));
  });

// Every figure of one build; `tree` is its served tree (the host's own when missing).
async function measure(browser, tree, label) {
  const log = (text) => console.log(`[${label}] ${text}`);
  const out = {};
  // 1–3. Libraries (BENCH_ONLY=imports leaves them out).
  if (process.env.BENCH_ONLY === 'imports') return measureImports(browser, tree, log, out);
  const small = await libraryTab(browser, tree, 12);
  out.smallFirst = await firstThumbs(small.page);
  await small.context.close();
  const big = await libraryTab(browser, tree, LIBRARY);
  out.bigFirst = await firstThumbs(big.page);
  log(`first 12 thumbnails: ${LIBRARY} photos ${ms(out.bigFirst)}, 12 photos ${ms(out.smallFirst)}, ${ratio(out.bigFirst, out.smallFirst, 1.5)}`);
  const loading = await scrollFrames(big.page, 120);
  // The same scroll again, over thumbnails already decrypted once.
  const loaded = await scrollFrames(big.page, 120);
  out.scrollLoading = pct(loading, 0.95);
  out.scrollLoaded = pct(loaded, 0.95);
  log(
    `scroll frame p95: while loading ${ms(out.scrollLoading)}, all shown ${ms(out.scrollLoaded)}, ${ratio(out.scrollLoading, out.scrollLoaded, 1.5)}`,
  );
  await big.context.close();
  const hundred = await libraryTab(browser, tree, LIBRARY);
  await firstThumbs(hundred.page);
  out.after100 = await memoryAfterScroll(hundred.page, 100);
  out.afterAll = await memoryAfterScroll(hundred.page, LIBRARY);
  const mb = (b) => `${(b / 1048576).toFixed(1)} Mo`;
  log(
    `memory: after 100 photos ${mb(out.after100.heap)} / ${out.after100.nodes} nodes, after all ${mb(out.afterAll.heap)} / ${out.afterAll.nodes} nodes, heap ${ratio(out.afterAll.heap, out.after100.heap, 1.5)}, nodes ${(out.afterAll.nodes / out.after100.nodes).toFixed(2)}×`,
  );
  await hundred.context.close();
  return measureImports(browser, tree, log, out);
}

// 4–5. Imports, into `out`.
async function measureImports(browser, tree, log, out) {
  const context = await newContext(browser, tree);
  const page = await openPage(context);
  await unlock(page);
  await page.evaluate(() => window.VELUNE_CORE.secretSet('masterKey', window.VELUNE_CORE.b64urlEncode(window.VELUNE_CORE.randomBytes(32))));
  await makeFiles(page);
  const one = await page.evaluate(async () => {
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
      bare.push(await new Promise((resolve) => ((worker.onmessage = (e) => resolve(e.data)), worker.postMessage(window.__big))));
      const t = performance.now();
      await window.VELUNE_PHOTOS.importFiles([window.__big]);
      imports.push(performance.now() - t);
    }
    worker.terminate();
    return { bare, imports };
  });
  out.importWall = median(one.imports);
  out.bare = median(one.bare);
  log(`one 12-MP import: ${ms(out.importWall)}, bare worker work ${ms(out.bare)}, ${ratio(out.importWall, out.bare, 1.2)}`);
  // The pictures drawn for the bench are its own garbage, not the import's: collected first.
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  // Chrome's own tasks from a trace: wall time, and the thread's CPU time, which a busy machine
  // does not stretch.
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await page.evaluate(async () => {
    await window.VELUNE_PHOTOS.importFiles(window.__files);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  const { wall, cpu } = longestTask(mainThreadTasks(JSON.parse(String(await browser.stopTracing())).traceEvents, '/assets/js/photos-v75.js'));
  Object.assign(out, { longest: wall, longestCpu: cpu });
  log(`longest main-thread task during 20 imports: ${ms(out.longest)}, CPU ${ms(out.longestCpu)} (target ≤ 50 ms)`);
  await context.close();
  return out;
}

function table(before, after) {
  const x = (v) => `${v.toFixed(2)}×`;
  const rows = [
    [`${LIBRARY} vs 12 photos → first 12 thumbnails`, (o) => x(o.bigFirst / o.smallFirst), '≤ 1.5×'],
    ['scroll frame p95, loading vs shown', (o) => x(o.scrollLoading / o.scrollLoaded), '≤ 1.5×'],
    ['memory (heap) after all vs after 100', (o) => x(o.afterAll.heap / o.after100.heap), '≤ 1.5×'],
    ['DOM nodes after all vs after 100', (o) => `${o.afterAll.nodes} vs ${o.after100.nodes}`, '—'],
    ['one 12-MP import vs bare worker work', (o) => `${x(o.importWall / o.bare)} (${ms(o.importWall)})`, '≤ 1.2×'],
    ['longest main-thread task, 20 imports (CPU)', (o) => `${ms(o.longest)} (${ms(o.longestCpu)})`, '≤ 50 ms'],
  ];
  console.log('\n| Figure | Before | After | Target |\n|---|---|---|---|');
  // A figure left out of the run (BENCH_ONLY) is a dash.
  const shown = (cell, o) => {
    try {
      return cell(o).includes('NaN') ? '—' : cell(o);
    } catch {
      return '—';
    }
  };
  for (const [name, cell, target] of rows) console.log(`| ${name} | ${shown(cell, before)} | ${shown(cell, after)} | ${target} |`);
  if (before.longest > 0) console.log(`| longest task, after vs before | | ${x(after.longest / before.longest)} | |`);
}

const baseline = process.env.VELUNE_BASELINE_WEB || (process.env.VELUNE_BASELINE_REF && buildTreeOf(process.env.VELUNE_BASELINE_REF));
const host = await startHost();
const browser = await launchChromium();
try {
  if (baseline) {
    // The current build goes through the same interception as the old one.
    const current = process.env.VELUNE_CURRENT_WEB || path.join(ROOT, 'build/linux/web');
    const before = await measure(browser, baseline, 'before');
    const after = await measure(browser, current, 'after');
    table(before, after);
  } else {
    await measure(browser, null, 'this build');
  }
} finally {
  await browser.close();
  await host.stop();
}
