// Store benchmark (by hand, not run by CI): the relay on SQLite, on PostgreSQL with one process, and on
// PostgreSQL with two processes sharing the database, under the same load in one run. Sixteen couples
// (two devices each) on one relay; authenticated pulls (nothing new, and 2 × 200 KB) and pushes of a
// 200 KB envelope at 16 and 64 connections spread over every device. Requests per second, p50 and
// p99, each figure as a ratio to SQLite's, and the relay processes' own CPU time (user and system,
// from /proc) per request, apart from the database's. Then, with two processes, how long a push
// through one takes to wake a wait held by the other (the database's notification), p50 and p99.
//
//   node bench/relay/stores-bench.mjs [--seconds 5] [--couples 16] [--rounds 1] [--before OLD_BINARY] [--delays 200]
//
// --before adds the PostgreSQL setups run with another build of the relay (the one before a change),
// so both are measured against the same SQLite figures. Every setup's relays run side by side and each
// case is measured on every setup in turn, so a machine whose load drifts touches them alike; with
// several rounds, each figure is the median of its rounds, each ratio the median of its rounds' ratios.
//
// Needs wrk on PATH, the relay built (VELUNE_RELAY_BIN or build/linux/relay/velune-relay) and a
// PostgreSQL server's programs (the "postgresql" package). The PostgreSQL cluster is the bench's own,
// with the server's default durability (fsync and synchronous commit on), as SQLite's is FULL.
// With two processes, two wrk processes each drive half the connections at one relay, as a load
// balancer would spread them; the p99 given is the worse of the two.
import { execFile, spawn } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs, promisify } from 'node:util';

import { startPostgres } from '../../tests/support/postgres.mjs';
import { luaString, parseWrk } from './wrk.mjs';

const { values: opts } = parseArgs({
  options: {
    seconds: { type: 'string', default: '5' },
    couples: { type: 'string', default: '16' },
    rounds: { type: 'string', default: '1' },
    before: { type: 'string' },
    delays: { type: 'string', default: '200' },
  },
});
const SECONDS = Number(opts.seconds);
const COUPLES = Number(opts.couples);
const BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
const DELAYS = Number(opts.delays);
const ROUNDS = Number(opts.rounds);
const ENVELOPE_BYTES = 200 * 1024;
const run = promisify(execFile);

const b64url = (b) => Buffer.from(b).toString('base64url');
const digest = (t) => createHash('sha256').update(t).digest('base64url');
const envelope = (bytes = ENVELOPE_BYTES) => ({ iv: b64url(randomBytes(12)), ciphertext: b64url(randomBytes(Math.floor((bytes * 3) / 4))) });

const dir = await mkdtemp(path.join(tmpdir(), 'velune-stores-bench-'));
const postgres = await startPostgres({ settings: [] });
const relays = [];

function startRelay(dataDir, database, bin = BIN, procs = relays) {
  // Every wrk connection comes from 127.0.0.1, as from a proxy: no cap per address.
  const args = ['--listen', '127.0.0.1:0', '--data', dataDir, '--max-connections-per-address', '0', ...(database ? ['--database', database] : [])];
  // The request log would cost the benchmark its own time.
  const proc = spawn(bin, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  relays.push(proc);
  procs.push(proc);
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = /écoute sur (\S+)/.exec(out);
      if (m) resolve(new URL(m[1]));
    });
    proc.on('exit', (code) => reject(new Error('relay exited ' + code)));
  });
}

