// Frame times while scrolling the whole page with every effect on, beside the same page with
// reduced motion in the same run, at 390 and 1280 px; and the layouts and style recalculations
// the browser counts per scroll frame (DevTools performance metrics).
// Run inside its own network namespace (the host binds the fixed port):
//   unshare -n sh -c 'ip link set lo up && node bench/page/motion-scroll.mjs'
import { startHost } from '../../tests/support/host.mjs';
import { launchChromium, openPage, unlock } from '../../tests/support/browser.mjs';

const STEPS = Number(process.env.BENCH_STEPS || 120);
const BUDGET_MS = 1000 / 60;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};

// Scrolls from top to bottom in STEPS frames, one scroll per frame, and records frame intervals.
function scrollRun(steps) {
  return new Promise((resolve) => {
    const max = document.documentElement.scrollHeight - innerHeight;
    const times = [];
    let i = 0;
    const frame = (t) => {
      times.push(t);
      if (i > steps) {
        resolve(times.slice(1).map((v, k) => v - times[k]));
        return;
      }
      scrollTo({ top: (max * i) / steps, left: 0, behavior: 'instant' });
      i += 1;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

async function measure(browser, width, height, reducedMotion) {
  const context = await browser.newContext({ viewport: { width, height }, reducedMotion });
  await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
  const page = await openPage(context, { width, height });
  await unlock(page);
  await page.waitForTimeout(800);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metric();
  const intervals = await page.evaluate(scrollRun, STEPS);
  const afterRun = await metric();
  await context.close();
  const frames = intervals.length;
  return {
    median: quantile(intervals, 0.5),
    p95: quantile(intervals, 0.95),
    over: intervals.filter((v) => v > BUDGET_MS + 0.5).length / frames,
    layouts: (afterRun.LayoutCount - before.LayoutCount) / frames,
    styles: (afterRun.RecalcStyleCount - before.RecalcStyleCount) / frames,
  };
}

const host = await startHost();
const browser = await launchChromium();
try {
  for (const [width, height] of [
    [390, 844],
    [1280, 800],
  ]) {
    const lively = await measure(browser, width, height, 'no-preference');
    const still = await measure(browser, width, height, 'reduce');
    const line = (name, r) =>
      `${name.padEnd(15)} median ${r.median.toFixed(1).padStart(6)} ms  p95 ${r.p95.toFixed(1).padStart(6)} ms  over 16.7 ms ${(r.over * 100).toFixed(0).padStart(3)} %  layouts/frame ${r.layouts.toFixed(2)}  style recalcs/frame ${r.styles.toFixed(2)}`;
    console.log(`${width} px, ${STEPS} scroll frames`);
    console.log(line('  all effects', lively));
    console.log(line('  reduced motion', still));
    console.log(`  ratio of medians ${(lively.median / still.median).toFixed(2)}`);
  }
} finally {
  await browser.close();
  await host.stop();
}
