// Sync benchmark (not run by CI), two whole devices in node meeting through the real relay:
//   1. edit on A → visible on B, the 900 ms debounce subtracted: A pushes on its own timer, B holds
//      its wait at the relay and pulls when it answers (p50 and p95);
//   2. push and pull of a 5 000-item record (encrypt, upload / download, decrypt, merge) beside a
//      bare JSON copy of the same record, measured in the same run;
//   3. bytes on the wire per edit (push body, and B's pull answer);
//   4. the relay at rest with --waiting devices holding a wait: its memory and CPU.
//
//   node bench/sync/sync-bench.mjs [--edits 50] [--items 5000] [--waiting 1000]
//
// Needs the relay built (VELUNE_RELAY_BIN or build/linux/relay/velune-relay).
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { createLiveWait } from '../../web/js/lib/sync/live.js';
import { makeDevice } from '../../tests/support/sync-device.mjs';

const { values: opts } = parseArgs({
  options: { edits: { type: 'string', default: '50' }, items: { type: 'string', default: '5000' }, waiting: { type: 'string', default: '1000' } },
});
const EDITS = Number(opts.edits);
const ITEMS = Number(opts.items);
const WAITING = Number(opts.waiting);
const BIN = path.resolve(process.env.VELUNE_RELAY_BIN || 'build/linux/relay/velune-relay');
const DEBOUNCE_MS = 900;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resident memory (KiB) and CPU time (ms, user + system) of a process.
function usage(pid) {
  const rss = Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);
  return { rss, cpuMs: (ticks * 1000) / 100 };
}
const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function startRelay(dir) {
  const args = ['--listen', '127.0.0.1:0', '--data', dir, '--max-snapshot-bytes', String(64 * 1024 * 1024)];
  // Room for the waiting devices of part 4, whose waits last longer than the measurement.
  args.push('--max-devices', String(WAITING + 8), '--max-invitations', String(WAITING + 8), '--wait-seconds', '300');
  const proc = spawn(BIN, args, {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = /écoute sur (\S+)/.exec(out);
      if (m) resolve(m[1]);
    });
    proc.on('close', (code) => reject(new Error(`relay exited with ${code}`)));
  });
  return { proc, url };
}

// Counts the bytes of each request body and answer that goes through this fetch.
function countingFetch(wire) {
  return async (url, init) => {
    const sent = init.body ? Buffer.byteLength(init.body) : 0;
    const res = await fetch(url, init);
    const text = await res.text();
    wire.push({ path: new URL(url).pathname, sent, received: Buffer.byteLength(text) });
    return new Response(text, { status: res.status });
  };
}

