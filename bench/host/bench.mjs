// Driven by bench/host/run.sh inside a private network namespace.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const bin = path.resolve(process.argv[2]);
const tree = path.resolve(path.dirname(bin), '..', 'web');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function startHost(appData) {
  return spawn(bin, [], {
    env: { PATH: `${path.resolve('tests/fixtures/fake-browser')}:${process.env.PATH}`, LOCALAPPDATA: appData },
    stdio: 'ignore',
  });
}

// Time from spawn to the first byte of "/" answered.
async function firstByte() {
  const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-'));
  const t0 = process.hrtime.bigint();
  const child = startHost(appData);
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

function wrk(url, connections) {
  const out = execFileSync('wrk', [`-t${Math.min(2, connections)}`, `-c${connections}`, '-d5s', '--latency', '-H', 'Host: 127.0.0.1:37654', url], { encoding: 'utf8' });
  const rps = Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]);
  const p50 = out.match(/50%\s+([\d.]+\w+)/)[1];
  const p99 = out.match(/99%\s+([\d.]+\w+)/)[1];
  return { rps, p50, p99 };
}

const starts = [];
for (let i = 0; i < 7; i++) starts.push(await firstByte());
console.log(`cold start to first byte of /: median ${median(starts).toFixed(1)} ms (min ${Math.min(...starts).toFixed(1)}, max ${Math.max(...starts).toFixed(1)})`);

const appData = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-bench-'));
const host = startHost(appData);
await sleep(500);
console.log(`resident memory at rest: ${rssKiB(host.pid)} KiB`);
const files = execFileSync('find', [tree, '-type', 'f'], { encoding: 'utf8' }).trim().split('\n');
for (const f of files) await fetch(`http://127.0.0.1:37654/${path.relative(tree, f)}`).then((r) => r.arrayBuffer());
await fetch('http://127.0.0.1:37654/').then((r) => r.text());
console.log(`resident memory after serving the page (${files.length} files): ${rssKiB(host.pid)} KiB`);

const nginxDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-nginx-'));
fs.writeFileSync(
  path.join(nginxDir, 'nginx.conf'),
  `daemon off; worker_processes 2; pid ${nginxDir}/nginx.pid; error_log ${nginxDir}/error.log;
events { worker_connections 1024; }
http { access_log off; include /etc/nginx/mime.types; sendfile on;
  server { listen 127.0.0.1:8080; root ${tree}; add_header Cache-Control no-cache; add_header X-Content-Type-Options nosniff; add_header Referrer-Policy no-referrer; } }`,
);
const nginx = spawn('nginx', ['-c', path.join(nginxDir, 'nginx.conf'), '-p', nginxDir], { stdio: 'ignore' });
await sleep(500);

const biggest = files.map((f) => [f, fs.statSync(f).size]).sort((a, b) => b[1] - a[1])[0];
const targets = [
  ['small script', '/assets/js/native-shell.js'],
  [`largest file (${(biggest[1] / 1024).toFixed(0)} KiB)`, `/${path.relative(tree, biggest[0])}`],
];
for (const [label, p] of targets) {
  for (const c of [1, 16, 64]) {
    const ours = wrk(`http://127.0.0.1:37654${p}`, c);
    const theirs = wrk(`http://127.0.0.1:8080${p}`, c);
    console.log(
      `${label}, ${c} connections: velune ${ours.rps.toFixed(0)} req/s (p50 ${ours.p50}, p99 ${ours.p99}); ` +
        `nginx ${theirs.rps.toFixed(0)} req/s (p50 ${theirs.p50}, p99 ${theirs.p99}); ratio ${(ours.rps / theirs.rps).toFixed(2)}`,
    );
  }
}
console.log(`resident memory after load: ${rssKiB(host.pid)} KiB`);
host.kill('SIGKILL');
nginx.kill('SIGTERM');
