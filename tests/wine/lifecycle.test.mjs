// Velune.exe's life under wine: the Edge launch and its search, the hand-off to a running instance,
// the exit after silence, and a found Edge that cannot start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { request } from '../support/client.mjs';
import { ROOT, browserLaunches, sleep, tempDir } from '../support/host.mjs';
import {
  APP_DIR,
  EDGE_DIRS,
  EXE,
  PREFIX,
  WINE,
  edgeLaunches,
  installFakeEdge,
  portRefused,
  removeEdge,
  resetAppDir,
  startExe,
  windowsPath,
  windowsProcesses,
} from './wine-host.mjs';

const URL = 'http://127.0.0.1:37654/';
const EDGE_ARGS = [
  `--app=${URL}`,
  '--start-maximized',
  '--no-first-run',
  '--disable-features=msEdgeSidebarV2',
  `--user-data-dir=${windowsPath(APP_DIR)}\\EdgeProfile`,
];

// Wine hands rundll32's URL to winebrowser, which runs xdg-open from the Unix PATH: our recorder.
const unixBin = tempDir('velune-wine-bin-');
fs.symlinkSync(path.join(ROOT, 'tests/fixtures/fake-browser/microsoft-edge'), path.join(unixBin, 'xdg-open'));
const defaultBrowserLog = path.join(unixBin, 'default-browser.log');
const searchPathDir = tempDir('velune-wine-path-');
after(() => {
  for (const dir of [unixBin, searchPathDir]) fs.rmSync(dir, { recursive: true, force: true });
});
const handOffEnv = {
  PATH: `${unixBin}:${process.env.PATH}`,
  VELUNE_FAKE_BROWSER_LOG: defaultBrowserLog,
  WINEPATH: windowsPath(searchPathDir),
};

async function waitFor(check, ms, what) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

