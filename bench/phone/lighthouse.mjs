// Lighthouse's audit of the page as the couple's relay serves it (--serve-page): performance,
// accessibility and best practices, on Lighthouse's mobile settings (a mid-range phone on a slow
// 4G link, simulated). Prints the three scores and the audits that cost points.
//   unshare -n sh -c 'ip link set lo up && node bench/phone/lighthouse.mjs'
// (own network namespace: the relay listens on 127.0.0.1:8787). VELUNE_CHROMIUM picks the browser.
import lighthouse from 'lighthouse';
import { chromium } from 'playwright-core';
import { startRelay } from '../../tests/relay/relay-fixture.mjs';
import { CHROMIUM } from '../../tests/support/browser.mjs';
import { WEB_ROOT } from '../../tests/support/static-site.mjs';
import { lookOnline } from '../../tests/support/network.mjs';

const CATEGORIES = ['performance', 'accessibility', 'best-practices'];

// startRelay ends its relay with the scope it is given.
const cleanups = [];
const scope = { after: (fn) => cleanups.push(fn) };

lookOnline();
const relay = await startRelay(scope, { listen: '127.0.0.1:8787', args: ['--serve-page', WEB_ROOT] });
const PORT = 9333;
const browser = await chromium.launch({ ...CHROMIUM, args: [...CHROMIUM.args, `--remote-debugging-port=${PORT}`] });
try {
  const { lhr } = await lighthouse(`${relay.url}/`, { port: PORT, output: 'json', logLevel: 'error', onlyCategories: CATEGORIES });
  for (const id of CATEGORIES) {
    const category = lhr.categories[id];
    console.log(`${category.title}: ${Math.round(category.score * 100)}`);
    const lost = category.auditRefs
      .map((ref) => lhr.audits[ref.id])
      .filter((audit) => audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== 'informative' && audit.scoreDisplayMode !== 'manual');
    for (const audit of lost) console.log(`  - ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ''}`);
  }
} finally {
  await browser.close();
  for (const fn of cleanups.reverse()) await fn();
}
