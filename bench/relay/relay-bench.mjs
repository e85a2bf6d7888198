// Relay benchmark (not run by CI): requests per second and p50/p99 latency of authenticated pulls and
// of pushes of a 200 KB envelope at 1, 16 and 64 connections, each beside the no-op /healthz of the
// same server in the same run; resident memory at rest and under load; database size after 10 000
// pushes from two devices.
//
//   node bench/relay/relay-bench.mjs [--seconds 5] [--pushes 10000]
//
// Needs wrk on PATH and the relay built (VELUNE_RELAY_BIN or build/linux/relay/velune-relay).
import { execFile, spawn } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs, promisify } from 'node:util';

import { luaString, parseWrk } from './wrk.mjs';

const { values: opts } = parseArgs({
  options: { seconds: { type: 'string', default: '5' }, pushes: { type: 'string', default: '10000' } },
});
const SECONDS = Number(opts.seconds);
const PUSHES = Number(opts.pushes);
const BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
const ENVELOPE_BYTES = 200 * 1024;

const b64url = (b) => Buffer.from(b).toString('base64url');
const digest = (t) => createHash('sha256').update(t).digest('base64url');
// By default an envelope whose JSON text is about 200 KB, like a snapshot with a few pictures in it.
const envelope = (bytes = ENVELOPE_BYTES) => ({
  iv: b64url(randomBytes(12)),
  ciphertext: b64url(randomBytes(Math.floor((bytes * 3) / 4))),
});

