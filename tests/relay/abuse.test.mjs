// What one caller can do to a shared relay: send large bodies without a token, hold connections,
// fill a space, or race a revocation. Each case is an attack; the relay must shrug it off.
import assert from 'node:assert/strict';
import net from 'node:net';
import { describe, test } from 'node:test';
import { bootstrapSpace, devices, envelope, invitationBody, join, newToken, pull, push, relayOn, request, STORES } from './relay-fixture.mjs';
import { connectIdle, neverRead, rssKiB, stall, within } from '../support/load.mjs';

// Sends `head` (and nothing more) and answers the first response: status and JSON body.
function headOnly(relay, head) {
  return new Promise((resolve, reject) => {
    const s = net.createConnection({ host: relay.host, port: relay.port });
    let got = Buffer.alloc(0);
    const timer = setTimeout(() => {
      s.destroy();
      reject(new Error('no answer before the body was sent'));
    }, 3000);
    s.on('data', (c) => {
      got = Buffer.concat([got, c]);
      const end = got.indexOf('\r\n\r\n');
      if (end < 0) return;
      const header = got.subarray(0, end).toString('latin1');
      const length = Number(/content-length: *(\d+)/i.exec(header)?.[1] ?? 0);
      if (got.length < end + 4 + length) return;
      clearTimeout(timer);
      s.destroy();
      resolve({ status: Number(header.split(' ')[1]), json: JSON.parse(got.subarray(end + 4, end + 4 + length).toString('utf8')) });
    });
    s.on('error', reject);
    s.write(head);
  });
}

