// Driven by bench/host/run.sh inside a private network namespace. Every figure is printed beside its
// target, as a ratio to nginx measured in the same run; a second binary, when given, is measured in
// the same run too (before/after).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const bins = process.argv.slice(2).map((b) => path.resolve(b));
const bin = bins[0];
const exe = path.resolve(path.dirname(bin), '..', '..', 'windows', 'host', 'Velune.exe');
const ROUNDS = Number(process.env.ROUNDS || 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const name = (b) => (bins.length > 1 ? ` [${path.relative(process.cwd(), b)}]` : '');

function startHost(b, appData) {
  return spawn(b, [], {
    env: { PATH: `${path.resolve('tests/fixtures/fake-browser')}:${process.env.PATH}`, LOCALAPPDATA: appData },
    stdio: 'ignore',
  });
}

// Time from spawn to the first byte of "/" answered.
async function firstByte(b) {
  const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-'));
  const t0 = process.hrtime.bigint();
  const child = startHost(b, appData);
  for (;;) {
    const got = await new Promise((resolve) => {
      const s = net.connect(37654, '127.0.0.1', () => s.write('GET / HTTP/1.1\r\nHost: 127.0.0.1:37654\r\n\r\n'));
      s.once('data', () => {
        s.destroy();
        resolve(true);
      });
      s.once('error', () => resolve(false));
    });
    if (got) break;
    await sleep(1);
  }
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  child.kill('SIGKILL');
  await new Promise((r) => child.once('exit', r));
  return ms;
}

function rssKiB(pid) {
  return Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
}

// Anonymous and file-backed parts (libraries, the embedded tree) of the resident memory.
function rssParts(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(status.match(new RegExp(`${key}:\\s+(\\d+)`))[1]);
  return `anonymous ${mib(kib('RssAnon'))}, files ${mib(kib('RssFile'))}`;
}

function wrk(url, connections) {
  const out = execFileSync('wrk', [`-t${Math.min(2, connections)}`, `-c${connections}`, '-d5s', '--latency', '-H', 'Host: 127.0.0.1:37654', url], {
    encoding: 'utf8',
  });
  const rps = Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]);
  const p50 = out.match(/50%\s+([\d.]+\w+)/)[1];
  const p99 = out.match(/99%\s+([\d.]+\w+)/)[1];
  return { rps, p50, p99 };
}

// The host ends when its page stops beating: the load phase beats as the page does, each call on a
// connection of its own.
const curl = (...args) => execFileSync('curl', ['-s', '--max-time', '5', ...args], { encoding: 'utf8' });
const sessionOf = () => curl('http://127.0.0.1:37654/').match(/"session":"([^"]+)"/)[1];
function beat(session) {
  const status = curl(
    '-o',
    '/dev/null',
    '-w',
    '%{http_code}',
    '-X',
    'POST',
    '-H',
    `X-Velune-Session: ${session}`,
    'http://127.0.0.1:37654/__vl/v1/heartbeat',
  );
  if (status !== '204') throw new Error(`heartbeat answered ${status}`);
}

const RSS_TARGET_KIB = 8 * 1024;
const rssLine = (label, kib, parts) => `${label}: ${mib(kib)} (${kib} KiB; ${parts})${kib <= RSS_TARGET_KIB ? '' : ' — over'} (target ≤ 8 MiB)`;

for (const b of bins) {
  const starts = [];
  for (let i = 0; i < 7; i++) starts.push(await firstByte(b));
  console.log(
    `cold start to first byte of /${name(b)}: median ${median(starts).toFixed(1)} ms (min ${Math.min(...starts).toFixed(1)}, max ${Math.max(...starts).toFixed(1)})`,
  );
}

// The served tree each binary was built with (build/<preset>/web beside build/<preset>/host).
const treeOf = (b) => path.resolve(path.dirname(b), '..', 'web');
const filesOf = (t) => execFileSync('find', [t, '-type', 'f'], { encoding: 'utf8' }).trim().split('\n');

