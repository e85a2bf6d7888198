// The vault endpoints' contract as one table of steps, run against any host binary (Linux, or the
// Windows executable under wine). Each step: a request and the exact answer it must get.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { request } from '../support/client.mjs';

const OPEN = '/__vl/v1/vault/open';
const SECRET = '/__vl/v1/secret/';
const OK = { ok: true };
const err = (error) => ({ error });

async function step(s, session) {
  const { method, path, body, want, wantJson } = s;
  const sess = 'session' in s ? s.session : session;
  const res = await request(method, path, { session: sess, body, origin: s.origin });
  const label = `${method} ${path} ${JSON.stringify(body ?? '')}`;
  assert.equal(res.status, want, `${label}: status (${res.text})`);
  assert.equal(res.headers['content-type'], 'application/json; charset=utf-8', label);
  assert.equal(res.headers['cache-control'], 'no-store', label);
  assert.equal(res.headers['x-content-type-options'], 'nosniff', label);
  assert.ok(res.text.endsWith('}\n'), `${label}: one JSON value and a line feed`);
  assert.deepEqual(res.json, wantJson, label);
}

export async function runSteps(steps, session) {
  for (const s of steps) await step(s, session);
}

// vaultFile: where this host keeps secure-vault.json, seen from the test machine.
export async function checkVaultContract(session, vaultFile) {
  const opened = { ok: true, provider: 'Windows DPAPI', secure: true };
  await runSteps(
    [
      { method: 'GET', path: `${SECRET}masterKey`, want: 423, wantJson: err('Coffre verrouillé.') },
      { method: 'POST', path: `${SECRET}masterKey`, want: 423, wantJson: err('Coffre verrouillé.') },
      { method: 'GET', path: OPEN, want: 403, wantJson: err('Accès refusé.') },
      { method: 'PUT', path: OPEN, body: { password: 'un' }, want: 403, wantJson: err('Accès refusé.') },
      { method: 'POST', path: OPEN, session: undefined, body: { password: 'un' }, want: 403, wantJson: err('Accès refusé.') },
      { method: 'POST', path: OPEN, session: 'x', body: { password: 'un' }, want: 403, wantJson: err('Accès refusé.') },
      { method: 'POST', path: OPEN, origin: 'http://localhost:37654', body: { password: 'un' }, want: 403, wantJson: err('Accès refusé.') },
      { method: 'POST', path: OPEN, body: 'pas du json', want: 400, wantJson: err('Requête invalide.') },
      { method: 'POST', path: OPEN, body: '', want: 400, wantJson: err('Requête invalide.') },
      { method: 'POST', path: OPEN, body: [], want: 400, wantJson: err('Requête invalide.') },
      { method: 'POST', path: OPEN, body: { password: 5 }, want: 400, wantJson: err('Requête invalide.') },
      // An empty or missing vault takes any password.
      { method: 'POST', path: OPEN, origin: 'http://127.0.0.1:37654', body: { password: 'autre', extra: 1 }, want: 200, wantJson: opened },
      { method: 'POST', path: OPEN, body: { password: 'un' }, want: 200, wantJson: opened },
      { method: 'PUT', path: `${SECRET}masterKey`, body: { value: 'clé-maîtresse <&>' }, want: 200, wantJson: OK },
      { method: 'GET', path: `${SECRET}masterKey`, want: 200, wantJson: { value: 'clé-maîtresse <&>' } },
      { method: 'GET', path: `${SECRET}masterKey`, session: undefined, want: 403, wantJson: err('Accès refusé.') },
      { method: 'PUT', path: `${SECRET}deviceToken`, body: { value: 5 }, want: 400, wantJson: err('Requête invalide.') },
      { method: 'PUT', path: `${SECRET}deviceToken`, body: '{"value":', want: 400, wantJson: err('Requête invalide.') },
      { method: 'PUT', path: `${SECRET}empty`, body: {}, want: 200, wantJson: OK },
      { method: 'GET', path: `${SECRET}empty`, want: 200, wantJson: { value: '' } },
      { method: 'GET', path: `${SECRET}a%2Fb`, want: 400, wantJson: err('Clé invalide.') },
      { method: 'PUT', path: `${SECRET}a/b`, body: { value: 'x' }, want: 400, wantJson: err('Clé invalide.') },
      // Keys are JSON text in the vault file: bytes that are not UTF-8 (a lone byte, an overlong "/", a
      // surrogate, past U+10FFFF) are refused, and well-formed accents are kept.
      ...['%FF', '%C0%AF', '%ED%A0%80', '%F4%90%80%80', 'a%E9'].map((key) => ({
        method: 'PUT',
        path: `${SECRET}${key}`,
        body: { value: 'x' },
        want: 400,
        wantJson: err('Clé invalide.'),
      })),
      { method: 'PUT', path: `${SECRET}cl%C3%A9`, body: { value: 'é' }, want: 200, wantJson: OK },
      { method: 'GET', path: `${SECRET}cl%C3%A9`, want: 200, wantJson: { value: 'é' } },
      { method: 'DELETE', path: `${SECRET}cl%C3%A9`, want: 200, wantJson: OK },
      { method: 'GET', path: SECRET, want: 400, wantJson: err('Clé invalide.') },
      { method: 'POST', path: `${SECRET}masterKey`, want: 405, wantJson: err('Méthode interdite.') },
      { method: 'PATCH', path: `${SECRET}masterKey`, want: 405, wantJson: err('Méthode interdite.') },
      { method: 'GET', path: `${SECRET}absent`, want: 404, wantJson: err('Absent.') },
      { method: 'DELETE', path: `${SECRET}absent`, want: 200, wantJson: OK },
      // Once a secret exists the vault is bound to the password that wrote it.
      { method: 'POST', path: OPEN, body: { password: 'deux' }, want: 403, wantJson: err('Mot de passe du coffre incorrect.') },
      { method: 'POST', path: OPEN, body: { password: 'Un' }, want: 403, wantJson: err('Mot de passe du coffre incorrect.') },
      // ...and a refused open keeps the first entropy.
      { method: 'GET', path: `${SECRET}masterKey`, want: 200, wantJson: { value: 'clé-maîtresse <&>' } },
      { method: 'POST', path: OPEN, body: { password: 'un' }, want: 200, wantJson: opened },
    ],
    session,
  );

  const text = fs.readFileSync(vaultFile, 'utf8');
  assert.match(text, /^\{\n {2}"version": 1,\n {2}"values": \{\n {4}"empty": "[A-Za-z0-9+/]+",\n {4}"masterKey": "[A-Za-z0-9+/]+"\n {2}\}\n\}$/);
  const vault = JSON.parse(text);
  assert.ok(!text.includes('clé-maîtresse'), 'no clear text on disk');

  // Stored values that are not base64, or base64 of something never protected.
  fs.writeFileSync(vaultFile, JSON.stringify({ version: 1, values: { ...vault.values, '!bad': 'pas=base64', zz: 'AAAAAAAA' } }));
  await runSteps(
    [
      { method: 'POST', path: OPEN, body: { password: 'un' }, want: 200, wantJson: opened },
      { method: 'GET', path: `${SECRET}!bad`, want: 500, wantJson: err('Secret corrompu.') },
      { method: 'GET', path: `${SECRET}zz`, want: 403, wantJson: err('Déchiffrement Windows impossible.') },
      { method: 'DELETE', path: `${SECRET}zz`, want: 200, wantJson: OK },
    ],
    session,
  );
  assert.deepEqual(Object.keys(JSON.parse(fs.readFileSync(vaultFile, 'utf8')).values), ['!bad', 'empty', 'masterKey']);

  // A failed save answers 500 and leaves the previous file as it was.
  const before = fs.readFileSync(vaultFile, 'utf8');
  fs.mkdirSync(`${vaultFile}.tmp`);
  await runSteps(
    [
      { method: 'PUT', path: `${SECRET}masterKey`, body: { value: 'nouvelle' }, want: 500, wantJson: err('Écriture du coffre impossible.') },
      { method: 'DELETE', path: `${SECRET}masterKey`, want: 500, wantJson: err('Écriture du coffre impossible.') },
    ],
    session,
  );
  assert.equal(fs.readFileSync(vaultFile, 'utf8'), before);
  fs.rmdirSync(`${vaultFile}.tmp`);

  // A vault file that is not JSON.
  fs.writeFileSync(vaultFile, '{ pas du json');
  await runSteps(
    [
      { method: 'POST', path: OPEN, body: { password: 'un' }, want: 500, wantJson: err('Coffre Windows illisible.') },
      { method: 'GET', path: `${SECRET}masterKey`, want: 500, wantJson: err('Coffre illisible.') },
    ],
    session,
  );
  fs.writeFileSync(vaultFile, before);
  await runSteps([{ method: 'GET', path: `${SECRET}masterKey`, want: 200, wantJson: { value: 'clé-maîtresse <&>' } }], session);
}
