// What the connection checks and limits cost (by hand, never in CI): host and relay throughput of a
// build before them and of this build, in the same run, as ratios. Keep-alive traffic pays the peer
// check once per connection; "new connection per request" pays it every time.
//
//   unshare -n sh -c 'ip link set lo up && exec node bench/hardening/bench.mjs BEFORE_DIR [AFTER_DIR]'
//
// Each *_DIR holds a `velune` and a `velune-relay` (AFTER_DIR defaults to this build). Needs wrk.
import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [beforeDir, afterDir] = [process.argv[2], process.argv[3]];
if (!beforeDir) throw new Error('usage: bench.mjs BEFORE_DIR [AFTER_DIR]');
const builds = {
  before: { host: path.resolve(beforeDir, 'velune'), relay: path.resolve(beforeDir, 'velune-relay') },
  after: afterDir
    ? { host: path.resolve(afterDir, 'velune'), relay: path.resolve(afterDir, 'velune-relay') }
    : { host: path.resolve('build/linux/host/velune'), relay: path.resolve('build/linux/relay/velune-relay') },
};
const SECONDS = 5;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const digest = (t) => createHash('sha256').update(t).digest('base64url');

function wrk(url, connections, headers = []) {
  const args = [`-t${Math.min(2, connections)}`, `-c${connections}`, `-d${SECONDS}s`, '--latency'];
  for (const h of headers) args.push('-H', h);
  const out = execFileSync('wrk', [...args, url], { encoding: 'utf8' });
  return Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]);
}

async function waitFor(url, headers = {}) {
  for (let i = 0; i < 400; i++) {
    try {
      await fetch(url, { headers });
      return;
    } catch {
      await sleep(25);
    }
  }
  throw new Error(`nothing answers ${url}`);
}

async function hostRun(bin) {
  const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-'));
  const host = spawn(bin, [], {
    env: { PATH: `${path.resolve('tests/fixtures/fake-browser')}:${process.env.PATH}`, LOCALAPPDATA: appData },
    stdio: 'ignore',
  });
  const base = 'http://127.0.0.1:37654';
  await waitFor(`${base}/release-notes.txt`);
  const host37654 = 'Host: 127.0.0.1:37654';
  const results = {};
  for (const c of [1, 16, 64]) results[`keep-alive, ${c} connections`] = wrk(`${base}/assets/js/native-shell.js`, c, [host37654]);
  results['new connection per request, 16 connections'] = wrk(`${base}/assets/js/native-shell.js`, 16, [host37654, 'Connection: close']);
  host.kill('SIGKILL');
  await new Promise((r) => host.once('exit', r));
  return results;
}

async function relayRun(bin) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-relay-bench-'));
  const relay = spawn(bin, ['--listen', '127.0.0.1:8787', '--data', data, '--threads', '4'], { stdio: 'ignore' });
  const base = 'http://127.0.0.1:8787';
  await waitFor(`${base}/healthz`);
  await sleep(200);
  const secret = JSON.parse(fs.readFileSync(path.join(data, 'relay-info.json'), 'utf8')).bootstrapSecret;
  const token = randomBytes(32).toString('base64url');
  const device = { veluneId: 'VL-BENCH', deviceId: randomUUID(), memberId: 'tavrin' };
  let res = await fetch(`${base}/v1/bootstrap`, {
    method: 'POST',
    headers: { 'X-Bootstrap-Secret': secret, 'Content-Type': 'application/json' },
    body: JSON.stringify({ ...device, role: 'owner', deviceLabel: 'banc', tokenHash: digest(token) }),
  });
  if (!res.ok) throw new Error(`bootstrap ${res.status}`);
  const envelope = { iv: randomBytes(12).toString('base64url'), ciphertext: randomBytes(150 * 1024).toString('base64url') };
  res = await fetch(`${base}/v1/sync/push`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ ...device, envelope }),
  });
  if (!res.ok) throw new Error(`push ${res.status}`);
  const auth = `Authorization: Bearer ${token}`;
  const results = {};
  for (const c of [1, 16, 64]) results[`pull (200 KB), ${c} connections`] = wrk(`${base}/v1/sync/pull?since=0`, c, [auth]);
  results['healthz, 16 connections'] = wrk(`${base}/healthz`, 16);
  relay.kill('SIGKILL');
  await new Promise((r) => relay.once('exit', r));
  return results;
}

// Before and after alternate, three rounds each, and the median ratio is kept: on a shared machine a
// single pair of runs says more about the neighbours than about the build.
const ROUNDS = 3;
const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];
for (const [name, run] of [
  ['host', hostRun],
  ['relay', relayRun],
]) {
  const ratios = {};
  const rates = { before: {}, after: {} };
  for (let round = 0; round < ROUNDS; round++) {
    const before = await run(builds.before[name]);
    const after = await run(builds.after[name]);
    for (const key of Object.keys(before)) {
      (ratios[key] ??= []).push(after[key] / before[key]);
      (rates.before[key] ??= []).push(before[key]);
      (rates.after[key] ??= []).push(after[key]);
    }
  }
  for (const key of Object.keys(ratios))
    console.log(
      `${name} ${key}: before ${median(rates.before[key]).toFixed(0)} req/s, after ${median(rates.after[key]).toFixed(0)} req/s, ` +
        `median ratio ${median(ratios[key]).toFixed(3)} (${ratios[key].map((r) => r.toFixed(2)).join(', ')})`,
    );
}
