// The gate's two figures in Chromium against the real host, each beside its target as a ratio from
// the same run:
//   - the longest main-thread task from the gate's first paint to the boot's end (the
//     `velune:boot-end` mark), and up to the page quiet after it (≤ 100 ms), in wall time (long
//     task timing) and, from a traced load, in main-thread CPU time, which a busy machine does not
//     stretch;
//   - the gate's first contentful paint beside the document's floor (≤ 1.2×): a page made of the
//     same built head, sheets and fonts and the gate screen's markup (everything in the body before
//     the site), with no site and no scripts. Both pages go through the same small server in front
//     of the host, so they are served alike.
// With VELUNE_BASELINE_HOST_BIN (another build of the host) both builds are measured in the same
// browser, run by run, so the before/after ratios come from one run:
//   VELUNE_BASELINE_HOST_BIN=/work/main/build/linux/host/velune \
//     unshare -n sh -c 'ip link set lo up && exec "$@"' sh node bench/page/gate-bench.mjs
// (own network namespace: the host binds its fixed port). BENCH_RUNS sets the page loads per build.
import http from 'node:http';
import { HOST_BIN, ORIGIN, startHost } from '../../tests/support/host.mjs';
import { PAGE_URL, launchChromium } from '../../tests/support/browser.mjs';
import { longestTask, mainThreadTasks, median, ms, times, verdict } from './figures.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 9);
const BASELINE_BIN = process.env.VELUNE_BASELINE_HOST_BIN || '';
const TARGET = { fcpRatio: 1.2, longTaskMs: 100 };
const FRONT_PORT = 37656;
// At the root, as the page is: its sheets and fonts are addressed relative to it.
const FLOOR_PATH = '/__bench-floor.html';
const HOST_NAME = new URL(ORIGIN).host;

// The floor of the document: its head without scripts, its body's own attributes, and what the body
// holds before the site (the gate and the decor drawn behind it), without scripts.
export function floorPage(html) {
  const noScripts = (text) => text.replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '');
  const head = html.match(/<head>([\s\S]*?)<\/head>/i);
  const body = html.match(/<body([^>]*)>([\s\S]*?)<div id="site"/i);
  if (!head || !body) throw new Error('the served page has no head or no site to cut before');
  return `<!doctype html>\n<html lang="fr">\n<head>${noScripts(head[1])}</head>\n<body${body[1]}>${noScripts(body[2])}</body>\n</html>\n`;
}

// A server in front of the host: every request goes to the host as if made to it, but the floor,
// which is cut from the host's own page once.
async function serveFront() {
  const pageHtml = await (await fetch(`${ORIGIN}/`)).text();
  const floor = Buffer.from(floorPage(pageHtml));
  const server = http.createServer((req, res) => {
    if (req.url === FLOOR_PATH) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', 'Content-Length': floor.length });
      res.end(floor);
      return;
    }
    const headers = { ...req.headers, host: HOST_NAME };
    if (headers.origin) headers.origin = ORIGIN;
    if (headers.referer) headers.referer = ORIGIN + new URL(headers.referer).pathname;
    const upstream = http.request({ host: '127.0.0.1', port: new URL(ORIGIN).port, method: req.method, path: req.url, headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => res.destroy());
    req.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(FRONT_PORT, '127.0.0.1', resolve));
  return server;
}

// Long tasks with their start, from the first script on (buffered: the ones before it too).
function watchLongTasks() {
  window.__longTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long task timing: the figures stay empty.
  }
}

// The page's main-thread tasks from a trace, and the times of the first paint and of the boot's end
// on the trace's clock.
function tracedTasks(events) {
  const tasks = mainThreadTasks(events, '/assets/js/app.js');
  const at = (name) => events.find((e) => e.pid === tasks[0]?.pid && e.name === name && e.ph !== 'X')?.ts;
  return { fcp: at('firstContentfulPaint'), bootEnd: at('velune:boot-end'), tasks };
}

// The longest task, wall and CPU, among those that reach past the first paint (and, with `until`,
// that start before it).
const longestTraced = ({ fcp, tasks }, until = Infinity) => longestTask(tasks.filter((t) => t.ts + t.dur > fcp && t.ts < until));

