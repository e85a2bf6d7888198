// Rolling restart under load (by hand, not run by CI): two relay processes on one PostgreSQL
// database behind nginx configured as the operator's guide says, a steady load of pushes, pulls and
// device lists through nginx, and each process restarted in turn (SIGTERM, started again, /readyz
// awaited) as `systemctl restart` would. Counts the requests that did not get their answer.
//
//   node bench/relay/rolling-restart.mjs [--clients 16] [--rounds 2]
//
// Needs nginx (the "nginx-light" package), the relay built (VELUNE_RELAY_BIN or
// build/linux/relay/velune-relay) and a PostgreSQL server's programs.
import { spawn } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { startPostgres } from '../../tests/support/postgres.mjs';

const { values: opts } = parseArgs({
  options: { clients: { type: 'string', default: '16' }, rounds: { type: 'string', default: '2' } },
});
const BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
const PORTS = [18787, 18788];
const FRONT = 18780;
const b64url = (bytes) => Buffer.from(bytes).toString('base64url');
const digest = (text) => createHash('sha256').update(text, 'utf8').digest('base64url');

const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
function call(port, method, target, { token, body, headers = {} } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = `Bearer ${token}`;
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  if (payload) Object.assign(h, { 'Content-Type': 'application/json', 'Content-Length': payload.length });
  return new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers: h, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString() }));
    });
    req.on('error', (e) => resolve({ status: 0, text: e.message }));
    req.end(payload);
  });
}

function startRelay(port, database, dir) {
  const proc = spawn(
    BIN,
    ['--listen', `127.0.0.1:${port}`, '--data', dir, '--database', database, '--max-connections-per-address', '0', '--max-waits-per-address', '0'],
    {
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
  const closed = new Promise((resolve) => proc.on('close', resolve));
  return { proc, closed };
}

async function untilReady(port) {
  for (;;) {
    const res = await call(port, 'GET', '/readyz');
    if (res.status === 200) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const dir = await mkdtemp(path.join(tmpdir(), 'velune-rolling-'));
const pg = await startPostgres();
await pg.createDatabase('relay');
const database = pg.url('relay');
const relays = PORTS.map((port) => startRelay(port, database, dir));
await Promise.all(PORTS.map(untilReady));

const conf = path.join(dir, 'nginx.conf');
await writeFile(
  conf,
  `worker_processes 1;
daemon off;
pid ${dir}/nginx.pid;
error_log ${dir}/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  upstream velune_relay {
    server 127.0.0.1:${PORTS[0]} max_fails=0;
    server 127.0.0.1:${PORTS[1]} max_fails=0;
    keepalive 32;
  }
  server {
    listen 127.0.0.1:${FRONT};
    client_max_body_size 33m;
    proxy_request_buffering on;
    location / {
      proxy_pass http://velune_relay;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_read_timeout 60s;
      proxy_next_upstream error http_502 http_503 non_idempotent;
      proxy_next_upstream_tries 2;
    }
  }
}
`,
);
const nginx = spawn('nginx', ['-c', conf, '-p', dir], { stdio: 'inherit' });
for (;;) {
  if ((await call(FRONT, 'GET', '/healthz')).status === 200) break;
  await new Promise((resolve) => setTimeout(resolve, 100));
}

// One space; each client is a device of it.
const { bootstrapSecret } = JSON.parse(await readFile(path.join(dir, 'relay-info.json'), 'utf8'));
const veluneId = 'VL-' + b64url(randomBytes(9)).toUpperCase();
const owner = { deviceId: randomUUID(), token: b64url(randomBytes(32)) };
const boot = await call(FRONT, 'POST', '/v1/bootstrap', {
  headers: { 'X-Bootstrap-Secret': bootstrapSecret },
  body: { veluneId, memberId: 'tavrin', role: 'owner', deviceId: owner.deviceId, deviceLabel: 'PC', tokenHash: digest(owner.token) },
});
if (boot.status !== 200) throw new Error(`bootstrap: ${boot.status} ${boot.text}`);

const counts = { total: 0, lost: 0, byStatus: {} };
let running = true;
async function client() {
  while (running) {
    const kind = counts.total % 3;
    const res =
      kind === 0
        ? await call(FRONT, 'POST', '/v1/sync/push', {
            token: owner.token,
            body: {
              veluneId,
              deviceId: owner.deviceId,
              memberId: 'tavrin',
              envelope: { iv: b64url(randomBytes(12)), ciphertext: b64url(randomBytes(2048)) },
            },
          })
        : kind === 1
          ? await call(FRONT, 'GET', '/v1/sync/pull?since=0', { token: owner.token })
          : await call(FRONT, 'GET', '/v1/devices', { token: owner.token });
    counts.total++;
    if (res.status !== 200) {
      counts.lost++;
      counts.byStatus[res.status] = (counts.byStatus[res.status] ?? 0) + 1;
    }
  }
}
const clients = Array.from({ length: Number(opts.clients) }, client);

const started = Date.now();
for (let round = 0; round < Number(opts.rounds); round++) {
  for (let i = 0; i < relays.length; i++) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    relays[i].proc.kill('SIGTERM');
    await relays[i].closed;
    relays[i] = startRelay(PORTS[i], database, dir);
    await untilReady(PORTS[i]);
  }
}
await new Promise((resolve) => setTimeout(resolve, 1000));
running = false;
await Promise.all(clients);
const seconds = (Date.now() - started) / 1000;

console.log(
  `${counts.total} requests in ${seconds.toFixed(1)} s through nginx, ${2 * Number(opts.rounds)} restarts: ` +
    `${counts.lost} without their answer ${JSON.stringify(counts.byStatus)}`,
);
nginx.kill('SIGTERM');
for (const r of relays) r.proc.kill('SIGTERM');
await Promise.all(relays.map((r) => r.closed));
agent.destroy();
await pg.stop();
await rm(dir, { recursive: true, force: true });