// nginx serving the same tree from disk, as the reference of every throughput figure.
function startNginx(root) {
  const nginxDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-nginx-'));
  fs.writeFileSync(
    path.join(nginxDir, 'nginx.conf'),
    `daemon off; worker_processes 2; pid ${nginxDir}/nginx.pid; error_log ${nginxDir}/error.log;
events { worker_connections 1024; }
http { access_log off; include /etc/nginx/mime.types; sendfile on;
  server { listen 127.0.0.1:8080; root ${root}; add_header Cache-Control no-cache; add_header X-Content-Type-Options nosniff; add_header Referrer-Policy no-referrer; } }`,
  );
  return spawn('nginx', ['-c', path.join(nginxDir, 'nginx.conf'), '-p', nginxDir], { stdio: 'ignore' });
}

// The small script, the largest painting and, when it is not a painting, the largest file.
function casesOf(t) {
  const bySize = filesOf(t)
    .map((f) => [f, fs.statSync(f).size])
    .sort((a, b) => b[1] - a[1]);
  const painting = bySize.find(([f]) => f.endsWith('.webp'));
  const cases = [['small script', '/assets/js/native-shell.js']];
  for (const [label, [f, size]] of [
    ['largest painting', painting],
    ['largest file', bySize[0]],
  ])
    if (label === 'largest painting' || f !== painting[0])
      cases.push([`${label} (${path.basename(f)}, ${(size / 1024).toFixed(0)} KiB)`, `/${path.relative(t, f)}`]);
  return cases;
}

for (const b of bins) {
  const files = filesOf(treeOf(b));
  const host = startHost(b, fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-')));
  await sleep(500);
  console.log(rssLine(`resident memory at rest${name(b)}`, rssKiB(host.pid), rssParts(host.pid)));
  for (const f of files) await fetch(`http://127.0.0.1:37654/${path.relative(treeOf(b), f)}`).then((r) => r.arrayBuffer());
  await fetch('http://127.0.0.1:37654/').then((r) => r.text());
  console.log(rssLine(`resident memory after serving the page (${files.length} files)${name(b)}`, rssKiB(host.pid), rssParts(host.pid)));
  host.kill('SIGKILL');
  await new Promise((r) => host.once('exit', r));
}

// Each binary in turn serves every case, rounds alternating with nginx so drift hits both alike.
for (const b of bins) {
  const nginx = startNginx(treeOf(b));
  const host = startHost(b, fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-')));
  await sleep(500);
  const session = sessionOf();
  for (const [label, p] of casesOf(treeOf(b))) {
    for (const c of [1, 16, 64]) {
      const ratios = [];
      let ours;
      let theirs;
      for (let r = 0; r < ROUNDS; r++) {
        beat(session);
        ours = wrk(`http://127.0.0.1:37654${p}`, c);
        theirs = wrk(`http://127.0.0.1:8080${p}`, c);
        ratios.push(ours.rps / theirs.rps);
      }
      const ratio = median(ratios);
      const target = c === 1 ? '' : ` (target ≥ 1.0×)${ratio >= 1 ? '' : ' — under'}`;
      console.log(
        `${label}, ${c} connections${name(b)}: ${ratio.toFixed(2)}× nginx${target}; median of ${ROUNDS} rounds ` +
          `[${ratios.map((x) => x.toFixed(2)).join(' ')}]; last round velune ${ours.rps.toFixed(0)} req/s ` +
          `(p50 ${ours.p50}, p99 ${ours.p99}), nginx ${theirs.rps.toFixed(0)} req/s (p50 ${theirs.p50}, p99 ${theirs.p99})`,
      );
    }
  }
  console.log(rssLine(`resident memory after load${name(b)}`, rssKiB(host.pid), rssParts(host.pid)));
  host.kill('SIGKILL');
  nginx.kill('SIGTERM');
  await Promise.all([new Promise((r) => host.once('exit', r)), new Promise((r) => nginx.once('exit', r))]);
}

if (fs.existsSync(exe)) {
  const size = fs.statSync(exe).size;
  console.log(`Velune.exe: ${(size / 1048576).toFixed(2)} MiB (${size} bytes)${size <= 4 * 1048576 ? '' : ' — over'} (target ≤ 4 MiB)`);
}
