// Merge benchmark: mergeCollection and applySnapshot on records of 1 000 and 10 000 items with
// 20 % overlap and 2 000 tombstones, in node and in Chromium (no host needed).
//   node bench/merge/merge-bench.mjs
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../tests/support/browser.mjs';
import { runBench } from './workload.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.BENCH_RUNS || 9);
const ms = (v) => `${v.toFixed(2)} ms`;

function print(where, rows) {
  console.log(`\n${where} (median of ${RUNS})`);
  for (const r of rows) {
    console.log(
      `  ${String(r.n).padStart(6)} items  mergeCollection ${ms(r.collection).padStart(10)}  (${(r.collection / r.collectionBase).toFixed(2)}× a JSON copy of both lists, ${ms(r.collectionBase)})`,
    );
    console.log(
      `  ${' '.repeat(12)}  applySnapshot   ${ms(r.snapshot).padStart(10)}  (${(r.snapshot / r.snapshotBase).toFixed(2)}× a JSON copy of both records, ${ms(r.snapshotBase)})`,
    );
  }
}

print('node', runBench([1000, 10000], RUNS));

const bundle = await build({
  entryPoints: [path.join(here, 'workload.js')],
  bundle: true,
  format: 'iife',
  globalName: '__mergeBench',
  write: false,
  logLevel: 'warning',
});
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  print('chromium', await page.evaluate((runs) => window.__mergeBench.runBench([1000, 10000], runs), RUNS));
} finally {
  await browser.close();
}