const dir = await mkdtemp(path.join(tmpdir(), 'velune-relay-bench-'));
const data = path.join(dir, 'data');
const relay = spawn(BIN, ['--listen', '127.0.0.1:0', '--data', data, '--threads', '4'], {
  stdio: ['ignore', 'pipe', 'ignore'], // the request log would cost the benchmark its own time
});
const url = await new Promise((resolve, reject) => {
  let out = '';
  relay.stdout.on('data', (c) => {
    out += c;
    const m = /écoute sur (\S+)/.exec(out);
    if (m) resolve(m[1]);
  });
  relay.on('close', (code) => reject(new Error('relay exited ' + code)));
});
const { hostname: host, port } = new URL(url);
const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
try {
  function call(method, target, { token, body, headers = {} } = {}) {
    const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const h = { ...headers, ...(token ? { Authorization: 'Bearer ' + token } : {}) };
    if (payload) Object.assign(h, { 'Content-Type': 'application/json', 'Content-Length': payload.length });
    return new Promise((resolve, reject) => {
      const req = http.request({ host, port, method, path: target, headers: h, agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString() }));
      });
      req.on('error', reject);
      req.end(payload);
    });
  }

  // Resident memory of the relay, now and at its peak, in MiB.
  async function memory() {
    const status = await readFile(`/proc/${relay.pid}/status`, 'utf8');
    const kb = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]);
    return { rss: kb('VmRSS') / 1024, peak: kb('VmHWM') / 1024 };
  }

  async function dbSize() {
    let total = 0;
    const parts = {};
    for (const suffix of ['', '-wal', '-shm']) {
      const size = await stat(path.join(data, 'relay.sqlite3' + suffix)).then(
        (s) => s.size,
        () => 0,
      );
      parts[suffix || 'db'] = size;
      total += size;
    }
    return { total, parts };
  }

  // Space with two devices.
  const secret = JSON.parse(await readFile(path.join(data, 'relay-info.json'), 'utf8')).bootstrapSecret;
  const veluneId = 'VL-' + b64url(randomBytes(9)).toUpperCase();
  const owner = { deviceId: randomUUID(), token: b64url(randomBytes(32)), memberId: 'tavrin' };
  const boot = await call('POST', '/v1/bootstrap', {
    headers: { 'X-Bootstrap-Secret': secret },
    body: { veluneId, memberId: 'tavrin', role: 'owner', deviceId: owner.deviceId, deviceLabel: 'Banc', tokenHash: digest(owner.token) },
  });
  if (boot.status !== 200) throw new Error(boot.text);
  const quenda = { deviceId: randomUUID(), token: b64url(randomBytes(32)), memberId: 'quenda' };
  const code = b64url(randomBytes(18));
  await call('POST', '/v1/pair/create', {
    token: owner.token,
    body: {
      codeHash: digest(code),
      targetProfile: 'quenda',
      pendingDeviceId: quenda.deviceId,
      tokenHash: digest(quenda.token),
      expiresAt: new Date(Date.now() + 600e3).toISOString(),
      envelope: envelope(300),
    },
  });
  await call('POST', '/v1/pair/claim', { body: { codeHash: digest(code) } });
  const pushBody = (d) => ({ veluneId, deviceId: d.deviceId, memberId: d.memberId, envelope: envelope() });
  await call('POST', '/v1/sync/push', { token: owner.token, body: pushBody(owner) });
  await call('POST', '/v1/sync/push', { token: quenda.token, body: pushBody(quenda) });

  const atRest = await memory();

  // wrk scripts, one per endpoint.
  const scripts = {
    healthz: `wrk.method = "GET"\nwrk.path = "/healthz"\n`,
    'pull (rien de neuf)': `wrk.method = "GET"\nwrk.path = "/v1/sync/pull?since=${Number.MAX_SAFE_INTEGER}"\nwrk.headers["Authorization"] = ${luaString('Bearer ' + owner.token)}\n`,
    'pull (2 × 200 Ko)': `wrk.method = "GET"\nwrk.path = "/v1/sync/pull?since=0"\nwrk.headers["Authorization"] = ${luaString('Bearer ' + owner.token)}\n`,
    'push 200 Ko': `wrk.method = "POST"\nwrk.path = "/v1/sync/push"\nwrk.headers["Authorization"] = ${luaString('Bearer ' + owner.token)}\nwrk.headers["Content-Type"] = "application/json"\nwrk.body = ${luaString(JSON.stringify(pushBody(owner)))}\n`,
  };
  for (const [name, text] of Object.entries(scripts)) await writeFile(path.join(dir, `${b64url(Buffer.from(name))}.lua`), text);

  async function wrk(name, connections) {
    const script = path.join(dir, `${b64url(Buffer.from(name))}.lua`);
    const threads = Math.min(2, connections);
    const { stdout } = await promisify(execFile)('wrk', [`-t${threads}`, `-c${connections}`, `-d${SECONDS}s`, '--latency', '-s', script, url]);
    return parseWrk(stdout);
  }

  const rows = [];
  let underLoad = { rss: 0 };
  for (const connections of [1, 16, 64]) {
    const base = await wrk('healthz', connections);
    rows.push({ endpoint: 'healthz (no-op)', connections, ...base, ratio: 1 });
    for (const name of ['pull (rien de neuf)', 'pull (2 × 200 Ko)', 'push 200 Ko']) {
      const sampler = setInterval(async () => {
        const m = await memory().catch(() => null);
        if (m && m.rss > underLoad.rss) underLoad = m;
      }, 200);
      const r = await wrk(name, connections);
      clearInterval(sampler);
      rows.push({ endpoint: name, connections, ...r, ratio: r.rps / base.rps });
    }
  }

  const fmt = (n, d = 1) => (Number.isFinite(n) ? n.toFixed(d) : '—');
  console.log(`\nRelais ${url}, ${SECONDS} s par mesure, enveloppe ${ENVELOPE_BYTES / 1024} Ko\n`);
  console.log('| appel | connexions | req/s | p50 ms | p99 ms | req/s ÷ healthz | erreurs |');
  console.log('|---|---|---|---|---|---|---|');
  for (const r of rows)
    console.log(`| ${r.endpoint} | ${r.connections} | ${fmt(r.rps)} | ${fmt(r.p50, 2)} | ${fmt(r.p99, 2)} | ${fmt(r.ratio, 3)} | ${r.errors} |`);
  console.log(`\nMémoire résidente : au repos ${fmt(atRest.rss)} Mio, sous charge ${fmt(underLoad.rss)} Mio (pic ${fmt((await memory()).peak)} Mio)`);

  // 10 000 pushes from two devices, 8 at a time: retention keeps the file bounded.
  const started = Date.now();
  let next = 0;
  const bodies = [pushBody(owner), pushBody(quenda)];
  async function worker() {
    while (next < PUSHES) {
      const i = next++;
      const d = i % 2 ? quenda : owner;
      const res = await call('POST', '/v1/sync/push', { token: d.token, body: bodies[i % 2] });
      if (res.status !== 200) throw new Error(res.text);
    }
  }
  await Promise.all(Array.from({ length: 8 }, worker));
  const took = (Date.now() - started) / 1000;
  const size = await dbSize();
  console.log(
    `\n${PUSHES} envois de 200 Ko par 2 appareils en ${fmt(took)} s (${fmt(PUSHES / took)} /s) : base ${fmt(size.total / 1048576, 2)} Mio ` +
      `(fichier ${fmt(size.parts.db / 1048576, 2)}, WAL ${fmt(size.parts['-wal'] / 1048576, 2)}, shm ${fmt(size.parts['-shm'] / 1048576, 2)})`,
  );
  const rowsLeft = JSON.parse((await call('GET', '/v1/sync/pull?since=0', { token: owner.token })).text).snapshots.length;
  console.log(`Snapshots conservés : ${rowsLeft}`);
} finally {
  agent.destroy();
  if (relay.exitCode === null && relay.signalCode === null) {
    relay.kill('SIGTERM');
    await new Promise((r) => relay.on('exit', r));
  }
  await rm(dir, { recursive: true, force: true });
}
