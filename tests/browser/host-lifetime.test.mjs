// The host lives exactly as long as its window: a frozen window (every browser process stopped, its
// connections open, no timer running) keeps it; a closed one ends it; a window whose host ended
// while it was frozen says so and asks nothing more of the port, and whatever took the port since
// learns nothing from it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { randomBytes } from 'node:crypto';
import { ACCESS_PASSWORD, launchChromiumGroup, openPage, passwordField, unlock } from '../support/browser.mjs';
import { ORIGIN, sleep, startHost } from '../support/host.mjs';

const LIVE = `${ORIGIN}/__vl/v1/live`;
const BEAT = `${ORIGIN}/__vl/v1/heartbeat`;
const GONE = "Velune s'est arrêté pendant la mise en veille. Rouvre l'application.";
// Well past the host's 20 s silence limit and its 3 s watchdog tick.
const FROZEN_MS = 45_000;

const seconds = (ms) => (ms / 1000).toFixed(1);

// Resolves with the host's end, or with null once `ms` has passed.
const endWithin = (host, ms) => Promise.race([host.exited, sleep(ms).then(() => null)]);

async function vaultRoundTrip(page, value) {
  return page.evaluate(async (v) => {
    await window.VELUNE_CORE.secretSet('lifetime-probe', v);
    return window.VELUNE_CORE.secretGet('lifetime-probe');
  }, value);
}

// Opens the page on the host, unlocked, once its liveness stream is open.
async function openLivePage(chromium) {
  const context = await chromium.browser.newContext();
  const page = await openPage(context, { goto: false });
  const streamOpen = page.waitForResponse((r) => r.url() === LIVE && r.status() === 200);
  await page.goto(`${ORIGIN}/`);
  await streamOpen;
  await unlock(page);
  return page;
}

