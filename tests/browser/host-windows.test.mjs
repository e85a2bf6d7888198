// The windows of one profile share one liveness stream: the host sees one at a time, whoever holds it,
// lives while any of them is open, and ends 20 to 23 s after the last one closes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, openPage } from '../support/browser.mjs';
import { ORIGIN, sleep, startHost } from '../support/host.mjs';

const LIVE = `${ORIGIN}/__vl/v1/live`;
const BEAT = `${ORIGIN}/__vl/v1/heartbeat`;
const WINDOWS = 4;

const seconds = (ms) => (ms / 1000).toFixed(1);
const endWithin = (host, ms) => Promise.race([host.exited, sleep(Math.max(0, ms)).then(() => null)]);

// The liveness lock as the profile's windows see it: how many hold it and how many wait.
const lockState = (page) =>
  page.evaluate(async () => {
    const { held, pending } = await navigator.locks.query();
    const live = (list) => list.filter((l) => l.name.startsWith('velune-host-live')).length;
    return { held: live(held), pending: live(pending) };
  });

async function lockReaches(page, want, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const state = await lockState(page);
    if (state.held === want.held && state.pending === want.pending) return;
    if (Date.now() > deadline) assert.deepEqual(state, want, 'the windows never all asked for the lock');
    await sleep(100);
  }
}

describe('windows of one profile', () => {
  let chromium;
  before(async () => {
    chromium = await launchChromium();
  });
  after(() => chromium?.close());

  it('hold one stream between them, hand it over on close, and free the host after the last', async (t) => {
    const host = await startHost({ keepAlive: false });
    const context = await chromium.newContext();
    try {
      // Every stream the windows asked for, with its window; and every heartbeat.
      const streams = [];
      let beats = 0;
      context.on('request', (r) => {
        if (r.url() === LIVE) streams.push({ page: r.frame().page(), at: Date.now() });
        if (r.url() === BEAT) beats += 1;
      });
      const nextStream = () => context.waitForEvent('request', { predicate: (r) => r.url() === LIVE, timeout: 30_000 });
      const first = nextStream();

      const pages = [];
      for (let i = 0; i < WINDOWS; i++) pages.push(await openPage(context));
      await lockReaches(pages[0], { held: 1, pending: WINDOWS - 1 });
      assert.equal(streams.length, 1, 'every window waits its turn behind the first');
      assert.equal((await (await first).response()).status(), 200);
      const open = [...pages];
      let holder = streams[0].page;
      assert.ok(open.includes(holder));

      let firstClosedAt = null;
      while (open.length > 1) {
        const taken = nextStream();
        const closedAt = Date.now();
        firstClosedAt ??= closedAt;
        open.splice(open.indexOf(holder), 1);
        await holder.close();
        assert.equal((await (await taken).response()).status(), 200);
        const next = streams.at(-1);
        t.diagnostic(`taken over ${seconds(next.at - closedAt)} s after its holder closed`);
        assert.ok(open.includes(next.page), 'a window still open takes the stream');
        holder = next.page;
        assert.deepEqual(await lockState(open[0]), { held: 1, pending: open.length - 1 });
        assert.equal(host.child.exitCode, null);

        // Past the silence limit once: the host would have ended had nobody taken the stream over.
        if (open.length === WINDOWS - 1) {
          const ended = await endWithin(host, 25_000 - (Date.now() - firstClosedAt));
          assert.equal(ended, null, `the host ended ${ended && seconds(ended.at - firstClosedAt)} s after the first holder closed`);
        }
      }
      assert.equal(streams.length, WINDOWS, 'one stream per holder, never one per window');
      assert.equal(beats, 0, 'no window beats beside the stream');

      const closedAt = Date.now();
      await open[0].close();
      const end = await endWithin(host, 60_000);
      assert.ok(end, 'the host outlived its last window by a minute');
      const lived = end.at - closedAt;
      t.diagnostic(`last window closed: the host ended ${seconds(lived)} s later`);
      assert.equal(end.code, 0);
      assert.ok(lived >= 20_000 && lived <= 24_000, `ended ${seconds(lived)} s after the last window closed`);
    } finally {
      await context.close();
      await host.stop();
    }
  });
});
