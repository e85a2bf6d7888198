// HTTPS served directly from a certificate and key given to the relay.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';

import { bootstrapBody, haveOpenssl, makeCertificate, newToken, readInfo, request, startRelay, veluneIdOf } from './relay-fixture.mjs';

describe('relay over TLS', { skip: !haveOpenssl && 'the openssl command is not installed' }, () => {
  test('serves the API over HTTPS with its own certificate and refuses plain HTTP on that port', async (t) => {
    const { cert, key, ca } = await makeCertificate(t);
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
    const a = await makeCertificate(t, 'a');
    const b = await makeCertificate(t, 'b');
    await assert.rejects(startRelay(t, { args: ['--tls-cert', a.cert, '--tls-key', b.key] }), /La clé TLS ne correspond pas au certificat\./);
  });
});