const dir = await mkdtemp(path.join(tmpdir(), 'velune-sync-bench-'));
const relay = await startRelay(dir);
try {
  const secret = JSON.parse(await readFile(path.join(dir, 'relay-info.json'), 'utf8')).bootstrapSecret;
  const wireA = [];
  const wireB = [];
  const a = makeDevice({ fetch: countingFetch(wireA) });
  const b = makeDevice({ fetch: countingFetch(wireB) });
  await a.core.createOwner();
  await a.pairing.bootstrapRelay(relay.url, secret);
  const { code } = await a.pairing.createInvitation('quenda');
  await b.pairing.claimInvitation(relay.url, code);
  await b.engine.syncNow();

  // 1. Edit to appearance: B only learns of it through its wait.
  const live = createLiveWait({
    api: b.engine.api,
    engine: b.engine,
    core: b.core,
    visible: () => true,
    online: () => true,
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    AbortController,
    log: console,
  });
  live.start();
  const latencies = [];
  const perEdit = [];
  for (let i = 0; i < EDITS; i += 1) {
    const title = `Idée ${i}`;
    wireA.length = 0;
    wireB.length = 0;
    const t0 = performance.now();
    a.addIdea(title);
    while (!b.ideaTitles().includes(title)) await sleep(2);
    latencies.push(performance.now() - t0 - DEBOUNCE_MS);
    const push = wireA.find((w) => w.path === '/v1/sync/push');
    const pulls = wireB.filter((w) => w.path === '/v1/sync/pull');
    perEdit.push({ push: push ? push.sent : 0, pull: pulls.at(-1).received });
    await new Promise((r) => setTimeout(r, 50));
  }
  live.stop();
  console.log(
    `edit on A → visible on B, debounce subtracted: p50 ${fmt(percentile(latencies, 50))}, p95 ${fmt(percentile(latencies, 95))} (min ${fmt(Math.min(...latencies))}, max ${fmt(Math.max(...latencies))}, ${EDITS} edits)`,
  );
  console.log(
    `bytes per edit: push body ${median(perEdit.map((p) => p.push))} B, pull answer on B ${median(perEdit.map((p) => p.pull))} B (medians)`,
  );

  // 2. A large record.
  const at = Date.now();
  for (let i = 0; i < ITEMS; i += 1) {
    a.studio.userContent.ideas.push({
      id: `bench-${i}`,
      title: `Idée numéro ${i}`,
      text: 'Une soirée au bord de l’eau, des crêpes et un carnet.',
      createdAt: at,
      updatedAt: at + i,
    });
  }
  a.studio.studioPersist();
  await new Promise((r) => setTimeout(r, DEBOUNCE_MS + 500));
  while (a.engine.isRunning()) await new Promise((r) => setTimeout(r, 20));
  const rounds = 5;
  const pushes = [];
  const pulls = [];
  const copies = [];
  for (let i = 0; i < rounds; i += 1) {
    const t0 = performance.now();
    JSON.parse(JSON.stringify(a.bridge.exportSnapshot()));
    copies.push(performance.now() - t0);
    a.studio.userContent.ideas[0].updatedAt = Date.now();
    const t1 = performance.now();
    await a.engine.pushSnapshot();
    pushes.push(performance.now() - t1);
    const t2 = performance.now();
    await b.engine.pullSnapshots();
    pulls.push(performance.now() - t2);
  }
  const bytes = Buffer.byteLength(JSON.stringify(a.bridge.exportSnapshot()));
  const base = median(copies);
  console.log(`record of ${ITEMS} ideas (${(bytes / 1024).toFixed(0)} KiB): bare JSON copy ${fmt(base)}`);
  console.log(`  push (export, encrypt, upload): ${fmt(median(pushes))} = ${(median(pushes) / base).toFixed(1)}× the copy`);
  console.log(`  pull (download, decrypt, merge): ${fmt(median(pulls))} = ${(median(pulls) / base).toFixed(1)}× the copy`);

  // 4. Waiting devices at rest: each joins the space and holds one wait open; nothing is pushed.
  const waiters = [];
  for (let i = 0; i < WAITING; i += 1) {
    const dev = makeDevice();
    const { code } = await a.pairing.createInvitation('quenda');
    await dev.pairing.claimInvitation(relay.url, code);
    waiters.push(await dev.core.secretGet('deviceToken'));
  }
  const cursor = a.account().syncCursor || 0;
  // A fresh process over the same data: the joins' freed memory would hide what the waits take.
  relay.proc.kill();
  await new Promise((resolve) => relay.proc.once('exit', resolve));
  Object.assign(relay, await startRelay(dir));
  const { hostname, port } = new URL(relay.url);
  await new Promise((resolve) => http.get({ host: hostname, port, path: '/healthz', agent: false }, (res) => res.resume().on('end', resolve)));
  await sleep(2000);
  const before = usage(relay.proc.pid);
  const open = waiters.map(
    (token) =>
      new Promise((resolve) => {
        const req = http.get({
          host: hostname,
          port,
          path: `/v1/sync/wait?since=${cursor + 1e9}`,
          headers: { Authorization: `Bearer ${token}` },
          agent: false,
        });
        req.on('response', (res) => res.resume().on('end', () => resolve('answered')));
        req.on('error', () => resolve('closed'));
      }),
  );
  await sleep(5000);
  const parked = usage(relay.proc.pid);
  await sleep(20000);
  const rest = usage(relay.proc.pid);
  const perWait = ((parked.rss - before.rss) * 1024) / WAITING;
  console.log(
    `relay with ${WAITING} waiting devices: RSS ${before.rss} KiB before, ${parked.rss} KiB with them (${(perWait / 1024).toFixed(1)} KiB a waiting device)`,
  );
  console.log(`  CPU at rest over 20 s: ${(rest.cpuMs - parked.cpuMs).toFixed(0)} ms (clock ticks of 10 ms)`);
  relay.proc.kill();
  console.log(`  waits still open when the relay stopped: ${(await Promise.all(open)).filter((r) => r === 'closed').length}`);
} finally {
  relay.proc.kill();
  await rm(dir, { recursive: true, force: true });
}
