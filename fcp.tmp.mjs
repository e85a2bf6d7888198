import { startHost } from './tests/support/host.mjs';
import { PAGE_URL, launchChromium } from './tests/support/browser.mjs';
const host = await startHost(); const browser = await launchChromium();
const res = [];
for (let i = 0; i < 5; i++) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.goto(PAGE_URL);
  await page.waitForLoadState('load');
  await page.waitForTimeout(300);
  res.push(await page.evaluate(() => {
    const p = performance.getEntriesByType('paint').map(e => `${e.name}=${e.startTime.toFixed(0)}`);
    const nav = performance.getEntriesByType('navigation')[0];
    const long = performance.getEntriesByType('longtask')?.length;
    return [p.join(' '), `dcl=${nav.domContentLoadedEventEnd.toFixed(0)}`, `load=${nav.loadEventEnd.toFixed(0)}`].join(' ');
  }));
  await context.close();
}
console.log(res.join('\n'));
await browser.close(); await host.stop();
