// Another OS account on the same machine: it reaches the loopback port like anyone, and must get
// nothing from it, nor be able to stand in for Velune before it starts. Runs as root in its own
// network namespace; the other account is "nobody", entered with setpriv.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { request } from '../support/client.mjs';
import { HOST_BIN, ROOT, browserLaunches, sleep, startHost, tempDir } from '../support/host.mjs';

const NOBODY = 65534;
const asNobody = ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'];

// Runs a node script as nobody; answers its stdout (one JSON line) once it exits.
function runAsNobody(script) {
  return new Promise((resolve, reject) => {
    const child = spawn(asNobody[0], [...asNobody.slice(1), process.execPath, '--input-type=module', '-e', script], {
      stdio: ['ignore', 'pipe', 'inherit'],
      cwd: '/',
    });
    let out = '';
    child.stdout.on('data', (c) => (out += c));
    child.on('error', reject);
    // 'close', not 'exit': the exit can come before the last of stdout has been read.
    child.on('close', () => resolve(JSON.parse(out)));
  });
}

// What a client of that account gets for one request: the status, or the error that ended it.
const tryRequest = (method, target, session) => `
import http from 'node:http';
const req = http.request({ host: '127.0.0.1', port: 37654, method: ${JSON.stringify(method)}, path: ${JSON.stringify(target)},
  headers: ${JSON.stringify(session ? { 'X-Velune-Session': session, 'Content-Type': 'application/json' } : {})}, agent: false },
  (res) => { let body = ''; res.on('data', (c) => (body += c)); res.on('end', () => console.log(JSON.stringify({ status: res.statusCode, body }))); });
req.on('error', (e) => console.log(JSON.stringify({ error: e.code })));
req.end(${method === 'POST' ? JSON.stringify(JSON.stringify({ password: 'intrus' })) : ''});
`;

test('another account gets a closed connection before a byte, on the page and on the vault; ours is served', async () => {
  const host = await startHost();
  try {
    for (const [method, target] of [
      ['GET', '/'],
      ['GET', '/assets/js/data.js'],
      ['POST', '/__vl/v1/vault/open'],
      ['GET', '/__vl/v1/secret/masterKey'],
    ]) {
      const got = await runAsNobody(tryRequest(method, target, host.session));
      assert.ok(got.error, `${method} ${target} as nobody: ${JSON.stringify(got).slice(0, 120)}`);
    }
    // The couple's own account still has it all.
    const page = await request('GET', '/');
    assert.equal(page.status, 200);
    assert.ok(page.text.includes(host.session));
    const open = await request('POST', '/__vl/v1/vault/open', { session: host.session, body: { password: 'un' } });
    assert.equal(open.status, 200);
  } finally {
    await host.stop();
  }
});

// Starts the host as we do, waits for it to end; answers its exit code and what it said.
function runHostToEnd(appData, extraEnv = {}) {
  const browserLog = path.join(appData, 'browser.log');
  const child = spawn(HOST_BIN, [], {
    env: {
      PATH: `${path.join(ROOT, 'tests/fixtures/fake-browser')}:${process.env.PATH}`,
      HOME: appData,
      LOCALAPPDATA: appData,
      VELUNE_FAKE_BROWSER_LOG: browserLog,
      ...extraEnv,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
  return new Promise((resolve) =>
    // 'close': once stderr has been read to its end, which the exit can come before.
    child.on('close', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr, browserLog });
    }),
  );
}

test("another account's listener on 37654 makes the host end without opening a window", async () => {
  // The intruder serves a page of its own at our address, as if it were Velune.
  const intruder = spawn(
    asNobody[0],
    [
      ...asNobody.slice(1),
      process.execPath,
      '-e',
      "require('http').createServer((q, s) => s.end('<head>')).listen(37654, '127.0.0.1', () => console.log('up'))",
    ],
    { stdio: ['ignore', 'pipe', 'inherit'], cwd: '/' },
  );
  try {
    await new Promise((resolve) => intruder.stdout.once('data', resolve));
    const appData = tempDir();
    const { code, stderr, browserLog } = await runHostToEnd(appData);
    assert.notEqual(code, 0);
    assert.match(stderr, /Velune ne démarre pas : le port 37654 est déjà pris/);
    await sleep(300);
    assert.deepEqual(browserLaunches(browserLog), [], 'no window was opened');
  } finally {
    intruder.kill('SIGKILL');
  }
});

test('an application directory that another account owns or may write to is refused', async () => {
  const writable = (dir) => `Velune ne démarre pas : d'autres utilisateurs peuvent écrire dans le dossier ${dir}.\n`;
  const cases = [
    { name: 'writable by all', prepare: (dir) => fs.chmodSync(dir, 0o777), said: writable },
    { name: 'writable by the group', prepare: (dir) => fs.chmodSync(dir, 0o770), said: writable },
    {
      name: 'owned by nobody',
      prepare: (dir) => fs.chownSync(dir, NOBODY, NOBODY),
      said: (dir) => `Velune ne démarre pas : le dossier ${dir} appartient à un autre utilisateur.\n`,
    },
  ];
  for (const c of cases) {
    const appData = tempDir();
    const dir = path.join(appData, 'Velune');
    fs.mkdirSync(dir, { mode: 0o700 });
    c.prepare(dir);
    const { code, stderr, browserLog } = await runHostToEnd(appData);
    assert.notEqual(code, 0, c.name);
    assert.equal(stderr, c.said(dir), c.name);
    assert.deepEqual(browserLaunches(browserLog), [], `${c.name}: no window`);
    assert.ok(!fs.existsSync(path.join(dir, 'EdgeProfile')), `${c.name}: nothing written there`);
  }
});
