// Fixture of the relay's black-box tests: the real binary on a free loopback port with its own data
// folder, a raw HTTP client (paths are sent exactly as written, ".." and "%2F" included), and the
// page's side of the calls (tokens, hashes, envelopes, bootstrap, invitations).
import { spawn, execFile } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { promisify } from 'node:util';

import { startPostgres } from '../support/postgres.mjs';

export const RELAY_BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
// The relays of the tests read no relay.env but their own: not the one a package put on this machine.
process.env.VELUNE_RELAY_ENV_FILE ??= '/dev/null';

export const b64url = (bytes) => Buffer.from(bytes).toString('base64url');
export const newToken = () => b64url(randomBytes(32));
export const digest = (text) => createHash('sha256').update(text, 'utf8').digest('base64url');
export const envelope = (size = 64) => ({ iv: b64url(randomBytes(12)), ciphertext: b64url(randomBytes(size)) });
export const veluneIdOf = () => 'VL-' + b64url(randomBytes(9)).toUpperCase();

// Stands in for a test context in suite hooks: what is registered with after() runs when the suite ends.
export function suiteScope() {
  const cleanups = [];
  after(async () => {
    for (const fn of cleanups.reverse()) await fn();
  });
  return { after: (fn) => cleanups.push(fn) };
}

export async function tempDir(t) {
  const dir = await mkdtemp(path.join(tmpdir(), 'velune-relay-test-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  return dir;
}

// The stores a relay can keep its data in; the black-box suites run once on each.
export const STORES = [{ name: 'SQLite' }, { name: 'PostgreSQL', postgres: true }];

// One PostgreSQL server for the whole test process, started at first use.
let postgres = null;
export function sharedPostgres() {
  postgres ??= startPostgres();
  return postgres;
}
after(async () => {
  if (postgres) await (await postgres).stop();
});

// Each data folder has its own database, so a relay started again on a folder finds its data again.
export const databaseName = (dataDir) => 'relay_' + createHash('sha256').update(dataDir).digest('hex').slice(0, 24);
const databases = new Map();
export async function databaseFor(dataDir) {
  const pg = await sharedPostgres();
  if (!databases.has(dataDir)) databases.set(dataDir, pg.createDatabase(databaseName(dataDir)));
  await databases.get(dataDir);
  return pg.url(databaseName(dataDir));
}

// startRelay and runCommand for one store of STORES.
export function relayOn(store) {
  const storeArgs = async (dataDir) => (store.postgres ? ['--database', await databaseFor(dataDir)] : []);
  return {
    startRelay: async (t, options = {}) => {
      const dataDir = options.dataDir ?? path.join(await tempDir(t), 'data');
      return startRelay(t, { ...options, dataDir, args: [...(options.args ?? []), ...(await storeArgs(dataDir))] });
    },
    runCommand: async (dataDir, ...args) => runCommand(dataDir, ...args, ...(await storeArgs(dataDir))),
    // An operator's copy of the relay's data, ready to serve from `copyDir`: the backup command for
    // SQLite, pg_dump and pg_restore for PostgreSQL.
    backup: async (relay, copyDir) => {
      if (!store.postgres) return runCommand(relay.dataDir, 'backup', path.join(copyDir, 'relay.sqlite3'));
      const pg = await sharedPostgres();
      const copied = pg.copyDatabase(databaseName(relay.dataDir), databaseName(copyDir));
      databases.set(copyDir, copied);
      return copied;
    },
  };
}

// Starts the relay (by default on 127.0.0.1 port 0) and waits for the line giving its address.
// `t` stops it after the test; `stop()` ends it earlier with SIGTERM, `kill()` with SIGKILL.
// prefix: a command the relay is started under (prlimit, for example). flags: false leaves the
// address and the data folder to the relay's settings file or environment.
export async function startRelay(t, { dataDir, args = [], env = {}, listen = '127.0.0.1:0', prefix = [], flags = true } = {}) {
  const data = dataDir ?? path.join(await tempDir(t), 'data');
  const [program, ...before] = [...prefix, RELAY_BIN];
  const proc = spawn(program, [...before, ...(flags ? ['--listen', listen, '--data', data] : []), ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const relay = { proc, dataDir: data, stdout: '', stderr: '', url: '', exited: null };
  proc.stdout.setEncoding('utf8');
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (chunk) => (relay.stderr += chunk));
  relay.exited = new Promise((resolve) => {
    // 'close': the tests read stderr once the relay has ended, and the exit can come before its last
    // lines are read.
    proc.on('close', (code, signal) => resolve({ code, signal }));
    // A binary that cannot be started (not built yet) ends the same way, with the reason in stderr.
    proc.on('error', (e) => {
      relay.stderr += `${RELAY_BIN}: ${e.message}`;
      resolve({ code: null, signal: null });
    });
  });
  relay.url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('relay did not start:\n' + relay.stderr)), 10000);
    proc.stdout.on('data', (chunk) => {
      relay.stdout += chunk;
      const m = /écoute sur (\S+)/.exec(relay.stdout);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    relay.exited.then(({ code }) => {
      clearTimeout(timer);
      reject(new Error(`relay exited with ${code}:\n${relay.stderr}`));
    });
  });
  const { hostname, port, protocol } = new URL(relay.url);
  Object.assign(relay, { host: hostname, port: Number(port), tls: protocol === 'https:' });
  relay.stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    return relay.exited;
  };
  relay.kill = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
    return relay.exited;
  };
  t.after(() => relay.kill());
  return relay;
}

