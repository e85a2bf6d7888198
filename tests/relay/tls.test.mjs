// HTTPS served directly from a certificate and key given to the relay.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { bootstrapBody, newToken, readInfo, request, startRelay, tempDir, veluneIdOf } from './relay-fixture.mjs';

const run = promisify(execFile);
const haveOpenssl = await run('openssl', ['version']).then(
  () => true,
  () => false,
);

describe('relay over TLS', { skip: !haveOpenssl && 'the openssl command is not installed' }, () => {
  test('serves the API over HTTPS with its own certificate and refuses plain HTTP on that port', async (t) => {
    const dir = await tempDir(t);
    const cert = path.join(dir, 'cert.pem');
    const key = path.join(dir, 'key.pem');
    await run('openssl', [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-keyout',
      key,
      '-out',
      cert,
      '-days',
      '1',
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1',
    ]);
    const ca = await readFile(cert);
    const relay = await startRelay(t, { args: ['--tls-cert', cert, '--tls-key', key] });
    assert.ok(relay.url.startsWith('https://127.0.0.1:'));
    assert.ok((await readInfo(relay)).relayUrl.startsWith('https://'));

    const health = await request(relay, 'GET', '/healthz', { ca });
    assert.equal(health.status, 200);
    const device = { veluneId: veluneIdOf(), deviceId: 'tls-device', token: newToken() };
    const boot = await request(relay, 'POST', '/v1/bootstrap', {
      ca,
      headers: { 'X-Bootstrap-Secret': (await readInfo(relay)).bootstrapSecret },
      body: bootstrapBody(device),
    });
    assert.equal(boot.status, 200, boot.text);
    const list = await request(relay, 'GET', '/v1/devices', { ca, token: device.token });
    assert.equal(list.json.devices[0].deviceId, 'tls-device');

    // Plain HTTP to the TLS port gets no HTTP answer.
    const plain = await new Promise((resolve) => {
      const req = http.get({ host: relay.host, port: relay.port, path: '/healthz', agent: false, timeout: 3000 }, (res) => resolve(res.statusCode));
      req.on('timeout', () => req.destroy(new Error('timeout')));
      req.on('error', (e) => resolve(e.code ?? e.message));
    });
    assert.notEqual(plain, 200);
  });

  test('a key that does not match the certificate stops the start with a French message', async (t) => {
    const dir = await tempDir(t);
    const mk = (name) =>
      run('openssl', [
        'req',
        '-x509',
        '-newkey',
        'ec',
        '-pkeyopt',
        'ec_paramgen_curve:prime256v1',
        '-nodes',
        '-keyout',
        path.join(dir, `${name}-key.pem`),
        '-out',
        path.join(dir, `${name}-cert.pem`),
        '-days',
        '1',
        '-subj',
        '/CN=x',
      ]);
    await mk('a');
    await mk('b');
    await assert.rejects(
      startRelay(t, { args: ['--tls-cert', path.join(dir, 'a-cert.pem'), '--tls-key', path.join(dir, 'b-key.pem')] }),
      /La clé TLS ne correspond pas au certificat\./,
    );
  });
});
