// Benchmarks of the page foundation in Chromium against the real host, each figure beside its
// target as a ratio from the same run:
//   - gate: first contentful paint beside a small static page with a password form (≤ 1.5×), the
//     longest task from navigation until the page is quiet (≤ 50 ms), the end of app.js's boot;
//   - unlock: from the submission of the password to the site shown, beyond the password hashing
//     measured in the same page (≤ 100 ms);
//   - studioLoad and studioPersist on the built-in content and on a record of 5 000 items (saved
//     as loaded, saved again unchanged, saved after one change), beside the bare JSON and storage
//     calls on the same text.
// With VELUNE_BASELINE_HOST_BIN (another build of the host) the page figures are measured for both
// builds in the same browser, and the store is also bundled from VELUNE_BASELINE_REF (a git ref,
// default main), so the before/after ratios come from one run:
//   VELUNE_BASELINE_HOST_BIN=/work/main/build/linux/host/velune \
//     unshare -n sh -c 'ip link set lo up && node bench/page/boot-and-store.mjs'
// (own network namespace: the host binds its fixed port). BENCH_RUNS sets the page loads per build.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { build } from 'esbuild';
import { HOST_BIN, ROOT, startHost, tempDir } from '../../tests/support/host.mjs';
import { ACCESS_PASSWORD, PAGE_URL, launchChromium, waitOpen } from '../../tests/support/browser.mjs';
import { median, ms, times, verdict } from './figures.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 9);
const BASELINE_BIN = process.env.VELUNE_BASELINE_HOST_BIN || '';
const BASELINE_REF = process.env.VELUNE_BASELINE_REF || 'main';
const TARGET = { fcpRatio: 1.5, longTaskMs: 50, unlockBeyondHashMs: 100, persistRatio: 0.3 };

// A page as small as a password form gets, served beside the host.
const STATIC_PAGE = `<!doctype html><html lang="fr"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1"><title>Entrée</title>
<style>body{margin:0;min-height:100vh;display:grid;place-items:center;background:#241924;color:#fff9f7;font:16px/1.4 sans-serif}</style>
</head><body><form><h1>Entrée</h1><label for="p">Mot de passe</label> <input id="p" type="password" autofocus> <button>Entrer</button></form></body></html>`;
const STATIC_PORT = 37655;

function serveStaticPage() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-cache' });
    res.end(STATIC_PAGE);
  });
  return new Promise((resolve) => server.listen(STATIC_PORT, '127.0.0.1', () => resolve(server)));
}

// Long tasks from the first script on; the page's own observer sees the ones before it too.
function watchLongTasks() {
  window.__longTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long task timing: the figure stays empty.
  }
}

async function loadFigures(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript(watchLongTasks);
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  // Quiet: the boot has ended (its last steps may come after load) and what the scripts scheduled
  // after it has run. The static page has no boot.
  if (url === PAGE_URL) await page.waitForFunction(() => performance.getEntriesByName('velune:boot-end').length > 0, null, { timeout: 20_000 });
  await page.waitForTimeout(1000);
  const figures = await page.evaluate(() => ({
    fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
    bootEnd: performance.getEntriesByName('velune:boot-end')[0]?.startTime,
    dcl: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
    longest: Math.max(0, ...window.__longTasks),
  }));
  return { context, page, figures };
}

// The same PBKDF2 the gate runs on what was typed, timed in the page.
function timeHash(password) {
  const { salt, iterations } = window.VELUNE_DATA.access;
  const b64 = salt.replace(/-/g, '+').replace(/_/g, '/');
  const bytes = Uint8Array.from(atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4)), (c) => c.charCodeAt(0));
  const t0 = performance.now();
  return crypto.subtle
    .importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits'])
    .then((key) => crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: bytes, iterations }, key, 256))
    .then(() => performance.now() - t0);
}

// From the submission to the first frame after the gate is hidden.
function watchUnlock() {
  window.__unlock = {};
  window.addEventListener('submit', () => (window.__unlock.submitted = performance.now()), true);
  const gate = document.getElementById('gate');
  new MutationObserver(() => {
    if (!gate.hidden || window.__unlock.hidden) return;
    window.__unlock.hidden = performance.now();
    requestAnimationFrame(() => setTimeout(() => (window.__unlock.shown = performance.now()), 0));
  }).observe(gate, { attributes: true, attributeFilter: ['hidden'] });
}

async function unlockFigures(page) {
  const hash = await page.evaluate(timeHash, ACCESS_PASSWORD);
  await page.evaluate(watchUnlock);
  await page.fill('#password', ACCESS_PASSWORD);
  await page.click('.gate__enter');
  await waitOpen(page);
  await page.waitForFunction(() => window.__unlock.shown !== undefined);
  const { submitted, shown } = await page.evaluate(() => window.__unlock);
  return { hash, unlock: shown - submitted };
}

