// Stopping the relay (SIGTERM, as a service manager or a rolling restart does): what was in flight
// is answered and kept, then the process exits 0.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import net from 'node:net';
import { describe, test } from 'node:test';

import { bootstrapSpace, join, pull, push, pushBody, relayOn, request, STORES } from './relay-fixture.mjs';
import { parsePrometheusText, sampleValue } from '../support/prometheus-text.mjs';

// A keep-alive connection written by hand, so a request can stop halfway through its body.
async function openConnection(relay) {
  const socket = net.createConnection({ host: relay.host, port: relay.port });
  await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
  let received = Buffer.alloc(0);
  let closed = false;
  let wake = () => {};
  socket.on('data', (chunk) => {
    received = Buffer.concat([received, chunk]);
    wake();
  });
  socket.on('close', () => {
    closed = true;
    wake();
  });
  socket.on('error', () => {});
  const conn = {
    write: (bytes) => new Promise((resolve, reject) => socket.write(bytes, (e) => (e ? reject(e) : resolve()))),
    // The next answer, read once its whole body is in; null when the connection closes first.
    async answer() {
      for (;;) {
        const end = received.indexOf('\r\n\r\n');
        if (end >= 0) {
          const head = received.subarray(0, end).toString('latin1');
          const length = Number(/\r\ncontent-length: *(\d+)/i.exec(head)?.[1] ?? 0);
          if (received.length >= end + 4 + length) {
            const body = received.subarray(end + 4, end + 4 + length);
            received = received.subarray(end + 4 + length);
            return { status: Number(head.split(' ')[1]), head, json: JSON.parse(body.toString('utf8') || 'null') };
          }
        }
        if (closed) return null;
        await new Promise((resolve) => (wake = resolve));
      }
    },
    close: () => socket.destroy(),
  };
  return conn;
}

function requestHead(method, target, token, type, length) {
  return Buffer.from(
    `${method} ${target} HTTP/1.1\r\nHost: relay\r\nAuthorization: Bearer ${token}\r\n` +
      `Content-Type: ${type}\r\nContent-Length: ${length}\r\n\r\n`,
  );
}

function untilOutput(relay, pattern) {
  return new Promise((resolve) => {
    const check = () => pattern.test(relay.stdout) && resolve();
    relay.proc.stdout.on('data', check);
    check();
  });
}

for (const store of STORES) {
  const { startRelay } = relayOn(store);

  describe(`relay stop on ${store.name}`, () => {
    test('SIGTERM answers a push and a photo upload in flight and an open wait, keeps them, and exits 0', async (t) => {
      // Waits far longer than the stop's own time: only being answered at the stop ends this one.
      const relay = await startRelay(t, { args: ['--wait-seconds', '300', '--metrics-listen', '127.0.0.1:0'] });
      const metricsUrl = /Métriques sur (\S+)/.exec(relay.stdout)[1];
      const parked = async () => sampleValue(parsePrometheusText(await (await fetch(metricsUrl)).text()), 'velune_relay_parked_waits');
      const owner = await bootstrapSpace(relay);
      const partner = await join(relay, owner, 'quenda');
      const since = await push(relay, owner);

      // Each connection has served a request already: it is accepted and idle when its next one begins.
      // (A connection still in the listen queue when the stop comes is refused, as a new one is.)
      const [pushing, uploading, waiting] = await Promise.all([1, 2, 3].map(() => openConnection(relay)));
      for (const conn of [pushing, uploading, waiting]) {
        await conn.write(Buffer.from('GET /healthz HTTP/1.1\r\nHost: relay\r\n\r\n'));
        assert.equal((await conn.answer()).status, 200);
      }

      const pushed = Buffer.from(JSON.stringify(pushBody(owner)));
      const photo = randomBytes(2 * 1024 * 1024);
      const half = (bytes) => bytes.length >> 1;
      await pushing.write(requestHead('POST', '/v1/sync/push', owner.token, 'application/json', pushed.length));
      await pushing.write(pushed.subarray(0, half(pushed)));
      await uploading.write(requestHead('PUT', '/v1/media/photo-1/display', owner.token, 'application/octet-stream', photo.length));
      await uploading.write(photo.subarray(0, half(photo)));

      // Bytes written here may still be on their way through loopback: the stop comes once the relay
      // holds the wait, written last.
      await waiting.write(Buffer.from(`GET /v1/sync/wait?since=${since} HTTP/1.1\r\nHost: relay\r\nAuthorization: Bearer ${partner.token}\r\n\r\n`));
      while ((await parked()) < 1);
      relay.proc.kill('SIGTERM');
      await untilOutput(relay, /s'arrête/);
      // The wait is answered by the stop itself, with the usual « nothing new, come back ».
      const wait = await waiting.answer();
      assert.equal(wait.status, 200);
      assert.equal(wait.json.news, false);
      // The rest of both bodies arrives after the stop began.
      await pushing.write(pushed.subarray(half(pushed)));
      await uploading.write(photo.subarray(half(photo)));
      const [pushAnswer, uploadAnswer] = await Promise.all([pushing.answer(), uploading.answer()]);
      assert.equal(pushAnswer?.status, 200, 'the push is answered');
      assert.equal(uploadAnswer?.status, 200, 'the upload is answered');
      // Neither connection is offered for another request.
      assert.match(uploadAnswer.head, /\r\nconnection: close/i);
      assert.equal(await uploading.answer(), null);
      for (const conn of [pushing, uploading, waiting]) conn.close();
      assert.deepEqual(await relay.exited, { code: 0, signal: null });
      assert.match(relay.stdout, /velune-relay arrêté/);

      // Started again on the same data, the relay has both.
      const again = await startRelay(t, { dataDir: relay.dataDir });
      const photoBack = await request(again, 'GET', '/v1/media/photo-1/display', { token: partner.token });
      assert.equal(photoBack.status, 200);
      assert.ok(photoBack.bytes.equals(photo), 'the photo is stored whole');
      assert.ok((await pull(again, partner, since)).some((row) => row.seq === pushAnswer.json.seq));
    });
  });
}
