// One client that holds connections open cannot starve the page: idle connections, bodies that
// never arrive and an answer nobody reads, all at once, while the page keeps beating and unlocking.
// The host runs with the descriptor limit of a desktop session (1024).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { request } from '../support/client.mjs';
import { startHost } from '../support/host.mjs';
import { connectIdle, neverRead, rssKiB, stall, within } from '../support/load.mjs';

const HOST = '127.0.0.1';
const PORT = 37654;

test('2000 idle connections, 200 stalled bodies and an unread answer leave the page served', async () => {
  const host = await startHost({ prefix: ['prlimit', '--nofile=1024'] });
  const sockets = [];
  try {
    const before = rssKiB(host.child.pid);
    await Promise.all(Array.from({ length: 2000 }, () => connectIdle(sockets, HOST, PORT)));
    const head = `POST /__vl/v1/vault/open HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nContent-Length: 100000\r\n\r\n{"pa`;
    await Promise.all(Array.from({ length: 200 }, () => stall(sockets, HOST, PORT, head)));
    const image = `GET /assets/images/painting-divider.webp HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\n\r\n`;
    await neverRead(sockets, HOST, PORT, image, 200);

    for (let round = 0; round < 3; round++) {
      const beat = await within(3000, request('POST', '/__vl/v1/heartbeat', { session: host.session }), 'heartbeat');
      assert.equal(beat.status, 204);
      const open = await within(3000, request('POST', '/__vl/v1/vault/open', { session: host.session, body: { password: 'un' } }), 'vault');
      assert.equal(open.status, 200);
      const page = await within(3000, request('GET', '/'), 'page');
      assert.equal(page.status, 200);
    }
    const after = rssKiB(host.child.pid);
    console.log(`host memory under load: ${before} KiB before, ${after} KiB after`);
    assert.ok(after < before + 128 * 1024, `memory stays bounded (${after} KiB)`);
  } finally {
    for (const s of sockets) s.destroy();
    await host.stop();
  }
});
