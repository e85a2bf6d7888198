import { startHost } from '../support/host.mjs';
import { launchChromium, openPage, unlock } from '../support/browser.mjs';
const host = await startHost();
const browser = await launchChromium();
try {
  for (const width of [1280, 390]) {
    const context = await browser.newContext({ reducedMotion: 'reduce', viewport: { width, height: 900 } });
    await context.addInitScript(() => localStorage.setItem('velune-profile-chosen-v1', 'tavrin'));
    const page = await openPage(context, { width, height: 900 });
    page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') console.log('console:', m.text()); });
    await unlock(page);
    await page.waitForTimeout(500);
    for (const id of ['velune', 'prochaines-retrouvailles', 'histoire', 'constellation', 'petits-riens', 'ensemble', 'livres', 'envies', 'livre-nous']) {
      await page.evaluate((i) => document.getElementById(i).scrollIntoView({ block: 'start' }), id);
      await page.waitForTimeout(300);
      await page.screenshot({ path: `/tmp/shots/${width}-${id}.png` });
    }
    await page.evaluate(() => document.querySelector('[data-content-add="calendar"]').click());
    await page.waitForTimeout(400);
    await page.screenshot({ path: `/tmp/shots/${width}-editor-calendar.png` });
    console.log(width, 'errors', page.errors);
    await context.close();
  }
} finally {
  await browser.close();
  await host.stop();
}
