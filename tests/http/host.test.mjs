// Black-box tests of the Linux host over loopback (run in a network namespace of their own).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { request } from '../support/client.mjs';
import { rawRequest, sessionOf, startHost, tempDir } from '../support/host.mjs';
import { checkVaultContract } from './vault-cases.mjs';

const SECURITY = { 'x-content-type-options': 'nosniff', 'referrer-policy': 'no-referrer' };

function assertSecurityHeaders(res, label) {
  for (const [k, v] of Object.entries(SECURITY)) assert.equal(res.headers[k], v, `${label}: ${k}`);
}

describe('served page', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host.stop());

  test('the index carries the configuration script, on both paths and any method', async () => {
    const bodies = [];
    for (const [method, p] of [
      ['GET', '/'],
      ['GET', '/index.html'],
      ['POST', '/'],
      ['GET', '/?x=1'],
    ]) {
      const res = await request(method, p);
      assert.equal(res.status, 200, p);
      assert.equal(res.headers['content-type'], 'text/html; charset=utf-8');
      assert.equal(res.headers['cache-control'], 'no-store');
      assertSecurityHeaders(res, p);
      bodies.push(res.text);
    }
    assert.ok(bodies.every((b) => b === bodies[0]));
    const m = bodies[0].match(/^([\s\S]*?)<head><script>window\.VELUNE_WINDOWS_HOST=(\{[^;]*\});window\.VELUNE_BUILD_CONFIG=(\{[^;]*\});<\/script>/);
    assert.ok(m, 'script right after the first <head>');
    assert.ok(!m[1].includes('<head>'));
    const hostConfig = JSON.parse(m[2]);
    assert.deepEqual(Object.keys(hostConfig), ['platform', 'secure', 'session', 'version']);
    assert.equal(hostConfig.platform, 'windows');
    assert.match(hostConfig.session, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(hostConfig.session, host.session);
    assert.deepEqual(Object.keys(JSON.parse(m[3])), ['relayUrl', 'version']);
    assert.equal(bodies[0].split('VELUNE_WINDOWS_HOST=').length, 2, 'injected once');
  });

  test('static files: types, no-cache, ranges, listings, redirects and misses', async () => {
    const js = await request('GET', '/assets/js/app.js');
    assert.equal(js.status, 200);
    assert.equal(js.headers['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(js.headers['cache-control'], 'no-cache');
    assert.equal(js.headers['last-modified'], undefined);
    assert.ok(!js.text.includes('VELUNE_WINDOWS_HOST='));
    assertSecurityHeaders(js, 'js');

    const css = await request('GET', '/assets/css/style.css');
    assert.equal(css.headers['content-type'], 'text/css; charset=utf-8');

    const notes = await request('GET', '/release-notes.txt');
    const ranged = await request('GET', '/release-notes.txt', { headers: { Range: 'bytes=0-5' } });
    assert.equal(ranged.status, 206);
    assert.equal(ranged.headers['content-range'], `bytes 0-5/${Buffer.byteLength(notes.text)}`);
    assert.equal(ranged.text, Buffer.from(notes.text).subarray(0, 6).toString());
    const bad = await request('GET', '/release-notes.txt', { headers: { Range: 'bytes=999999-' } });
    assert.equal(bad.status, 416);

    const listing = await request('GET', '/assets/');
    assert.equal(listing.status, 200);
    assert.deepEqual(
      [...listing.text.matchAll(/<a href="([^"]+)">/g)].map((m) => m[1]),
      ['css/', 'fonts/', 'icons/', 'images/', 'js/', 'vendor/'],
    );
    const vendor = await request('GET', '/assets/vendor/');
    assert.match(vendor.text, /qrcode-generator\.js/);
    assert.match(vendor.text, /LICENSE/);

    const redirect = await request('GET', '/assets');
    assert.equal(redirect.status, 301);
    assert.equal(redirect.headers.location, '/assets/');
    assertSecurityHeaders(redirect, 'redirect');

    for (const p of ['/nope.js', '/assets/js/nope.js', '/__vl', '/index.htm']) {
      const miss = await request('GET', p);
      assert.equal(miss.status, 404, p);
      assert.equal(miss.text, '404 page not found\n', p);
      assertSecurityHeaders(miss, p);
    }
    const head = await request('HEAD', '/assets/js/app.js');
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], String(Buffer.byteLength(js.text)));
    assert.equal(head.text, '');
  });

  test('API routing: plain 404s under /__vl/, heartbeat answers with empty bodies', async () => {
    for (const p of ['/__vl/v1/secret', '/__vl/', '/__vl/v1/vault', '/__vl/v1/heartbeat/']) {
      const res = await request('POST', p, { session: host.session });
      assert.equal(res.status, 404, p);
      assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8');
      assert.equal(res.text, '404 page not found\n');
    }
    const cases = [
      { method: 'POST', session: host.session, want: 204 },
      { method: 'GET', session: host.session, want: 204 },
      { method: 'DELETE', session: host.session, want: 204 },
      { method: 'POST', want: 403 },
      { method: 'POST', session: 'faux', want: 403 },
      { method: 'POST', session: host.session, origin: 'http://localhost:37654', want: 403 },
      { method: 'POST', session: host.session, origin: 'http://127.0.0.1:37654', want: 204 },
    ];
    for (const c of cases) {
      const res = await request(c.method, '/__vl/v1/heartbeat', c);
      assert.equal(res.status, c.want, JSON.stringify(c));
      assert.equal(res.text, '');
      assertSecurityHeaders(res, 'heartbeat');
    }
  });

  test('only the loopback host name is served (DNS rebinding)', async () => {
    for (const name of ['localhost:37654', 'rebind.example:37654', '127.0.0.1', '[::1]:37654']) {
      const page = await request('GET', '/', { host: name });
      assert.equal(page.status, 403, name);
      assert.equal(page.text, '', name);
      assert.ok(!page.text.includes(host.session));
      assertSecurityHeaders(page, name);
      const open = await request('POST', '/__vl/v1/vault/open', { host: name, session: host.session, body: { password: 'x' } });
      assert.equal(open.status, 403);
      assert.deepEqual(open.json, { error: 'Accès refusé.' });
      const beat = await request('POST', '/__vl/v1/heartbeat', { host: name, session: host.session });
      assert.equal(beat.status, 403);
    }
    const noHost = await rawRequest('GET / HTTP/1.0\r\n\r\n');
    assert.equal(noHost.status, 403);
  });
});

