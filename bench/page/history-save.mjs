// Benchmark of a save with the local history kept, in Chromium: a record of 5 000 items whose
// history database is full (30 versions of every item, pruned to the size cap), one item changed
// and saved, beside the same save by a store that keeps no history, alternated in one page.
// Figures: studioPersist with history / without (target ≤ 1.2×), and the history's own work once
// the save has answered (compare, IndexedDB write), which runs off the save's path.
//   node bench/page/history-save.mjs        (serves build/linux/web on a loopback port)
// BENCH_RUNS sets the saves measured per store.
import { build } from 'esbuild';
import { ROOT } from '../../tests/support/host.mjs';
import { launchChromium } from '../../tests/support/browser.mjs';
import { serveStatic } from '../../tests/support/static-site.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 15);
const TARGET_RATIO = 1.2;
const PORT = 37921;

async function bundle() {
  const result = await build({
    stdin: {
      contents: `
        import { createStudio } from './web/js/lib/store/studio.js';
        import { buildContent } from './web/js/lib/data/content.js';
        import { createHistoryKeeper } from './web/js/lib/history/keeper.js';
        import { createHistoryStore } from './web/js/lib/history/store.js';
        window.__bench = { createStudio, buildContent, createHistoryKeeper, createHistoryStore };`,
      resolveDir: ROOT,
    },
    bundle: true,
    format: 'iife',
    write: false,
  });
  return result.outputFiles[0].text;
}

// Runs in the page: fills the history, then alternates saves with and without it.
async function measure(runs) {
  const { createStudio, buildContent, createHistoryKeeper, createHistoryStore } = window.__bench;
  const data = buildContent({ buildDate: '2026-12-15', access: {} });
  const KEY = 'velune-user-content-v1';
  const record = { ideas: [], wordSets: [], bookTextSets: [], storyItems: [], giftSets: [], bookSets: [], calendar: [], deletedItems: [] };
  const kinds = Object.keys(record).filter((k) => k !== 'deletedItems');
  const KIND_OF = {
    ideas: 'idea',
    wordSets: 'word',
    bookTextSets: 'bookText',
    storyItems: 'story',
    giftSets: 'gift',
    bookSets: 'book',
    calendar: 'calendar',
  };
  const item = (i, v) => ({
    id: `item-${i}`,
    title: `Souvenir numéro ${i}`,
    text: `Version ${v}. ${'Une soirée au bord de la Vilaine, à compter les lampadaires. '.repeat(3)}`,
    createdAt: 1700000000000 + i,
    updatedAt: 1700000000000 + i + v,
    createdBy: 'tavrin',
    updatedBy: 'quenda',
  });
  for (let i = 0; i < 5000; i += 1) record[kinds[i % kinds.length]].push(item(i, 30));
  localStorage.setItem(KEY, JSON.stringify(record));

  // A full history: 30 earlier versions of every item, straight into the database.
  const store = createHistoryStore({ indexedDB });
  await store.prune(Date.now());
  const now = Date.now();
  for (let v = 0; v < 30; v += 1) {
    const versions = [];
    for (let i = 0; i < 5000; i += 1) {
      const kind = KIND_OF[kinds[i % kinds.length]];
      const it = item(i, v);
      versions.push({
        key: `${kind}:${it.id}`,
        kind,
        itemId: it.id,
        item: it,
        by: 'quenda',
        madeAt: it.updatedAt,
        device: 'dev',
        cause: 'edit',
        at: now - (30 - v) * 60000,
        replacedBy: 'quenda',
        size: 240,
      });
    }
    await store.write({ versions, deletions: [], origins: [] });
  }
  const pruned = await store.prune(Date.now());

  const base = { data, storage: localStorage, dispatch() {}, message() {}, syncApplying: () => false, onProfileChange() {} };
  const plain = createStudio(base);
  plain.studioLoad();
  const startText = localStorage.getItem(KEY);
  const keeper = createHistoryKeeper({
    store,
    initialRecord: () => JSON.parse(startText),
    now: () => Date.now(),
    deviceId: () => 'dev',
    profile: () => 'tavrin',
    schedule: (run) => setTimeout(run, 0),
    onConflicts() {},
    onFailure(message) {
      throw new Error(message);
    },
    onChange() {},
  });
  const kept = createStudio({ ...base, onWrite: (text, source) => keeper.written(text, source) });
  kept.studioLoad();
  const time = (fn) => {
    const t0 = performance.now();
    fn();
    return performance.now() - t0;
  };
  const f = { with: [], without: [], after: [] };
  const pair = [
    ['without', plain],
    ['with', kept],
  ];
  for (let r = 0; r < runs; r += 1) {
    // Each save starts from the same quiet page, in turn first and second, so neither pays for the
    // other's garbage more often.
    for (const [name, studio] of r % 2 ? [...pair].reverse() : pair) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const list = studio.userContent.ideas;
      list[r % list.length] = { ...list[r % list.length], text: `Réécrit ${name} ${r}`, updatedAt: Date.now() };
      f[name].push(time(() => studio.studioPersist()));
      if (name === 'with') {
        const t0 = performance.now();
        await keeper.whenIdle();
        f.after.push(performance.now() - t0);
      }
    }
  }
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { with: med(f.with), without: med(f.without), after: med(f.after), bytes: startText.length, pruned };
}

const server = await serveStatic(PORT);
const browser = await launchChromium();
try {
  const code = await bundle();
  const page = await (await browser.newContext()).newPage();
  await page.goto(`http://127.0.0.1:${PORT}/release-notes.txt`);
  await page.addScriptTag({ content: code });
  const r = await page.evaluate(measure, RUNS);
  const ratio = r.with / r.without;
  console.log(
    `record: 5 000 items, ${(r.bytes / 1e6).toFixed(1)} MB; history filled with 150 000 versions, pruned by the bounds: ${r.pruned.versions} dropped`,
  );
  console.log(`studioPersist after one change: with history ${r.with.toFixed(1)} ms, without ${r.without.toFixed(1)} ms`);
  console.log(`ratio ${ratio.toFixed(2)}× (target ≤ ${TARGET_RATIO}×: ${ratio <= TARGET_RATIO ? 'met' : 'NOT met'})`);
  console.log(`history work after the save's answer (compare + IndexedDB write): ${r.after.toFixed(1)} ms`);
} finally {
  await browser.close();
  await server.close();
}
