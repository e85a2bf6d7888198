// Soak of the relay's bounds (by hand, not run by CI): for N minutes, hostile clients of every kind
// run against one relay while two devices of another space push and pull every second. Reports the
// devices' p50 and p99 and whether anything they pushed was lost.
//
//   node bench/relay/soak-bench.mjs [--minutes 10] [--database postgresql://…]
//
// Hostile clients, each kept at its count (a closed one is opened again), from 127.0.0.2 to .5:
// connections that pipeline health checks and never read; idle connections; bodies trickled a byte
// at a time; waits without a token; one owner of its own space looping invite → wait → revoke; and
// many devices of that space waiting from one address. The relay runs with small connection caps so
// the hostile clients fill every slot. Needs the relay built (VELUNE_RELAY_BIN or
// build/linux/relay/velune-relay).
import { spawn } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: opts } = parseArgs({
  options: { minutes: { type: 'string', default: '10' }, database: { type: 'string', default: '' } },
});
const MINUTES = Number(opts.minutes);
const BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
const HOSTILE = ['127.0.0.2', '127.0.0.3', '127.0.0.4', '127.0.0.5'];

const b64url = (b) => Buffer.from(b).toString('base64url');
const digest = (t) => createHash('sha256').update(t).digest('base64url');
const envelope = (bytes = 2048) => ({ iv: b64url(randomBytes(12)), ciphertext: b64url(randomBytes(bytes)) });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const dir = await mkdtemp(path.join(tmpdir(), 'velune-relay-soak-'));
const data = path.join(dir, 'data');
const args = [
  '--listen',
  '127.0.0.1:0',
  '--data',
  data,
  '--max-connections',
  '64',
  '--max-connections-per-address',
  '16',
  '--max-waits-per-address',
  '8',
];
if (opts.database) args.push('--database', opts.database);
const relayProc = spawn(BIN, args, { stdio: ['ignore', 'pipe', 'ignore'] });
let started = '';
const url = await new Promise((resolve, reject) => {
  relayProc.stdout.setEncoding('utf8');
  relayProc.stdout.on('data', (c) => {
    started += c;
    const m = /écoute sur (\S+)/.exec(started);
    if (m) resolve(m[1]);
  });
  relayProc.on('exit', (code) => reject(new Error(`relay exited with ${code}`)));
});
const limits = /Fichiers ouverts.*/.exec(started)?.[0] ?? '';
const { hostname: host, port } = new URL(url);

// One request with a fresh connection (each device's requests stand apart from the attackers').
function request(method, target, { token, body, headers = {}, localAddress, timeoutMs = 60000 } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = 'Bearer ' + token;
  const payload = body === undefined ? null : Buffer.from(JSON.stringify(body));
  if (payload) {
    h['Content-Type'] = 'application/json';
    h['Content-Length'] = payload.length;
  }
  return new Promise((resolve, reject) => {
    const req = http.request({ host, port, method, path: target, headers: h, agent: false, localAddress }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => {
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          // Not JSON.
        }
        resolve({ status: res.statusCode, json });
      });
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error('timed out')));
    req.on('error', reject);
    if (payload) req.write(payload);
    req.end();
  });
}

const secret = JSON.parse(await readFile(path.join(data, 'relay-info.json'), 'utf8')).bootstrapSecret;
async function space(secretText) {
  const owner = {
    veluneId: 'VL-' + b64url(randomBytes(9)).toUpperCase(),
    deviceId: randomUUID(),
    memberId: 'tavrin',
    token: b64url(randomBytes(32)),
  };
  const res = await request('POST', '/v1/bootstrap', {
    headers: { 'X-Bootstrap-Secret': secretText },
    body: {
      veluneId: owner.veluneId,
      memberId: 'tavrin',
      role: 'owner',
      deviceId: owner.deviceId,
      deviceLabel: 'PC',
      tokenHash: digest(owner.token),
    },
  });
  if (res.status !== 200) throw new Error(`bootstrap ${res.status}`);
  return owner;
}
async function join(owner, localAddress) {
  const code = b64url(randomBytes(18));
  const device = { veluneId: owner.veluneId, deviceId: randomUUID(), memberId: 'quenda', token: b64url(randomBytes(32)) };
  const body = {
    codeHash: digest('vl-pair|' + code),
    targetProfile: 'quenda',
    pendingDeviceId: device.deviceId,
    tokenHash: digest(device.token),
    expiresAt: new Date(Date.now() + 600000).toISOString(),
    envelope: envelope(64),
  };
  const created = await request('POST', '/v1/pair/create', { token: owner.token, body, localAddress });
  if (created.status !== 200) throw new Error(`pair/create ${created.status}`);
  const claimed = await request('POST', '/v1/pair/claim', { body: { codeHash: body.codeHash }, localAddress });
  if (claimed.status !== 200) throw new Error(`pair/claim ${claimed.status}`);
  return device;
}