for (const store of STORES) {
  const { startRelay } = relayOn(store);

  describe(`large bodies on ${store.name}`, () => {
    test('are refused before a byte of them is read unless the token names a device', async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const big = 30 * 1024 * 1024;
      const cases = [
        { target: 'POST /v1/sync/push', auth: '', want: 401, error: "Authentification de l'appareil requise." },
        { target: 'POST /v1/sync/push', auth: `Bearer ${newToken()}`, want: 401, error: 'Appareil inconnu du relais.' },
        { target: 'PUT /v1/media/photo-1/display', auth: '', want: 401, error: "Authentification de l'appareil requise." },
        // Past the limit even for a device: told so at once too.
        { target: 'POST /v1/sync/push', auth: `Bearer ${owner.token}`, length: 40 * 1024 * 1024, want: 413, error: 'Requête trop volumineuse.' },
      ];
      for (const c of cases) {
        const auth = c.auth ? `Authorization: ${c.auth}\r\n` : '';
        const head = `${c.target} HTTP/1.1\r\nHost: relay\r\n${auth}Content-Type: application/json\r\nContent-Length: ${c.length ?? big}\r\n\r\n`;
        const res = await headOnly(relay, head);
        assert.equal(res.status, c.want, `${c.target} ${c.auth}`);
        assert.equal(res.json.error, c.error, `${c.target} ${c.auth}`);
      }
      // A device's large body is read and stored as before.
      const large = envelope(3 * 1024 * 1024);
      await push(relay, owner, large);
      assert.equal((await pull(relay, owner)).at(-1).envelope.ciphertext, large.ciphertext);
    });
  });

  describe(`quotas of a space on ${store.name}`, () => {
    test('devices, snapshot bytes and photo bytes each answer their own error', async (t) => {
      const relay = await startRelay(t, {
        args: ['--max-devices', '3', '--max-space-snapshot-bytes', '10000', '--max-space-media-bytes', '5000'],
      });
      const owner = await bootstrapSpace(relay);
      const quenda = await join(relay, owner, 'quenda');
      const laptop = await join(relay, owner, 'tavrin');
      const fourth = await request(relay, 'POST', '/v1/pair/create', { token: owner.token, body: invitationBody('quenda').body });
      assert.equal(fourth.status, 429);
      assert.equal(fourth.json.error, "Ce Velune compte déjà le nombre maximal d'appareils sur ce relais. Révoque un ancien appareil.");
      // A revoked device frees its place.
      assert.equal((await request(relay, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: quenda.deviceId } })).status, 200);
      assert.equal((await request(relay, 'POST', '/v1/pair/create', { token: owner.token, body: invitationBody('quenda').body })).status, 200);

      const other = await join(relay, owner, 'tavrin').catch((e) => e);
      assert.ok(other instanceof Error, 'the space is full of devices again');

      // Snapshots (about 4 kB each here): each device's newest one counts, its older ones do not.
      for (let i = 0; i < 3; i++) await push(relay, owner, envelope(3000));
      await push(relay, laptop, envelope(3000));
      const tooMuch = await request(relay, 'POST', '/v1/sync/push', {
        token: laptop.token,
        body: { veluneId: laptop.veluneId, deviceId: laptop.deviceId, memberId: 'tavrin', envelope: envelope(5000) },
      });
      assert.equal(tooMuch.status, 413);
      assert.equal(tooMuch.json.error, "Ce Velune n'a plus de place pour ses données sur ce relais.");

      // Photos: replacing a variant does not count it twice.
      const put = (id, variant, size) => request(relay, 'PUT', `/v1/media/${id}/${variant}`, { token: owner.token, body: Buffer.alloc(size, 7) });
      assert.equal((await put('p1', 'display', 3000)).status, 200);
      assert.equal((await put('p1', 'display', 3000)).status, 200);
      const full = await put('p2', 'display', 3000);
      assert.equal(full.status, 413);
      assert.equal(full.json.error, "Ce Velune n'a plus de place pour ses photos sur ce relais. Supprime des photos ou demande plus de place.");
      assert.equal((await request(relay, 'DELETE', '/v1/media/p1', { token: owner.token })).status, 200);
      assert.equal((await put('p2', 'display', 3000)).status, 200);
    });
  });

  describe(`revocation on ${store.name}`, () => {
    test("a revoked device's flood of invitations leaves no device it created usable", async (t) => {
      const relay = await startRelay(t);
      const owner = await bootstrapSpace(relay);
      const stolen = await join(relay, owner, 'tavrin');
      await pull(relay, stolen, 0); // the stolen device has authenticated: it stays listed, revoked
      const flood = [];
      const minted = [];
      for (let i = 0; i < 60; i++) {
        const { body, pending } = invitationBody('tavrin');
        minted.push({ pending, codeHash: body.codeHash });
        flood.push(request(relay, 'POST', '/v1/pair/create', { token: stolen.token, body }));
        if (i === 20) flood.push(request(relay, 'POST', '/v1/devices/revoke', { token: owner.token, body: { deviceId: stolen.deviceId } }));
      }
      await Promise.all(flood);
      for (const { pending, codeHash } of minted) {
        const claim = await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash } });
        assert.notEqual(claim.status, 200, 'no invitation of the revoked device can be claimed');
        const res = await request(relay, 'GET', '/v1/devices', { token: pending.token });
        assert.equal(res.status, 401, 'no token it minted is accepted');
      }
      for (const d of await devices(relay, owner)) if (d.deviceId !== owner.deviceId) assert.equal(d.revoked, true, d.deviceId);
    });
  });

  describe(`connections on ${store.name}`, () => {
    test('2000 idle connections, 200 stalled bodies and an unread answer leave health and pulls answered', async (t) => {
      const relay = await startRelay(t, { prefix: ['prlimit', '--nofile=1024'] });
      const owner = await bootstrapSpace(relay);
      await push(relay, owner, envelope(2 * 1024 * 1024));
      await request(relay, 'PUT', '/v1/media/grande/display', { token: owner.token, body: Buffer.alloc(8 * 1024 * 1024, 1) });
      const { host, port } = relay;
      const sockets = [];
      try {
        const before = rssKiB(relay.proc.pid);
        await Promise.all(Array.from({ length: 2000 }, () => connectIdle(sockets, host, port)));
        const head = 'POST /v1/pair/claim HTTP/1.1\r\nHost: relay\r\nContent-Length: 60000\r\n\r\n{"co';
        await Promise.all(Array.from({ length: 200 }, () => stall(sockets, host, port, head)));
        const photo = `GET /v1/media/grande/display HTTP/1.1\r\nHost: relay\r\nAuthorization: Bearer ${owner.token}\r\n\r\n`;
        await neverRead(sockets, host, port, photo, 20);

        for (let round = 0; round < 3; round++) {
          const health = await within(3000, request(relay, 'GET', '/healthz'), 'healthz');
          assert.equal(health.status, 200);
          const rows = await within(3000, pull(relay, owner, 0), 'pull');
          assert.equal(rows.length, 1);
        }
        const after = rssKiB(relay.proc.pid);
        console.log(`relay memory under load: ${before} KiB before, ${after} KiB after`);
        assert.ok(after < before + 256 * 1024, `memory stays bounded (${after} KiB)`);
      } finally {
        for (const s of sockets) s.destroy();
      }
    });
  });
}