describe('vault', () => {
  test('every endpoint answers with its exact status and message', async () => {
    const host = await startHost();
    try {
      await checkVaultContract(host.session, path.join(host.appData, 'Velune', 'secure-vault.json'));
      // The host kept serving through every bad request.
      assert.equal((await request('GET', '/release-notes.txt')).status, 200);
    } finally {
      await host.stop();
    }
  });

  test('a vault copied into another user application directory does not open', async () => {
    const first = await startHost();
    const vaultFile = path.join(first.appData, 'Velune', 'secure-vault.json');
    try {
      assert.equal((await request('POST', '/__vl/v1/vault/open', { session: first.session, body: { password: 'secret' } })).status, 200);
      assert.equal((await request('PUT', '/__vl/v1/secret/masterKey', { session: first.session, body: { value: 'k' } })).status, 200);
    } finally {
      await first.stop();
    }
    const otherData = tempDir();
    fs.mkdirSync(path.join(otherData, 'Velune'), { recursive: true, mode: 0o700 });
    fs.copyFileSync(vaultFile, path.join(otherData, 'Velune', 'secure-vault.json'));
    const second = await startHost({ appData: otherData });
    try {
      const res = await request('POST', '/__vl/v1/vault/open', { session: second.session, body: { password: 'secret' } });
      assert.equal(res.status, 403);
      assert.deepEqual(res.json, { error: 'Mot de passe du coffre incorrect.' });
    } finally {
      await second.stop();
    }
    // Back home, the same file opens with the same password, and a new process has a new token.
    const again = await startHost({ appData: first.appData });
    try {
      assert.notEqual(again.session, first.session);
      assert.equal((await request('POST', '/__vl/v1/vault/open', { session: again.session, body: { password: 'secret' } })).status, 200);
      assert.deepEqual((await request('GET', '/__vl/v1/secret/masterKey', { session: again.session })).json, { value: 'k' });
      assert.equal(fs.statSync(path.join(first.appData, 'Velune')).mode & 0o777, 0o700);
      assert.equal(fs.statSync(vaultFile).mode & 0o777, 0o600);
    } finally {
      await again.stop();
    }
    await assert.rejects(sessionOf(), 'nothing serves once the host is stopped');
  });
});
