// Benchmarks of the page foundation in Chromium against the real host:
//   - boot: navigation start to the end of app.js's boot sequence;
//   - studioLoad and studioPersist on the built-in content and on a record of 5 000 items,
//     each beside a baseline of the bare JSON parse/stringify and storage call on the same text.
// Run inside its own network namespace (the host binds the fixed port):
//   unshare -n sh -c 'ip link set lo up && node bench/page/boot-and-store.mjs'
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from '../../tests/support/host.mjs';
import { PAGE_URL, launchChromium } from '../../tests/support/browser.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const RUNS = Number(process.env.BENCH_RUNS || 15);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (v) => `${v.toFixed(2)} ms`;

async function storeBundle() {
  const result = await build({
    stdin: {
      contents: `
        import { createStudio } from './web/js/lib/store/studio.js';
        import { buildContent } from './web/js/lib/data/content.js';
        window.__bench = { createStudio, buildContent };`,
      resolveDir: ROOT,
    },
    bundle: true,
    format: 'iife',
    write: false,
  });
  return result.outputFiles[0].text;
}

async function benchBoot(browser) {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(PAGE_URL);
    times.push(await page.evaluate(() => performance.getEntriesByName('velune:boot-end')[0].startTime));
    const dcl = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd);
    times.dcl = (times.dcl || []).concat(dcl);
    await context.close();
  }
  return { boot: median(times), dcl: median(times.dcl) };
}

async function benchStore(browser, bundle) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(PAGE_URL);
  await page.addScriptTag({ content: bundle });
  const result = await page.evaluate((runs) => {
    const { createStudio, buildContent } = window.__bench;
    const data = buildContent({ buildDate: '2026-12-15', access: {} });
    const KEY = 'velune-user-content-v1';
    const env = { data, storage: localStorage, dispatch: (n, d) => window.dispatchEvent(new CustomEvent(n, { detail: d })), message() {}, syncApplying: () => false, onProfileChange() {} };
    const time = (fn) => {
      const t0 = performance.now();
      fn();
      return performance.now() - t0;
    };
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    function measure(seedText) {
      const load = [];
      const persist = [];
      const rawLoad = [];
      const rawPersist = [];
      for (let i = 0; i < runs; i += 1) {
        if (seedText == null) localStorage.removeItem(KEY);
        else localStorage.setItem(KEY, seedText);
        const studio = createStudio(env);
        load.push(time(() => studio.studioLoad()));
        persist.push(time(() => studio.studioPersist()));
        rawLoad.push(time(() => JSON.parse(localStorage.getItem(KEY))));
        const value = JSON.parse(localStorage.getItem(KEY));
        rawPersist.push(time(() => localStorage.setItem(KEY, JSON.stringify(value))));
      }
      return { load: med(load), persist: med(persist), rawLoad: med(rawLoad), rawPersist: med(rawPersist), bytes: localStorage.getItem(KEY).length };
    }
    const builtIn = measure(null);
    const record = { ideas: [], wordSets: [], bookTextSets: [], storyItems: [], giftSets: [], bookSets: [], calendar: [] };
    const kinds = Object.keys(record);
    for (let i = 0; i < 5000; i += 1) {
      const kind = kinds[i % kinds.length];
      record[kind].push({ id: `item-${i}`, title: `Souvenir numéro ${i}`, text: 'Une soirée au bord de la Vilaine, à compter les lampadaires. '.repeat(3), createdAt: 1700000000000 + i, updatedAt: 1700000000000 + i, createdBy: 'tavrin', updatedBy: 'quenda' });
    }
    const large = measure(JSON.stringify(record));
    return { builtIn, large };
  }, RUNS);
  await context.close();
  return result;
}

const host = await startHost();
const browser = await launchChromium();
try {
  const boot = await benchBoot(browser);
  console.log(`boot (navigation start → end of app.js boot), median of ${RUNS}: ${ms(boot.boot)}; DOMContentLoaded end ${ms(boot.dcl)}; boot/DCL ${(boot.boot / boot.dcl).toFixed(2)}`);
  const store = await benchStore(browser, await storeBundle());
  for (const [name, r] of Object.entries({ 'built-in content': store.builtIn, '5 000 items': store.large })) {
    console.log(
      `${name} (${(r.bytes / 1024).toFixed(0)} KiB): studioLoad ${ms(r.load)} (×${(r.load / r.rawLoad).toFixed(2)} of bare parse), ` +
        `studioPersist ${ms(r.persist)} (×${(r.persist / r.rawPersist).toFixed(2)} of bare stringify+write)`,
    );
  }
} finally {
  await browser.close();
  await host.stop();
}