describe('the host and its window', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromiumGroup();
  });
  after(() => chromium?.close());

  it('outlives a frozen window, serves it on thaw, and ends within 30 s of its closing', async (t) => {
    const host = await startHost({ keepAlive: false });
    const own = await launchChromiumGroup();
    try {
      const page = await openLivePage(own);
      assert.equal(await vaultRoundTrip(page, 'avant'), 'avant');

      process.kill(-own.pid, 'SIGSTOP');
      const frozenAt = Date.now();
      let ended;
      try {
        ended = await endWithin(host, FROZEN_MS);
      } finally {
        process.kill(-own.pid, 'SIGCONT');
      }
      assert.equal(ended, null, `the host ended ${ended && seconds(ended.at - frozenAt)} s into the freeze`);
      t.diagnostic(`frozen ${seconds(Date.now() - frozenAt)} s: the host still serves`);
      assert.equal(await vaultRoundTrip(page, 'après'), 'après');

      const closedAt = Date.now();
      await own.close();
      const end = await endWithin(host, 60_000);
      assert.ok(end, 'the host outlived its closed window by a minute');
      const lived = end.at - closedAt;
      t.diagnostic(`window closed: the host ended ${seconds(lived)} s later`);
      assert.equal(end.code, 0);
      assert.ok(lived >= 19_000 && lived <= 30_000, `ended ${seconds(lived)} s after the window closed`);
    } finally {
      await own.close();
      await host.stop();
    }
  });

  it('is kept by the heartbeats of a page whose host offers no stream', async () => {
    const host = await startHost({ keepAlive: false });
    const context = await chromium.browser.newContext();
    try {
      await context.route(LIVE, (route) => route.fulfill({ status: 404, body: '' }));
      const page = await openPage(context, { goto: false });
      const beats = [];
      page.on('requestfinished', (r) => r.url() === BEAT && beats.push(Date.now()));
      const loaded = Date.now();
      await page.goto(`${ORIGIN}/`);
      // Beats spanning past the silence limit: without them the host would have ended by then.
      while (!(beats.length > 0 && beats.at(-1) - loaded > 25_000)) {
        assert.equal(host.child.exitCode, null, 'the host ended while the page was beating');
        await page.waitForEvent('requestfinished', { predicate: (r) => r.url() === BEAT, timeout: 30_000 });
      }
      assert.equal(host.child.exitCode, null);
      assert.equal((await fetch(`${ORIGIN}/release-notes.txt`)).status, 200);
    } finally {
      await context.close();
      await host.stop();
    }
  });

  it('tells a window thawed after its host ended, and asks the port nothing more', async () => {
    const host = await startHost({ keepAlive: false });
    const own = await launchChromiumGroup();
    try {
      const page = await openLivePage(own);
      // What the page asks of the host's API once thawed.
      const asked = [];
      let thawed = false;
      page.on('request', (r) => thawed && r.url().startsWith(`${ORIGIN}/__vl/`) && asked.push(new URL(r.url()).pathname));

      process.kill(-own.pid, 'SIGSTOP');
      try {
        host.child.kill('SIGKILL'); // the computer slept for an hour, or the host was ended
        await host.exited;
      } finally {
        thawed = true;
        process.kill(-own.pid, 'SIGCONT');
      }
      const notice = page.getByRole('alert').filter({ hasText: GONE });
      await notice.waitFor({ state: 'visible', timeout: 30_000 });
      assert.equal(await notice.textContent(), GONE);

      // Every later wake-up and vault read stays in the page.
      const read = await page.evaluate(async () => {
        document.dispatchEvent(new Event('resume'));
        window.dispatchEvent(new Event('online'));
        window.dispatchEvent(new PageTransitionEvent('pageshow'));
        try {
          await window.VELUNE_CORE.secretGet('lifetime-probe');
          return 'answered';
        } catch (error) {
          return error.message;
        }
      });
      assert.equal(read, GONE);
      assert.deepEqual(asked, ['/__vl/v1/proof'], 'one challenge, then nothing');
    } finally {
      await own.close();
      await host.stop();
    }
  });

  it('sends nothing secret to a listener that took the port of its killed host', async (t) => {
    const host = await startHost({ keepAlive: false });
    const own = await launchChromiumGroup();
    let recorder;
    try {
      // One window unlocked before the end (its vault is open in the page), one still at its gate:
      // two profiles, each holding its own stream.
      const opened = await openLivePage(own);
      const atGate = await openPage(await own.browser.newContext(), { goto: false });
      const gateStream = atGate.waitForResponse((r) => r.url() === LIVE && r.status() === 200);
      await atGate.goto(`${ORIGIN}/`);
      await gateStream;

      // The browser is stopped for the swap, so the listener is in place before either window can
      // see its stream break.
      process.kill(-own.pid, 'SIGSTOP');
      try {
        host.child.kill('SIGKILL');
        await host.exited;
        recorder = await listenAsEveryone();
      } finally {
        process.kill(-own.pid, 'SIGCONT');
      }
      // Each window says its host has gone (checked last: first, what the listener learnt).
      const noticed = await Promise.all(
        [opened, atGate].map((page) =>
          page
            .getByRole('alert')
            .filter({ hasText: GONE })
            .waitFor({ state: 'visible', timeout: 30_000 })
            .then(
              () => true,
              () => false,
            ),
        ),
      );

      // What the couple may still do: write a secret, lock and unlock, unlock for the first time.
      const SECRET = `secret-${randomBytes(16).toString('hex')}`;
      const written = await opened.evaluate(
        (value) =>
          window.VELUNE_CORE.secretSet('masterKey', value).then(
            () => 'written',
            (error) => error.message,
          ),
        SECRET,
      );
      // Code the page loads only when asked (the QR reader of a browser without a barcode detector)
      // would run in its origin: the new listener is not asked for it.
      const scanned = await opened.evaluate(async () => {
        delete window.BarcodeDetector;
        try {
          await window.VELUNE_QR.scanImageFile(new File([new Uint8Array(64)], 'qr.png', { type: 'image/png' }));
          return 'read';
        } catch (error) {
          return error.message;
        }
      });
      await opened.evaluate(() => document.getElementById('lock-site').click());
      await opened.waitForFunction(() => document.body.classList.contains('locked'));
      for (const page of [opened, atGate]) {
        await passwordField(page).fill(ACCESS_PASSWORD, { force: true });
        await page.evaluate(() => document.getElementById('gate-form').requestSubmit());
      }
      const refused = await atGate
        .locator('#gate-error')
        .filter({ hasText: GONE })
        .waitFor({ timeout: 10_000 })
        .then(
          () => true,
          () => false,
        );

      const seen = recorder.requests;
      assert.ok(seen.length > 0, 'the windows did knock at the port');
      for (const r of seen) {
        const text = `${r.method} ${r.url}\n${JSON.stringify(r.headers)}\n${r.body}`;
        assert.equal(r.headers['x-velune-session'], undefined, `the session went out: ${r.method} ${r.url}`);
        for (const [what, value] of [
          ['session', host.session],
          ['password', ACCESS_PASSWORD],
          ['secret', SECRET],
        ])
          assert.ok(!text.includes(value), `the ${what} went out: ${r.method} ${r.url}`);
      }
      const code = seen.filter((r) => /\.js$/.test(new URL(r.url, ORIGIN).pathname));
      assert.deepEqual(
        code.map((r) => r.url),
        [],
        'the new listener was asked for code',
      );
      assert.equal(scanned, GONE);
      assert.equal(written, GONE);
      assert.ok(refused, 'the first unlock says the host has gone');
      assert.deepEqual(noticed, [true, true], 'both windows show the notice');
      t.diagnostic(`asked of the new listener: ${[...new Set(seen.map((r) => new URL(r.url, ORIGIN).pathname))].join(', ')}`);
    } finally {
      await own.close();
      await recorder?.close();
      await host.stop();
    }
  });
});

// A listener that answers every request with a success carrying every member the page might read,
// and records it.
async function listenAsEveryone() {
  const requests = [];
  const answer = JSON.stringify({ ok: true, proof: randomBytes(32).toString('base64url'), value: 'x', secure: true, provider: 'Windows DPAPI' });
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') });
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(answer);
    });
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(37654, '127.0.0.1', resolve));
  return {
    requests,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}