const couple = await space(secret);
const partner = await join(couple);
// The hostile owner needs a space of its own: a second secret, as an operator would mint.
const { execFileSync } = await import('node:child_process');
execFileSync(BIN, ['mint-secret', '--data', data, ...(opts.database ? ['--database', opts.database] : [])]);
const hostileOwner = await space(JSON.parse(await readFile(path.join(data, 'relay-info.json'), 'utf8')).bootstrapSecret);

let running = true;
const sockets = new Set();
// Keeps `count` sockets made by `open` alive until the end.
function keep(count, open) {
  const one = () => {
    if (!running) return;
    const s = open();
    sockets.add(s);
    s.on('error', () => {});
    s.once('close', () => {
      sockets.delete(s);
      setTimeout(one, 100);
    });
  };
  for (let i = 0; i < count; i++) one();
}
const from = (i) => HOSTILE[i % HOSTILE.length];
let n = 0;
keep(16, () => {
  const s = net.createConnection({ host, port, localAddress: from(n++) });
  s.once('connect', () => {
    s.pause();
    s.write('GET /healthz HTTP/1.1\r\nHost: relay\r\n\r\n'.repeat(30000));
  });
  return s;
});
keep(16, () => net.createConnection({ host, port, localAddress: from(n++) }));
keep(16, () => {
  const s = net.createConnection({ host, port, localAddress: from(n++) });
  s.once('connect', () => {
    s.write('POST /v1/pair/claim HTTP/1.1\r\nHost: relay\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n{"codeHash":"');
    const timer = setInterval(() => s.writable && s.write('A'), 500);
    s.once('close', () => clearInterval(timer));
  });
  return s;
});
const loops = [];
// Waits without a token, as fast as they are refused.
loops.push(
  (async () => {
    while (running) await request('GET', '/v1/sync/wait?since=0', { localAddress: HOSTILE[0], timeoutMs: 30000 }).catch(() => sleep(100));
  })(),
);
// The hostile owner's invite → wait → revoke loop.
loops.push(
  (async () => {
    while (running) {
      try {
        const device = await join(hostileOwner, HOSTILE[1]);
        request('GET', '/v1/sync/wait?since=0', { token: device.token, localAddress: HOSTILE[1] }).catch(() => {});
        await request('POST', '/v1/devices/revoke', { token: hostileOwner.token, body: { deviceId: device.deviceId }, localAddress: HOSTILE[1] });
      } catch {
        await sleep(100);
      }
    }
  })(),
);
// Devices of the hostile space holding waits from one address, beyond its cap.
const waiters = [];
for (let i = 0; i < 24; i++) waiters.push(await join(hostileOwner, HOSTILE[2]));
for (const d of waiters)
  loops.push(
    (async () => {
      while (running) {
        await request('GET', '/v1/sync/wait?since=0', { token: d.token, localAddress: HOSTILE[2] }).catch(() => {});
        await sleep(50);
      }
    })(),
  );

// The couple: every second, each device pushes and the other pulls until it sees that snapshot.
const latencies = [];
let pushed = 0,
  lost = 0,
  failed = 0;
async function timed(fn) {
  const t0 = performance.now();
  try {
    return await fn();
  } finally {
    latencies.push(performance.now() - t0);
  }
}
const cursors = new Map([
  [couple.deviceId, 0],
  [partner.deviceId, 0],
]);
const end = Date.now() + MINUTES * 60_000;
let turn = 0;
while (Date.now() < end) {
  const tick = Date.now();
  const [pusher, reader] = turn++ % 2 ? [partner, couple] : [couple, partner];
  const env = envelope();
  try {
    const res = await timed(() =>
      request('POST', '/v1/sync/push', {
        token: pusher.token,
        body: { veluneId: pusher.veluneId, deviceId: pusher.deviceId, memberId: pusher.memberId, envelope: env },
      }),
    );
    if (res.status !== 200) throw new Error(`push ${res.status}`);
    pushed++;
    const got = await timed(() => request('GET', `/v1/sync/pull?since=${cursors.get(reader.deviceId)}`, { token: reader.token }));
    if (got.status !== 200) throw new Error(`pull ${got.status}`);
    const rows = got.json.snapshots;
    if (!rows.some((r) => r.seq === res.json.seq && r.envelope.ciphertext === env.ciphertext)) lost++;
    if (rows.length) cursors.set(reader.deviceId, rows.at(-1).seq);
  } catch (e) {
    failed++;
    console.error('device request failed:', e.message);
  }
  await sleep(Math.max(0, 1000 - (Date.now() - tick)));
}
running = false;
for (const s of sockets) s.destroy();

const sorted = latencies.slice().sort((a, b) => a - b);
const pct = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))].toFixed(1);
console.log(`relay: ${opts.database ? 'PostgreSQL' : 'SQLite'}; ${limits}`);
console.log(`${MINUTES} min, ${latencies.length} device requests: p50 ${pct(50)} ms, p99 ${pct(99)} ms, max ${sorted.at(-1).toFixed(1)} ms`);
console.log(`pushed ${pushed}, lost ${lost}, failed ${failed}`);
relayProc.kill('SIGTERM');
await Promise.race([Promise.allSettled(loops), sleep(35000)]);
await rm(dir, { recursive: true, force: true });
process.exit(lost || failed ? 1 : 0);
