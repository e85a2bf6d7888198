// Bad input: malformed bodies, wrong types, missing members, oversized bodies, unknown paths, and ids
// that try to escape their place. Each gets a clear French error and stores nothing.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { before, describe, test } from 'node:test';

import {
  bootstrapBody,
  bootstrapSpace,
  devices,
  envelope,
  invitationBody,
  join,
  newToken,
  pull,
  pushBody,
  readInfo,
  relayOn,
  request,
  STORES,
  suiteScope,
  veluneIdOf,
} from './relay-fixture.mjs';

const LIMITS = ['--max-snapshot-bytes', '20000', '--max-media-bytes', '30000'];

for (const store of STORES) {
  const { startRelay } = relayOn(store);

  describe(`relay bad input on ${store.name}`, () => {
    const scope = suiteScope();
    let relay, owner, secret;
    before(async () => {
      relay = await startRelay(scope, { args: LIMITS });
      secret = (await readInfo(relay)).bootstrapSecret;
      owner = await bootstrapSpace(relay, { secret });
    });

    // The relay's visible state, to show that a refused call changed nothing (lastSeenAt moves by itself).
    async function state() {
      const list = (await devices(relay, owner)).map(({ lastSeenAt: _moving, ...rest }) => rest);
      return { snapshots: await pull(relay, owner, 0), devices: list };
    }

    test('malformed JSON, wrong types and missing members are refused by name', async () => {
      const before = await state();
      const push = pushBody(owner);
      const inv = invitationBody('quenda').body;
      const { iv, ciphertext } = envelope();
      const cases = [
        // [path, body, expected error]
        ['/v1/sync/push', '{"veluneId":', 'Requête illisible : JSON attendu.'],
        ['/v1/sync/push', '', 'Requête illisible : JSON attendu.'],
        ['/v1/sync/push', '[1,2]', 'Requête illisible : objet JSON attendu.'],
        ['/v1/sync/push', '"texte"', 'Requête illisible : objet JSON attendu.'],
        ['/v1/sync/push', { ...push, veluneId: undefined }, 'Champ « veluneId » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, deviceId: 42 }, 'Champ « deviceId » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, memberId: null }, 'Champ « memberId » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: undefined }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: 'iv.ciphertext' }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: { iv } }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: { iv: iv + 'AA', ciphertext } }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: { iv, ciphertext: 'pas du base64!' } }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/sync/push', { ...push, envelope: { iv, ciphertext: 'AAAA' } }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, codeHash: 'court' }, 'Champ « codeHash » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, targetProfile: 'solvane' }, 'Champ « targetProfile » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, pendingDeviceId: '../x' }, 'Champ « pendingDeviceId » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, pendingDeviceId: 'a'.repeat(129) }, 'Champ « pendingDeviceId » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, tokenHash: ['x'] }, 'Champ « tokenHash » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, expiresAt: 'demain' }, 'Champ « expiresAt » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, expiresAt: '2030-02-30T10:00:00Z' }, 'Champ « expiresAt » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, expiresAt: 1893456000000 }, 'Champ « expiresAt » manquant ou invalide.'],
        ['/v1/pair/create', { ...inv, envelope: {} }, 'Champ « envelope » manquant ou invalide.'],
        ['/v1/pair/claim', {}, 'Champ « codeHash » manquant ou invalide.'],
        ['/v1/pair/claim', { codeHash: 'A'.repeat(44) }, 'Champ « codeHash » manquant ou invalide.'],
        ['/v1/devices/revoke', { deviceId: '' }, 'Champ « deviceId » manquant ou invalide.'],
        ['/v1/devices/revoke', { deviceId: 'a/b' }, 'Champ « deviceId » manquant ou invalide.'],
      ];
      for (const [path, body, error] of cases) {
        const res = await request(relay, 'POST', path, { token: owner.token, body });
        assert.equal(res.status, 400, `${path} ${JSON.stringify(body)}`);
        assert.equal(res.json.error, error, `${path} ${JSON.stringify(body)}`);
      }
      assert.deepEqual(await state(), before);
    });

    test('bootstrap members are checked before anything is created', async () => {
      const device = { veluneId: veluneIdOf(), deviceId: 'nouvel-appareil', token: newToken() };
      const good = bootstrapBody(device);
      const cases = [
        [{ ...good, memberId: 'quenda' }, 'memberId'],
        [{ ...good, role: 'member' }, 'role'],
        [{ ...good, veluneId: 'VL/..' }, 'veluneId'],
        [{ ...good, deviceLabel: 'x'.repeat(201) }, 'deviceLabel'],
        [{ ...good, deviceLabel: 7 }, 'deviceLabel'],
        [{ ...good, tokenHash: device.token + '=' }, 'tokenHash'],
      ];
      for (const [body, member] of cases) {
        const res = await request(relay, 'POST', '/v1/bootstrap', { headers: { 'X-Bootstrap-Secret': secret }, body });
        assert.equal(res.status, 400, member);
        assert.equal(res.json.error, `Champ « ${member} » manquant ou invalide.`);
      }
      // The secret is spent on the first space: nothing above used it up or made a second one.
      const again = await request(relay, 'POST', '/v1/bootstrap', { headers: { 'X-Bootstrap-Secret': secret }, body: good });
      assert.equal(again.status, 409);
    });

    test('bodies over their limit get 413 with a JSON error and are not stored', async () => {
      const before = await state();
      const big = { ...pushBody(owner), envelope: envelope(20000) };
      const cases = [
        ['POST', '/v1/sync/push', big],
        ['PUT', '/v1/media/gros/display', randomBytes(30001)],
        ['POST', '/v1/devices/revoke', { deviceId: 'x', padding: 'x'.repeat(70000) }],
        ['POST', '/v1/pair/claim', { codeHash: 'x', padding: 'x'.repeat(70000) }],
      ];
      for (const [method, path, body] of cases) {
        const res = await request(relay, method, path, { token: owner.token, body });
        assert.equal(res.status, 413, path);
        assert.equal(res.json.error, 'Requête trop volumineuse.', path);
        assert.equal(res.headers['access-control-allow-origin'], '*');
      }
      // Just under the limits passes.
      const fits = await request(relay, 'PUT', '/v1/media/gros/display', { token: owner.token, body: randomBytes(30000) });
      assert.equal(fits.status, 200);
      assert.equal((await request(relay, 'DELETE', '/v1/media/gros', { token: owner.token })).status, 200);
      assert.deepEqual(await state(), before);
    });

    test('unknown paths and methods, and ids with "/", ".." or encoded tricks', async () => {
      const pathCases = [
        ['GET', '/', 404, 'Adresse inconnue sur ce relais.'],
        ['GET', '/v1/sync', 404, 'Adresse inconnue sur ce relais.'],
        ['POST', '/v1/sync/push/', 404, 'Adresse inconnue sur ce relais.'],
        ['POST', '/v1/sync%2Fpush', 404, 'Adresse inconnue sur ce relais.'],
        ['GET', '/v1/media/a/b/c', 404, 'Adresse inconnue sur ce relais.'],
        ['GET', '/v1/sync/push', 405, 'Méthode non prise en charge à cette adresse.'],
        ['DELETE', '/v1/devices', 405, 'Méthode non prise en charge à cette adresse.'],
        ['DELETE', '/v1/media/a/display', 405, 'Méthode non prise en charge à cette adresse.'],
        ['GET', '/v1/media/a', 405, 'Méthode non prise en charge à cette adresse.'],
        ['GET', '/v1/sync/pull?since=-1', 400, 'Curseur de synchronisation invalide.'],
        ['GET', '/v1/sync/pull?since=abc', 400, 'Curseur de synchronisation invalide.'],
        ['GET', '/v1/sync/pull?since=9007199254740992', 400, 'Curseur de synchronisation invalide.'],
      ];
      const idCases = ['..', '.', '%2E%2E', '%2e%2e%2Fx', 'a%2Fb', '%00', 'a%20b', 'a.b', '%zz', '', 'x'.repeat(129), 'caf%C3%A9'];
      for (const id of idCases) {
        pathCases.push(['PUT', `/v1/media/${id}/display`, 400, 'Identifiant de photo invalide.']);
        pathCases.push(['GET', `/v1/media/${id}/thumb`, 400, 'Identifiant de photo invalide.']);
        pathCases.push(['DELETE', `/v1/media/${id}`, 400, 'Identifiant de photo invalide.']);
      }
      for (const variant of ['original', '..', 'Display', 'thumb%00', '']) {
        pathCases.push(['PUT', `/v1/media/photo/${variant}`, 400, 'Variante de photo inconnue.']);
      }
      for (const [method, path, status, error] of pathCases) {
        const res = await request(relay, method, path, { token: owner.token, body: method === 'PUT' ? randomBytes(16) : undefined });
        assert.equal(res.status, status, `${method} ${path}`);
        assert.equal(res.json.error, error, `${method} ${path}`);
      }
      // An empty photo is refused; encoded letters of a valid name are the same name.
      const empty = await request(relay, 'PUT', '/v1/media/photo/display', { token: owner.token, body: Buffer.alloc(0) });
      assert.equal(empty.status, 400);
      assert.equal(empty.json.error, 'Photo chiffrée vide.');
      for (const variant of ['display', 'thumb']) {
        assert.equal((await request(relay, 'GET', `/v1/media/photo/${variant}`, { token: owner.token })).status, 404);
      }
      const bytes = randomBytes(64);
      assert.equal((await request(relay, 'PUT', '/v1/media/photo/%64isplay', { token: owner.token, body: bytes })).status, 200);
      assert.ok((await request(relay, 'GET', '/v1/media/photo/display', { token: owner.token })).bytes.equals(bytes));
    });

    test('CORS: preflight allows the three headers, and every answer carries the open origin', async () => {
      const pre = await request(relay, 'OPTIONS', '/v1/sync/push', {
        headers: {
          Origin: 'http://127.0.0.1:37654',
          'Access-Control-Request-Method': 'POST',
          'Access-Control-Request-Headers': 'authorization,content-type',
        },
      });
      assert.equal(pre.status, 204);
      assert.equal(pre.headers['access-control-allow-origin'], '*');
      const allowed = pre.headers['access-control-allow-headers'].split(/,\s*/).map((h) => h.toLowerCase());
      assert.deepEqual(allowed.sort(), ['authorization', 'content-type', 'x-bootstrap-secret']);
      const methods = pre.headers['access-control-allow-methods'].split(/,\s*/);
      for (const m of ['GET', 'POST', 'PUT', 'DELETE']) assert.ok(methods.includes(m), m);
      assert.equal(pre.headers['access-control-allow-credentials'], undefined);

      for (const [method, path, token] of [
        ['GET', '/v1/devices', owner.token],
        ['GET', '/v1/devices', undefined],
        ['GET', '/nulle-part', undefined],
        ['GET', '/healthz', undefined],
      ]) {
        const res = await request(relay, method, path, { token, headers: { Origin: 'https://ailleurs.example' } });
        assert.equal(res.headers['access-control-allow-origin'], '*', `${method} ${path}`);
      }
    });

    test('the log has one line per request and never a token, secret, query or body', async () => {
      const member = await join(relay, owner, 'quenda');
      const marker = 'corps-secret-' + newToken();
      await request(relay, 'POST', '/v1/sync/push', {
        token: member.token,
        body: { ...pushBody(member), envelope: { iv: envelope().iv, ciphertext: Buffer.from(marker).toString('base64url') } },
      });
      await request(relay, 'GET', '/v1/sync/pull?since=987654321', { token: member.token });
      await request(relay, 'POST', '/v1/bootstrap', { headers: { 'X-Bootstrap-Secret': secret }, body: { marker } });
      // The line is written before the answer leaves, but the pipe may be read a little later.
      for (let i = 0; i < 50 && !/ POST \/v1\/bootstrap 400 /.test(relay.stderr); i++) await new Promise((r) => setTimeout(r, 20));
      const lines = relay.stderr.trim().split('\n');
      for (const line of lines) assert.match(line, /^\S+Z (GET|POST|PUT|DELETE|OPTIONS|HEAD) \/\S* \d{3} \d+\.\dms$/, line);
      assert.ok(lines.some((l) => / GET \/v1\/sync\/pull 200 /.test(l)));
      assert.ok(lines.some((l) => / POST \/v1\/bootstrap 400 /.test(l)));
      for (const secretText of [member.token, owner.token, secret, marker, Buffer.from(marker).toString('base64url'), '987654321']) {
        assert.ok(!relay.stderr.includes(secretText), secretText);
      }
    });
  });
}