async function load(browser, url, booted, traced = false) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript(watchLongTasks);
  const page = await context.newPage();
  let cdp = null;
  const events = [];
  if (traced) {
    cdp = await context.newCDPSession(page);
    cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
    await cdp.send('Tracing.start', {
      categories: 'devtools.timeline,disabled-by-default-devtools.timeline,blink.user_timing,loading',
      transferMode: 'ReportEvents',
    });
  }
  try {
    await page.goto(url, { waitUntil: 'load' });
    if (booted) await page.waitForFunction(() => performance.getEntriesByName('velune:boot-end').length > 0, null, { timeout: 20_000 });
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0, null, { timeout: 20_000 });
    // Quiet: what the boot's end set going (the polish layer, the photos) has run.
    if (booted) await page.waitForTimeout(1000);
    const figures = await page.evaluate(() => {
      const fcp = performance.getEntriesByName('first-contentful-paint')[0].startTime;
      const bootEnd = performance.getEntriesByName('velune:boot-end')[0]?.startTime;
      // A task counts when any of it falls after the first paint (and, for the boot, before its end).
      const after = window.__longTasks.filter(([start, length]) => start + length > fcp);
      return {
        fcp,
        bootEnd,
        toBootEnd: Math.max(0, ...after.filter(([start]) => start < bootEnd).map(([, length]) => length)),
        toQuiet: Math.max(0, ...after.map(([, length]) => length)),
      };
    });
    if (!cdp) return figures;
    const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await complete;
    const trace = tracedTasks(events);
    const toBootEnd = longestTraced(trace, trace.bootEnd);
    const toQuiet = longestTraced(trace);
    return { ...figures, cpuToBootEnd: toBootEnd.cpu, cpuToQuiet: toQuiet.cpu };
  } finally {
    await context.close();
  }
}

// The paints of the floor and of the gate through the front server, then the gate from the host
// itself, plain and traced.
async function run(browser, bin) {
  const host = await startHost({ bin });
  let front;
  try {
    front = await serveFront();
    const floor = await load(browser, `http://127.0.0.1:${FRONT_PORT}${FLOOR_PATH}`, false);
    const fronted = await load(browser, `http://127.0.0.1:${FRONT_PORT}/`, false);
    const direct = await load(browser, PAGE_URL, true);
    const traced = await load(browser, PAGE_URL, true, true);
    return {
      floor: floor.fcp,
      fcp: fronted.fcp,
      ratio: fronted.fcp / floor.fcp,
      ...pick(direct, ['toBootEnd', 'toQuiet', 'bootEnd']),
      ...pick(traced, ['cpuToBootEnd', 'cpuToQuiet']),
    };
  } finally {
    if (front) await new Promise((resolve) => front.close(resolve));
    await host.stop();
  }
}

const pick = (o, keys) => Object.fromEntries(keys.map((k) => [k, o[k]]));

function summary(rows) {
  const keys = Object.keys(rows[0]);
  return Object.fromEntries(keys.map((k) => [k, median(rows.map((r) => r[k]))]));
}

function print(name, s) {
  console.log(`${name}:`);
  console.log(
    `  gate FCP ${ms(s.fcp)}, ${times(s.ratio)} the floor's ${ms(s.floor)} (target ≤ ${TARGET.fcpRatio}×: ${verdict(s.ratio <= TARGET.fcpRatio)})`,
  );
  console.log(
    `  longest task from the gate's paint to the boot's end ${ms(s.toBootEnd)}, ${times(s.toBootEnd / TARGET.longTaskMs)} the ${TARGET.longTaskMs} ms budget ` +
      `(target ≤ 1×: ${verdict(s.toBootEnd <= TARGET.longTaskMs)}); until quiet after it ${ms(s.toQuiet)}; boot end at ${ms(s.bootEnd)}`,
  );
  console.log(
    `  the same in main-thread CPU time (traced load, which a busy machine does not stretch): to the boot's end ${ms(s.cpuToBootEnd)}, until quiet ${ms(s.cpuToQuiet)}`,
  );
  console.log('  (wall figures count long tasks only, those over 50 ms: 0 means none)');
}

const browser = await launchChromium();
try {
  const builds = BASELINE_BIN ? { baseline: BASELINE_BIN, current: HOST_BIN } : { current: HOST_BIN };
  const rows = Object.fromEntries(Object.keys(builds).map((name) => [name, []]));
  // Builds alternate run by run, so that both meet the same machine load.
  for (let i = 0; i < RUNS; i += 1) {
    for (const [name, bin] of Object.entries(builds)) rows[name].push(await run(browser, bin));
  }
  const sums = Object.fromEntries(Object.entries(rows).map(([name, r]) => [name, summary(r)]));
  for (const [name, s] of Object.entries(sums)) print(`${name} (${builds[name]})`, s);
  if (sums.baseline) {
    const [b, c] = [sums.baseline, sums.current];
    console.log(
      `current/baseline: gate FCP ratio to floor ${times(b.ratio)} → ${times(c.ratio)}; ` +
        `longest task to boot end ${ms(b.toBootEnd)} → ${ms(c.toBootEnd)} (${times(c.toBootEnd / b.toBootEnd)}), ` +
        `until quiet ${ms(b.toQuiet)} → ${ms(c.toQuiet)}; in CPU time to boot end ${ms(b.cpuToBootEnd)} → ${ms(c.cpuToBootEnd)} ` +
        `(${times(c.cpuToBootEnd / b.cpuToBootEnd)}), until quiet ${ms(b.cpuToQuiet)} → ${ms(c.cpuToQuiet)} (${times(c.cpuToQuiet / b.cpuToQuiet)})`,
    );
  }
} finally {
  await browser.close();
}
