// Velune.exe under wine, over loopback: the injected page, the heartbeat, the vault endpoints (the
// same table as the Linux host) and the vault file with its DPAPI blobs.
import assert from 'node:assert/strict';
import { createHmac, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { checkVaultContract } from '../http/vault-cases.mjs';
import { request } from '../support/client.mjs';
import { EDGE_DIRS, VAULT_FILE, installFakeEdge, resetAppDir, startExe } from './wine-host.mjs';

const OPEN = '/__vl/v1/vault/open';
const SECRET = '/__vl/v1/secret/';
// A DPAPI blob starts with version 1 and the provider's 16-byte id: Windows' GUID
// df9d8cd0-1501-11d1-8c7a-00c04fc297eb, or wine's marker in the same place.
const DPAPI_VERSION = Buffer.from('01000000', 'hex');
const DPAPI_PROVIDERS = [Buffer.from('d08c9ddf0115d1118c7a00c04fc297eb', 'hex'), Buffer.from('Wine Crypt32 ok\0', 'latin1')];

before(() => installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']));

describe('served page and vault endpoints', () => {
  let exe;
  let beating;
  before(async () => {
    resetAppDir();
    exe = await startExe();
    // Once a heartbeat has counted, the exe ends 20 s after the last: longer than these cases take
    // under wine on a busy machine.
    beating = setInterval(() => request('POST', '/__vl/v1/heartbeat', { session: exe.session }).catch(() => {}), 5000);
  });
  after(() => {
    clearInterval(beating);
    return exe.stop();
  });

  test('the index carries a real session token and both configurations, once, after the first <head>', async () => {
    const pages = [await request('GET', '/'), await request('GET', '/index.html')];
    for (const page of pages) {
      assert.equal(page.status, 200);
      assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
      assert.equal(page.headers['cache-control'], 'no-store');
      assert.equal(page.headers['x-content-type-options'], 'nosniff');
      assert.equal(page.headers['referrer-policy'], 'no-referrer');
    }
    assert.equal(pages[0].text, pages[1].text);
    const html = pages[0].text;
    const m = html.match(/^([\s\S]*?)<head><script>window\.VELUNE_WINDOWS_HOST=(\{[^;]*\});window\.VELUNE_BUILD_CONFIG=(\{[^;]*\});<\/script>/);
    assert.ok(m, 'script right after the first <head>');
    assert.ok(!m[1].includes('<head>'));
    assert.equal(html.split('VELUNE_WINDOWS_HOST=').length, 2, 'injected once');
    const hostConfig = JSON.parse(m[2]);
    assert.deepEqual(Object.keys(hostConfig), ['platform', 'secure', 'session', 'version']);
    assert.deepEqual({ ...hostConfig, session: '' }, { platform: 'windows', secure: true, session: '', version: '0.8.1' });
    assert.match(hostConfig.session, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(Buffer.from(hostConfig.session, 'base64url').length, 32);
    const buildConfig = JSON.parse(m[3]);
    assert.deepEqual(Object.keys(buildConfig), ['relayUrl', 'version']);
    assert.equal(buildConfig.version, 'V80.1 Windows Sync Fix');
    assert.ok(buildConfig.relayUrl === '' || /^https:\/\/.*[^/]$/.test(buildConfig.relayUrl), buildConfig.relayUrl);

    // The served scripts come from the embedded tree, never with the injection.
    const js = await request('GET', '/assets/js/app.js');
    assert.equal(js.status, 200);
    assert.equal(js.headers['content-type'], 'text/javascript; charset=utf-8');
    assert.ok(!js.text.includes('VELUNE_WINDOWS_HOST='));
  });

  test('the heartbeat answers 204 to the session on any method, 403 otherwise, with empty bodies', async () => {
    const cases = [
      { method: 'POST', session: exe.session, want: 204 },
      { method: 'GET', session: exe.session, want: 204 },
      { method: 'POST', want: 403 },
      { method: 'POST', session: `${exe.session}x`, want: 403 },
      { method: 'POST', session: exe.session, origin: 'http://localhost:37654', want: 403 },
    ];
    for (const c of cases) {
      const res = await request(c.method, '/__vl/v1/heartbeat', c);
      assert.equal(res.status, c.want, JSON.stringify(c));
      assert.equal(res.text, '');
    }
  });

  test('the host proves itself: the HMAC-SHA256 of a fresh nonce under its session, asked without it', async () => {
    for (let i = 0; i < 3; i++) {
      const nonce = randomBytes(32);
      const res = await request('GET', `/__vl/v1/proof?nonce=${nonce.toString('base64url')}`);
      assert.equal(res.status, 200);
      assert.equal(res.headers['content-type'], 'application/json; charset=utf-8');
      assert.equal(res.headers['cache-control'], 'no-store');
      assert.deepEqual(res.json, { proof: createHmac('sha256', exe.session).update(nonce).digest('base64url') });
    }
    const nonce = randomBytes(32).toString('base64url');
    const refusals = [
      { path: `/__vl/v1/proof?nonce=${nonce.slice(0, 42)}`, want: 400, error: 'Défi invalide.' },
      { path: '/__vl/v1/proof', want: 400, error: 'Défi invalide.' },
      { path: `/__vl/v1/proof?nonce=${nonce}`, origin: 'http://localhost:37654', want: 403, error: 'Accès refusé.' },
      { path: `/__vl/v1/proof?nonce=${nonce}`, method: 'POST', want: 405, error: 'Méthode interdite.' },
    ];
    for (const c of refusals) {
      const res = await request(c.method || 'GET', c.path, c);
      assert.equal(res.status, c.want, JSON.stringify(c));
      assert.deepEqual(res.json, { error: c.error });
    }
  });

  test('the vault endpoints keep the contract of the Linux host', async () => {
    await checkVaultContract(exe.session, VAULT_FILE);
  });
});

describe('vault file', () => {
  test('holds real DPAPI blobs in unpadded base64, bound to the password, across restarts', async () => {
    resetAppDir();
    const secret = 'clé de l’espace, 32 octets ou presque';
    const stored = { masterKey: secret, deviceToken: secret, vide: '' };
    let exe = await startExe();
    try {
      const s = exe.session;
      assert.equal((await request('POST', OPEN, { session: s, body: { password: 'mot de passe' } })).status, 200);
      for (const [key, value] of Object.entries(stored))
        assert.equal((await request('PUT', SECRET + key, { session: s, body: { value } })).status, 200, key);
    } finally {
      await exe.stop();
    }

    const vault = JSON.parse(fs.readFileSync(VAULT_FILE, 'utf8'));
    assert.deepEqual(Object.keys(vault.values), ['deviceToken', 'masterKey', 'vide']);
    for (const [key, value] of Object.entries(vault.values)) {
      assert.match(value, /^[A-Za-z0-9+/]+$/, `${key}: standard alphabet, no padding`);
      const blob = Buffer.from(value, 'base64');
      assert.equal(blob.toString('base64').replace(/=+$/, ''), value, `${key}: canonical base64`);
      assert.deepEqual(blob.subarray(0, 4), DPAPI_VERSION, `${key}: a DPAPI blob`);
      assert.ok(
        DPAPI_PROVIDERS.some((id) => id.equals(blob.subarray(4, 20))),
        `${key}: a DPAPI provider`,
      );
      if (stored[key]) assert.equal(blob.indexOf(Buffer.from(stored[key])), -1, `${key}: no clear text`);
    }
    assert.notEqual(vault.values.masterKey, vault.values.deviceToken, 'each protection is salted afresh');

    // A new process (new session token) opens the same file with the same password only.
    exe = await startExe();
    try {
      const s = exe.session;
      const wrong = await request('POST', OPEN, { session: s, body: { password: 'mot de passe ' } });
      assert.equal(wrong.status, 403);
      assert.deepEqual(wrong.json, { error: 'Mot de passe du coffre incorrect.' });
      assert.equal((await request('GET', `${SECRET}masterKey`, { session: s })).status, 423);
      assert.equal((await request('POST', OPEN, { session: s, body: { password: 'mot de passe' } })).status, 200);
      for (const [key, value] of Object.entries(stored)) assert.deepEqual((await request('GET', SECRET + key, { session: s })).json, { value }, key);
    } finally {
      await exe.stop();
    }
  });
});
