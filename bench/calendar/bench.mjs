// Calendar benchmark (by hand, never in CI): cal28Collect and the full render of the month,
// year and agenda views in Chromium, with the built-in content and with 300 user items.
//   node bench/calendar/bench.mjs [runs]
import { build } from 'esbuild';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../tests/support/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2]) || 40;
const FRAME_MS = 1000 / 60;

const bundle = await build({
  entryPoints: [path.join(root, 'bench/calendar/harness.js')],
  bundle: true,
  format: 'iife',
  write: false,
  target: ['es2020'],
  charset: 'utf8',
});
// The calendar section exactly as the page serves it, with the page's style sheet.
const html = fs.readFileSync(path.join(root, 'web/index.html'), 'utf8');
const section = html.match(/<section id="calendrier"[^]*?<\/section>/)[0];
const css = fs.readFileSync(path.join(root, 'web/css/style.css'), 'utf8');

const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.setContent(`<!doctype html><html lang="fr"><head><meta charset="utf-8"><style>${css}</style></head><body>${section}</body></html>`);
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const { results, floor } = await page.evaluate((n) => window.runCalendarBench(n), runs);
  const fmt = (t) => `${t.median.toFixed(2).padStart(7)} ms (p95 ${t.p95.toFixed(2)})`;
  // Other work on the machine stretches every figure: print the load they were taken under.
  const load = os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(' ');
  console.log(`calendar, ${runs} runs each, median — frame budget ${FRAME_MS.toFixed(1)} ms — load ${load} on ${os.cpus().length} CPUs`);
  console.log('content            view     events   cal28Collect                 render (collect + DOM + layout)   × built-in');
  const base = Object.fromEntries(results.filter((r) => r.content === results[0].content).map((r) => [r.view, r.render.median]));
  for (const r of results) {
    const ratio = (r.render.median / base[r.view]).toFixed(2);
    console.log(`${r.content.padEnd(18)} ${r.view.padEnd(8)} ${String(r.events).padStart(6)}   ${fmt(r.collect)}   ${fmt(r.render)}   ${ratio}`);
  }
  const year = results.filter((r) => r.view === 'year').map((r) => r.render.median);
  const worst = Math.max(...year);
  console.log(`year view: worst median render ${worst.toFixed(2)} ms = ${((worst / FRAME_MS) * 100).toFixed(0)} % of a frame`);
  console.log(`floor (365 bare buttons laid out): ${fmt(floor)}; year view = ${(worst / floor.median).toFixed(1)} × floor`);
} finally {
  await browser.close();
}