// One static page load, one gate load and one unlock with a host of the given build.
async function pageRun(browser, bin) {
  const host = await startHost({ bin });
  try {
    const plain = await loadFigures(browser, `http://127.0.0.1:${STATIC_PORT}/`);
    await plain.context.close();
    const gate = await loadFigures(browser, PAGE_URL);
    const unlock = await unlockFigures(gate.page);
    await gate.context.close();
    return { staticFcp: plain.figures.fcp, ...gate.figures, ...unlock };
  } finally {
    await host.stop();
  }
}

function pageSummary(rows) {
  const pick = (key) => median(rows.map((r) => r[key]));
  return {
    staticFcp: pick('staticFcp'),
    fcp: pick('fcp'),
    fcpRatio: median(rows.map((r) => r.fcp / r.staticFcp)),
    longest: pick('longest'),
    bootEnd: pick('bootEnd'),
    dcl: pick('dcl'),
    hash: pick('hash'),
    unlock: pick('unlock'),
    beyondHash: median(rows.map((r) => r.unlock - r.hash)),
  };
}

// Builds alternate run by run, so that both meet the same machine load.
async function benchPages(browser, builds) {
  const rows = Object.fromEntries(Object.keys(builds).map((name) => [name, []]));
  for (let i = 0; i < RUNS; i += 1) {
    for (const [name, bin] of Object.entries(builds)) rows[name].push(await pageRun(browser, bin));
  }
  return Object.fromEntries(Object.entries(rows).map(([name, r]) => [name, pageSummary(r)]));
}

// The store modules of a git ref, for the baseline's studio.
function sourcesOf(ref) {
  const dir = tempDir('velune-bench-src-');
  const tar = execFileSync('git', ['-C', ROOT, 'archive', ref, 'web/js'], { maxBuffer: 64 << 20 });
  execFileSync('tar', ['-x', '-C', dir], { input: tar });
  return dir;
}

async function storeBundle(root) {
  const result = await build({
    stdin: {
      contents: `
        import { createStudio } from './web/js/lib/store/studio.js';
        import { buildContent } from './web/js/lib/data/content.js';
        window.__bench = { createStudio, buildContent };`,
      resolveDir: root,
    },
    bundle: true,
    format: 'iife',
    write: false,
  });
  return result.outputFiles[0].text;
}

// Runs in the page with one studio bundle loaded: every figure is a median of `runs`.
function measureStore(runs) {
  const { createStudio, buildContent } = window.__bench;
  const data = buildContent({ buildDate: '2026-12-15', access: {} });
  const KEY = 'velune-user-content-v1';
  const env = {
    data,
    storage: localStorage,
    dispatch: (n, d) => window.dispatchEvent(new CustomEvent(n, { detail: d })),
    message() {},
    syncApplying: () => false,
    onProfileChange() {},
  };
  const time = (fn) => {
    const t0 = performance.now();
    fn();
    return performance.now() - t0;
  };
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  function measure(seedText) {
    const f = { load: [], persist: [], again: [], changed: [], rawLoad: [], rawPersist: [] };
    for (let i = 0; i < runs; i += 1) {
      if (seedText == null) localStorage.removeItem(KEY);
      else localStorage.setItem(KEY, seedText);
      const studio = createStudio(env);
      f.load.push(time(() => studio.studioLoad()));
      f.persist.push(time(() => studio.studioPersist()));
      f.again.push(time(() => studio.studioPersist()));
      studio.userContent.ideas.push({ id: `typed-${i}`, title: 'Un mot de plus' });
      f.changed.push(time(() => studio.studioPersist()));
      f.rawLoad.push(time(() => JSON.parse(localStorage.getItem(KEY))));
      const value = JSON.parse(localStorage.getItem(KEY));
      value.ideas.push({ id: `raw-${i}` });
      f.rawPersist.push(time(() => localStorage.setItem(KEY, JSON.stringify(value))));
    }
    return { ...Object.fromEntries(Object.entries(f).map(([k, v]) => [k, med(v)])), bytes: localStorage.getItem(KEY).length };
  }
  const builtIn = measure(null);
  const record = { ideas: [], wordSets: [], bookTextSets: [], storyItems: [], giftSets: [], bookSets: [], calendar: [] };
  const kinds = Object.keys(record);
  for (let i = 0; i < 5000; i += 1) {
    const kind = kinds[i % kinds.length];
    record[kind].push({
      id: `item-${i}`,
      title: `Souvenir numéro ${i}`,
      text: 'Une soirée au bord de la Vilaine, à compter les lampadaires. '.repeat(3),
      createdAt: 1700000000000 + i,
      updatedAt: 1700000000000 + i,
      createdBy: 'tavrin',
      updatedBy: 'quenda',
    });
  }
  const large = measure(JSON.stringify(record));
  localStorage.removeItem(KEY);
  return { builtIn, large };
}