// A self-signed certificate for 127.0.0.1 (needs the openssl command): files cert and key in a
// temporary folder, and the certificate's bytes as ca, to give startRelay's relay.ca.
export async function makeCertificate(t, name = 'relay') {
  const dir = await tempDir(t);
  const cert = path.join(dir, `${name}-cert.pem`);
  const key = path.join(dir, `${name}-key.pem`);
  await promisify(execFile)('openssl', [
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
  return { cert, key, ca: await readFile(cert) };
}

export const haveOpenssl = await promisify(execFile)('openssl', ['version']).then(
  () => true,
  () => false,
);

// Runs a one-shot command of the binary (mint-secret, check, backup) on a data folder.
export async function runCommand(dataDir, ...args) {
  const { stdout } = await promisify(execFile)(RELAY_BIN, [...args, '--data', dataDir]);
  return stdout;
}

// One request. `body`: an object (sent as JSON), a string or a Buffer (sent as is).
// Answers {status, headers, bytes, text, json}; json is null when the answer is not JSON.
export function request(relay, method, target, { token, body, headers = {}, ca = relay.ca } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = 'Bearer ' + token;
  let payload;
  if (body !== undefined) {
    payload = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    h['Content-Type'] ??= Buffer.isBuffer(body) ? 'application/octet-stream' : 'application/json';
    h['Content-Length'] = payload.length;
  }
  const lib = relay.tls ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request({ host: relay.host, port: relay.port, method, path: target, headers: h, agent: false, ca }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        const text = bytes.toString('utf8');
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          // Not JSON: the caller reads the text.
        }
        resolve({ status: res.statusCode, headers: res.headers, bytes, text, json });
      });
    });
    req.on('error', reject);
    if (payload) req.write(payload);
    req.end();
  });
}

export async function readInfo(relay) {
  return JSON.parse(await readFile(path.join(relay.dataDir, 'relay-info.json'), 'utf8'));
}

// The owner's first device, bootstrapped with `secret` (by default the one of the info file).
export async function bootstrapSpace(relay, { secret, veluneId = veluneIdOf(), label = 'PC Windows' } = {}) {
  secret ??= (await readInfo(relay)).bootstrapSecret;
  const owner = { veluneId, deviceId: randomUUID(), memberId: 'tavrin', role: 'owner', token: newToken() };
  const res = await request(relay, 'POST', '/v1/bootstrap', {
    headers: { 'X-Bootstrap-Secret': secret },
    body: bootstrapBody(owner, label),
  });
  if (res.status !== 200) throw new Error(`bootstrap: ${res.status} ${res.text}`);
  return owner;
}

export function bootstrapBody(device, label = 'PC Windows') {
  return {
    veluneId: device.veluneId,
    memberId: 'tavrin',
    role: 'owner',
    deviceId: device.deviceId,
    deviceLabel: label,
    tokenHash: digest(device.token),
  };
}

// What pair/create needs, for `target` invited by `inviter`, expiring `lifeMs` from now.
export function invitationBody(target, lifeMs = 10 * 60 * 1000) {
  const code = b64url(randomBytes(18));
  const pending = { deviceId: randomUUID(), token: newToken(), memberId: target };
  const body = {
    codeHash: digest('vl-pair|' + code),
    targetProfile: target,
    pendingDeviceId: pending.deviceId,
    tokenHash: digest(pending.token),
    expiresAt: new Date(Date.now() + lifeMs).toISOString(),
    envelope: envelope(200),
  };
  return { body, pending };
}

// Creates an invitation and answers the pending device (not yet claimed) with the code hash.
export async function invite(relay, inviter, target, lifeMs) {
  const { body, pending } = invitationBody(target, lifeMs);
  const res = await request(relay, 'POST', '/v1/pair/create', { token: inviter.token, body });
  if (res.status !== 200) throw new Error(`pair/create: ${res.status} ${res.text}`);
  return {
    codeHash: body.codeHash,
    envelope: body.envelope,
    expiresAt: Date.parse(res.json.expiresAt),
    device: { ...pending, veluneId: inviter.veluneId, role: target === 'tavrin' ? 'owner' : 'member' },
  };
}

// A second device of the space, invited and claimed.
export async function join(relay, inviter, target) {
  const inv = await invite(relay, inviter, target);
  const res = await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } });
  if (res.status !== 200) throw new Error(`pair/claim: ${res.status} ${res.text}`);
  return inv.device;
}

export function pushBody(device, env = envelope()) {
  return { veluneId: device.veluneId, deviceId: device.deviceId, memberId: device.memberId, envelope: env };
}

export async function push(relay, device, env = envelope()) {
  const res = await request(relay, 'POST', '/v1/sync/push', { token: device.token, body: pushBody(device, env) });
  if (res.status !== 200) throw new Error(`push: ${res.status} ${res.text}`);
  return res.json.seq;
}

export async function pull(relay, device, since = 0) {
  const res = await request(relay, 'GET', `/v1/sync/pull?since=${since}`, { token: device.token });
  if (res.status !== 200) throw new Error(`pull: ${res.status} ${res.text}`);
  return res.json.snapshots;
}

export async function devices(relay, device) {
  const res = await request(relay, 'GET', '/v1/devices', { token: device.token });
  if (res.status !== 200) throw new Error(`devices: ${res.status} ${res.text}`);
  return res.json.devices;
}

// A wait whose request is known to have left, from `localAddress`: {written, answer}, the answer
// resolving with {status, json}.
export function openWait(relay, device, since, localAddress = '127.0.0.1') {
  let written;
  const sent = new Promise((resolve) => (written = resolve));
  const answer = new Promise((resolve, reject) => {
    const headers = { Authorization: `Bearer ${device.token}` };
    const req = http.get({ host: relay.host, port: relay.port, path: `/v1/sync/wait?since=${since}`, headers, localAddress, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
    });
    req.on('finish', written);
    req.on('error', (e) => {
      written();
      reject(e);
    });
  });
  answer.catch(() => {});
  return { written: sent, answer };
}