describe('a running instance', () => {
  let exe;
  let beating;
  before(async () => {
    resetAppDir();
    for (const dir of [...Object.values(EDGE_DIRS), searchPathDir]) fs.rmSync(path.join(dir, 'msedge-calls.log'), { force: true });
    installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']);
    // This Edge outlives the host: it must not keep the host's listener open.
    exe = await startExe({ env: { VELUNE_FAKE_EDGE_LINGER_MS: '180000' } });
    beating = setInterval(() => request('POST', '/__vl/v1/heartbeat', { session: exe.session }).catch(() => {}), 2000);
  });
  after(async () => {
    clearInterval(beating);
    await exe.stop();
  });

  test('opens Edge at the ProgramFiles(x86) candidate with exactly the five arguments', async () => {
    await waitFor(() => edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']).length === 1, 10_000, 'the Edge launch');
    assert.deepEqual(edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']), [EDGE_ARGS]);
    assert.ok(fs.statSync(path.join(APP_DIR, 'EdgeProfile')).isDirectory(), 'the profile folder is created');
  });

  test('a second start hands over: the browser opens on the running instance, found in order', async () => {
    // Each row: where an Edge is present for the second start, and who must be asked to open the page.
    const rows = [
      { present: ['ProgramFiles(x86)', 'ProgramFiles', 'LOCALAPPDATA'], opened: 'ProgramFiles(x86)' },
      { present: ['ProgramFiles', 'LOCALAPPDATA'], opened: 'ProgramFiles' },
      { present: ['LOCALAPPDATA'], opened: 'LOCALAPPDATA' },
      { present: ['search path'], opened: 'search path' },
      { present: [], opened: 'default browser' },
    ];
    const dirs = { ...EDGE_DIRS, 'search path': searchPathDir };
    const launches = () => ({
      ...Object.fromEntries(Object.entries(dirs).map(([name, dir]) => [name, edgeLaunches(dir).length])),
      'default browser': browserLaunches(defaultBrowserLog).length,
    });
    for (const row of rows) {
      for (const [name, dir] of Object.entries(dirs)) {
        if (row.present.includes(name)) installFakeEdge(dir);
        else removeEdge(dir);
      }
      const before = launches();
      const second = await startExe({ env: handOffEnv, wait: false });
      const { code } = await second.exited;
      assert.equal(code, 0, `${row.opened}: the second start ends with 0`);
      const want = { ...before, [row.opened]: before[row.opened] + 1 };
      await waitFor(() => launches()[row.opened] === want[row.opened], 15_000, row.opened);
      assert.deepEqual(launches(), want, `only ${row.opened} is asked`);
      const args = row.opened === 'default browser' ? browserLaunches(defaultBrowserLog).at(-1) : edgeLaunches(dirs[row.opened]).at(-1);
      assert.deepEqual(args, row.opened === 'default browser' ? [URL] : EDGE_ARGS, row.opened);
    }
    const page = await request('GET', '/');
    assert.ok(page.text.includes(exe.session), 'still the first instance serving');
  });

  test('without LOCALAPPDATA the application folder is the roaming one', async () => {
    installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']);
    const before = edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']).length;
    // Wine sets LOCALAPPDATA for programs started from Unix; cmd clears it for its child.
    const second = spawn(WINE, ['cmd', '/c', 'set', 'LOCALAPPDATA=&&', windowsPath(EXE)], {
      env: { ...process.env, WINEDEBUG: '-all' },
      stdio: 'ignore',
    });
    assert.equal(await new Promise((resolve) => second.once('exit', resolve)), 0);
    await waitFor(() => edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']).length === before + 1, 15_000, 'the Edge launch');
    const args = edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']).at(-1);
    assert.deepEqual(args.slice(0, 4), EDGE_ARGS.slice(0, 4));
    const m = args[4].match(/^--user-data-dir=C:\\(users\\[^\\]+\\AppData\\Roaming\\Velune\\EdgeProfile)$/);
    assert.ok(m, args[4]);
    assert.ok(fs.statSync(path.join(PREFIX, 'drive_c', m[1].replaceAll('\\', '/'))).isDirectory());
  });

  test('ends 20 to 23 s after the last heartbeat, and the Edge it started holds no socket of it', async () => {
    clearInterval(beating);
    await request('POST', '/__vl/v1/heartbeat', { session: exe.session });
    const lastBeat = Date.now();
    const { code, at } = await exe.exited;
    const silence = (at - lastBeat) / 1000;
    assert.equal(code, 0);
    assert.ok(silence > 20 && silence < 23.5, `ended ${silence.toFixed(2)} s after the last heartbeat`);
    assert.ok(windowsProcesses('msedge.exe --app=').length > 0, 'the first Edge still runs');
    assert.ok(await portRefused(), 'nothing holds the listener any more');
  });
});

test('a found Edge that cannot start ends the first start at once, with no fall-back', async () => {
  resetAppDir();
  for (const dir of Object.values(EDGE_DIRS)) removeEdge(dir);
  fs.rmSync(path.join(searchPathDir, 'msedge.exe'), { force: true });
  const edge = path.join(EDGE_DIRS['ProgramFiles(x86)'], 'msedge.exe');
  fs.writeFileSync(edge, 'pas un programme');
  const before = browserLaunches(defaultBrowserLog).length;
  try {
    const exe = await startExe({ env: handOffEnv, wait: false });
    const { code } = await exe.exited;
    assert.equal(code, 0);
    await sleep(3000);
    assert.equal(browserLaunches(defaultBrowserLog).length, before, 'rundll32 is not tried');
    assert.ok(await portRefused(), 'the server is closed');
  } finally {
    fs.rmSync(edge, { force: true });
  }
});

// The page's liveness stream, as a node client holds it: its bytes as they come, and its end.
function openLiveStream(session) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port: 37654, path: '/__vl/v1/live', headers: { 'X-Velune-Session': session } }, (res) => {
      const stream = { status: res.statusCode, text: '', close: () => req.destroy() };
      res.setEncoding('utf8');
      res.on('data', (chunk) => (stream.text += chunk));
      stream.until = (check, ms, what) => waitFor(() => check(stream.text), ms, what);
      resolve(stream);
    });
    req.on('error', reject);
  });
}

test('an open liveness stream keeps the exe past the silence limit; its close ends it 20 to 23 s later', async () => {
  resetAppDir();
  installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']);
  const exe = await startExe();
  try {
    const stream = await openLiveStream(exe.session);
    assert.equal(stream.status, 200);
    // Two keep-alives (15 s apart) span more than the 20 s a beating page may stay silent.
    await stream.until((text) => text.startsWith(':velune\n\n') && text.split(':\n\n').length - 1 >= 2, 60_000, 'two keep-alives');
    assert.equal(exe.child.exitCode, null, 'the exe ended while the stream was open');
    assert.equal((await request('GET', '/release-notes.txt')).status, 200);

    stream.close();
    const closedAt = Date.now();
    const { code, at } = await exe.exited;
    const lived = (at - closedAt) / 1000;
    assert.equal(code, 0);
    console.log(`Velune.exe ended ${lived.toFixed(2)} s after its liveness stream closed`);
    assert.ok(lived > 19.5 && lived < 23.5, `ended ${lived.toFixed(2)} s after the stream closed`);
  } finally {
    await exe.stop();
  }
});

test('a build told nothing about ownerless rows serves no connection', async () => {
  resetAppDir();
  installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']);
  // Wine names no owning process for any socket: without the test switch every peer is foreign.
  const exe = await startExe({ env: { VELUNE_WINE_UNOWNED_ROWS_ARE_OURS: '0' }, wait: false });
  try {
    await waitFor(() => edgeLaunches(EDGE_DIRS['ProgramFiles(x86)']).length > 0, 90_000, 'the first start to serve');
    await assert.rejects(request('GET', '/'), 'a peer of unknown owner gets nothing');
  } finally {
    await exe.stop();
  }
});