async function benchStore(browser, bundles) {
  const host = await startHost();
  const out = {};
  try {
    // Alternated, so that both studios meet the same machine load.
    for (let round = 0; round < 3; round += 1) {
      for (const [name, bundle] of Object.entries(bundles)) {
        const context = await browser.newContext();
        const page = await context.newPage();
        await page.goto(PAGE_URL);
        await page.addScriptTag({ content: bundle });
        (out[name] ||= []).push(await page.evaluate(measureStore, Math.max(5, Math.round(RUNS / 2))));
        await context.close();
      }
    }
  } finally {
    await host.stop();
  }
  // Median over the rounds, figure by figure.
  const merged = {};
  for (const [name, rounds] of Object.entries(out)) {
    merged[name] = {};
    for (const part of ['builtIn', 'large']) {
      merged[name][part] = Object.fromEntries(Object.keys(rounds[0][part]).map((k) => [k, median(rounds.map((r) => r[part][k]))]));
    }
  }
  return merged;
}

function printPage(name, p) {
  console.log(`${name}:`);
  console.log(
    `  gate FCP ${ms(p.fcp)}, ${times(p.fcpRatio)} the static page's ${ms(p.staticFcp)} (target ≤ ${TARGET.fcpRatio}×: ${verdict(p.fcpRatio <= TARGET.fcpRatio)})`,
  );
  console.log(
    `  longest task until quiet ${ms(p.longest)}, ${times(p.longest / TARGET.longTaskMs)} the ${TARGET.longTaskMs} ms budget (target ≤ 1×: ${verdict(p.longest <= TARGET.longTaskMs)})`,
  );
  console.log(
    `  unlock → site shown ${ms(p.unlock)}, ${ms(p.beyondHash)} beyond the password hashing (${ms(p.hash)}), ${times(p.beyondHash / TARGET.unlockBeyondHashMs)} the ${TARGET.unlockBeyondHashMs} ms budget (target ≤ 1×: ${verdict(p.beyondHash <= TARGET.unlockBeyondHashMs)})`,
  );
  console.log(`  end of app.js boot ${ms(p.bootEnd)}; DOMContentLoaded end ${ms(p.dcl)}`);
}

function printStore(name, s) {
  for (const [label, r] of Object.entries({ 'built-in content': s.builtIn, '5 000 items': s.large })) {
    console.log(
      `  ${name}, ${label} (${(r.bytes / 1024).toFixed(0)} KiB): studioLoad ${ms(r.load)} (${times(r.load / r.rawLoad)} bare parse); ` +
        `studioPersist as loaded ${ms(r.persist)}, again unchanged ${ms(r.again)}, after one change ${ms(r.changed)} ` +
        `(bare stringify+write ${ms(r.rawPersist)})`,
    );
  }
}

const server = await serveStaticPage();
const browser = await launchChromium();
try {
  const builds = BASELINE_BIN ? { baseline: BASELINE_BIN, current: HOST_BIN } : { current: HOST_BIN };
  const pages = await benchPages(browser, builds);
  for (const [name, p] of Object.entries(pages)) printPage(`${name} (${builds[name]})`, p);
  if (pages.baseline) {
    const [b, c] = [pages.baseline, pages.current];
    console.log(
      `  current/baseline: gate FCP ${times(c.fcp / b.fcp)}, longest task ${times(c.longest / b.longest)}, ` +
        `unlock beyond hashing ${times(c.beyondHash / b.beyondHash)}, boot end ${times(c.bootEnd / b.bootEnd)}`,
    );
  }

  const bundles = { current: await storeBundle(ROOT) };
  let baselineSources = null;
  if (BASELINE_BIN) {
    baselineSources = sourcesOf(BASELINE_REF);
    bundles.baseline = await storeBundle(baselineSources);
  }
  const store = await benchStore(browser, bundles);
  console.log('store:');
  if (store.baseline) printStore(`baseline (${BASELINE_REF})`, store.baseline);
  printStore('current', store.current);
  if (store.baseline) {
    const [b, c] = [store.baseline.large, store.current.large];
    const ratio = c.persist / b.persist;
    console.log(
      `  5 000 items, studioPersist current/baseline: as loaded ${times(ratio)} (target ≤ ${TARGET.persistRatio}×: ${verdict(ratio <= TARGET.persistRatio)}), ` +
        `again unchanged ${times(c.again / b.again)}, after one change ${times(c.changed / b.changed)}`,
    );
  }
  if (baselineSources) fs.rmSync(baselineSources, { recursive: true, force: true });
} finally {
  await browser.close();
  server.close();
}