function call(url, method, target, { token, body, headers = {} } = {}) {
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  const h = { ...headers, ...(token ? { Authorization: 'Bearer ' + token } : {}) };
  if (payload) Object.assign(h, { 'Content-Type': 'application/json', 'Content-Length': payload.length });
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, method, path: target, headers: h, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        if (res.statusCode !== 200) reject(new Error(`${method} ${target}: ${res.statusCode} ${text}`));
        else resolve(text);
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

// Sixteen couples, each an owner and Quenda with a 200 KB snapshot each; answers every device.
async function fillRelay(url, dataDir, database) {
  const devices = [];
  for (let i = 0; i < COUPLES; i++) {
    await run(BIN, ['mint-secret', '--data', dataDir, ...(database ? ['--database', database] : [])]);
    const secret = JSON.parse(await readFile(path.join(dataDir, 'relay-info.json'), 'utf8')).bootstrapSecret;
    const veluneId = 'VL-' + b64url(randomBytes(9)).toUpperCase();
    const owner = { veluneId, deviceId: randomUUID(), token: b64url(randomBytes(32)), memberId: 'tavrin' };
    await call(url, 'POST', '/v1/bootstrap', {
      headers: { 'X-Bootstrap-Secret': secret },
      body: { veluneId, memberId: 'tavrin', role: 'owner', deviceId: owner.deviceId, deviceLabel: 'Banc', tokenHash: digest(owner.token) },
    });
    const quenda = { veluneId, deviceId: randomUUID(), token: b64url(randomBytes(32)), memberId: 'quenda' };
    const code = b64url(randomBytes(18));
    await call(url, 'POST', '/v1/pair/create', {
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
    await call(url, 'POST', '/v1/pair/claim', { body: { codeHash: digest(code) } });
    for (const d of [owner, quenda]) {
      await call(url, 'POST', '/v1/sync/push', {
        token: d.token,
        body: { veluneId, deviceId: d.deviceId, memberId: d.memberId, envelope: envelope() },
      });
      devices.push(d);
    }
  }
  return devices;
}

// One wrk script per call; each request goes as the next device, round the whole list.
async function writeScripts(devices, prefix) {
  const env = JSON.stringify(envelope());
  const list = (f) => '{' + devices.map(f).join(',\n') + '}';
  const tokens = `local tokens = ${list((d) => luaString('Bearer ' + d.token))}\n`;
  const rotate = (method, target, body) =>
    `${tokens}${body ?? ''}local i = 0\nrequest = function()\n  i = i % #tokens + 1\n` +
    `  return wrk.format(${luaString(method)}, ${target}, {["Authorization"] = tokens[i], ["Content-Type"] = "application/json"}${body ? ', heads[i] .. env .. "}"' : ''})\nend\n`;
  const heads = `local env = ${luaString(env)}\nlocal heads = ${list((d) =>
    luaString(`{"veluneId":"${d.veluneId}","deviceId":"${d.deviceId}","memberId":"${d.memberId}","envelope":`),
  )}\n`;
  const scripts = {
    'pull (rien de neuf)': rotate('GET', luaString(`/v1/sync/pull?since=${Number.MAX_SAFE_INTEGER}`)),
    'pull (2 × 200 Ko)': rotate('GET', luaString('/v1/sync/pull?since=0')),
    'push 200 Ko': rotate('POST', luaString('/v1/sync/push'), heads),
  };
  const files = {};
  for (const [name, text] of Object.entries(scripts)) {
    files[name] = path.join(dir, `${prefix}-${b64url(Buffer.from(name))}.lua`);
    await writeFile(files[name], text);
  }
  return files;
}

// CPU seconds (user and system) that these relay processes have used so far.
async function relayCpu(procs) {
  let ticks = 0;
  for (const proc of procs) {
    const stat = await readFile(`/proc/${proc.pid}/stat`, 'utf8');
    // Fields after the command's name, which ends with the last ")": utime and stime are the 12th and 13th.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks / 100;
}

// The connections split evenly over the relays, one wrk each, all at once.
async function wrk(urls, procs, script, connections) {
  const share = connections / urls.length;
  const threads = Math.max(1, 2 / urls.length);
  const cpuBefore = await relayCpu(procs);
  const outs = await Promise.all(
    urls.map((url) => run('wrk', [`-t${threads}`, `-c${share}`, `-d${SECONDS}s`, '--timeout', '10s', '--latency', '-s', script, url.origin])),
  );
  const cpu = (await relayCpu(procs)) - cpuBefore;
  const parts = outs.map(({ stdout }) => parseWrk(stdout));
  const requests = parts.reduce((s, p) => s + p.requests, 0);
  return {
    cpuUs: (cpu / requests) * 1e6,
    rps: parts.reduce((s, p) => s + p.rps, 0),
    p50: Math.max(...parts.map((p) => p.p50)),
    p99: Math.max(...parts.map((p) => p.p99)),
    errors: parts.reduce((s, p) => s + p.errors, 0),
  };
}

async function stopRelays() {
  for (const proc of relays.splice(0)) {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill('SIGTERM');
      await new Promise((r) => proc.on('exit', r));
    }
  }
}

// A wait held by `reader` at `urls[1]`, woken by a push of `writer` through `urls[0]`, one at a time.
// In ms from the moment the push is sent: its answer, and the wait's. The notification's own delay is
// the wait's answer less the push's (below zero: the other process heard before the pusher did).
async function notificationDelays(urls, writer, reader) {
  const answered = [];
  const woken = [];
  const delays = [];
  const pulled = JSON.parse(await call(urls[1], 'GET', '/v1/sync/pull?since=0', { token: reader.token }));
  let since = Math.max(0, ...pulled.snapshots.map((r) => r.seq));
  const body = { veluneId: writer.veluneId, deviceId: writer.deviceId, memberId: writer.memberId, envelope: envelope(2000) };
  for (let i = 0; i < DELAYS; i++) {
    const waited = call(urls[1], 'GET', `/v1/sync/wait?since=${since}`, { token: reader.token }).then((text) => ({ at: performance.now(), text }));
    // The wait is held before the push goes: its answer is that push's, not what was there already.
    await new Promise((r) => setTimeout(r, 20));
    const sentAt = performance.now();
    await call(urls[0], 'POST', '/v1/sync/push', { token: writer.token, body });
    const pushedAt = performance.now();
    const { at, text } = await waited;
    const answer = JSON.parse(text);
    if (!answer.news) throw new Error('wait ended without news: ' + text);
    since = answer.seq;
    answered.push(pushedAt - sentAt);
    woken.push(at - sentAt);
    delays.push(at - pushedAt);
  }
  const pct = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor((p / 100) * list.length))];
  const both = (list) => ({ p50: pct(list, 50), p99: pct(list, 99) });
  return { answered: both(answered), woken: both(woken), delay: both(delays) };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const setups = [
  { name: 'SQLite, 1 processus', processes: 1 },
  { name: 'PostgreSQL, 1 processus', processes: 1, postgres: true },
  { name: 'PostgreSQL, 2 processus', processes: 2, postgres: true },
];
if (opts.before) {
  const bin = path.resolve(opts.before);
  setups.push(
    { name: 'PostgreSQL, 1 processus (avant)', processes: 1, postgres: true, bin },
    { name: 'PostgreSQL, 2 processus (avant)', processes: 2, postgres: true, bin },
  );
}
const results = [];
const delays = [];
try {
  for (const [n, setup] of setups.entries()) {
    let database = null;
    if (setup.postgres) {
      await postgres.createDatabase(`bench${n}`);
      database = postgres.url(`bench${n}`);
    }
    const dataDirs = Array.from({ length: setup.processes }, (_, i) => path.join(dir, `data-${n}-${i}`));
    setup.urls = [];
    setup.procs = [];
    for (const d of dataDirs) setup.urls.push(await startRelay(d, database, setup.bin, setup.procs));
    setup.devices = await fillRelay(setup.urls[0], dataDirs[0], database);
    setup.scripts = await writeScripts(setup.devices, n);
  }
  const calls = Object.keys(setups[0].scripts);
  for (let round = 0; round < ROUNDS; round++)
    for (const connections of [16, 64])
      for (const call of calls) {
        const measured = [];
        for (const setup of setups) measured.push({ setup: setup.name, ...(await wrk(setup.urls, setup.procs, setup.scripts[call], connections)) });
        for (const m of measured)
          results.push({ round, connections, call, ...m, rpsRatio: m.rps / measured[0].rps, cpuRatio: m.cpuUs / measured[0].cpuUs });
      }
  for (const setup of setups)
    if (setup.processes === 2) delays.push({ setup: setup.name, ...(await notificationDelays(setup.urls, setup.devices[0], setup.devices[1])) });

  const fmt = (v, d = 1) => (Number.isFinite(v) ? v.toFixed(d) : '—');
  console.log(`\n${COUPLES} couples (2 appareils chacun), ${SECONDS} s par mesure, ${ROUNDS} tour(s), enveloppe ${ENVELOPE_BYTES / 1024} Ko\n`);
  console.log('| appel | connexions | magasin | req/s | ÷ SQLite | p50 ms | p99 ms | CPU relais µs/req | ÷ SQLite | erreurs |');
  console.log('|---|---|---|---|---|---|---|---|---|---|');
  for (const connections of [16, 64])
    for (const call of calls)
      for (const setup of setups) {
        const rs = results.filter((r) => r.setup === setup.name && r.call === call && r.connections === connections);
        const m = (key) => median(rs.map((r) => r[key]));
        console.log(
          `| ${call} | ${connections} | ${setup.name} | ${fmt(m('rps'))} | ${fmt(m('rpsRatio'), 2)} | ${fmt(m('p50'), 2)} | ${fmt(m('p99'), 2)} | ` +
            `${fmt(m('cpuUs'), 0)} | ${fmt(m('cpuRatio'), 2)} | ${rs.reduce((sum, r) => sum + r.errors, 0)} |`,
        );
      }
  console.log(`\nDélai de notification entre deux processus (${DELAYS} envois, en ms depuis l'envoi du push)\n`);
  console.log("| magasin | réponse du push p50 / p99 | réponse de l'attente p50 / p99 | attente − push p50 / p99 |");
  console.log('|---|---|---|---|');
  for (const d of delays)
    console.log(
      `| ${d.setup} | ${fmt(d.answered.p50, 2)} / ${fmt(d.answered.p99, 2)} | ${fmt(d.woken.p50, 2)} / ${fmt(d.woken.p99, 2)} | ` +
        `${fmt(d.delay.p50, 2)} / ${fmt(d.delay.p99, 2)} |`,
    );
} finally {
  await stopRelays();
  await postgres.stop();
  await rm(dir, { recursive: true, force: true });
}
