// Runs Velune.exe under wine for black-box tests. scripts/test-windows.sh makes a fresh prefix per
// run whose "Local AppData" folder (hence LOCALAPPDATA) is VELUNE_WINE_LOCALAPPDATA, and runs each
// test file in a network namespace of its own, with a wineserver of its own.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { ORIGIN, ROOT, browserLaunches, sessionOf, sleep } from '../support/host.mjs';

// The build for these tests (test switches on), never the one that ships.
export const EXE = path.join(ROOT, 'build/windows-tests/host/Velune.exe');
export const FAKE_EDGE = path.join(ROOT, 'build/windows-tests/tests/wine/msedge.exe');
export const WINE = process.env.VELUNE_WINE || 'wine';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the wine tests through scripts/test-windows.sh`);
  return value;
}

export const PREFIX = required('WINEPREFIX');
export const LOCAL_APPDATA = required('VELUNE_WINE_LOCALAPPDATA');
export const APP_DIR = path.join(LOCAL_APPDATA, 'Velune');
export const VAULT_FILE = path.join(APP_DIR, 'secure-vault.json');

// Wine maps the Z: drive to the Unix root.
export const windowsPath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

// The Edge candidates, by the variable that names their base folder.
const EDGE_RELATIVE = 'Microsoft/Edge/Application';
export const EDGE_DIRS = {
  'ProgramFiles(x86)': path.join(PREFIX, 'drive_c/Program Files (x86)', EDGE_RELATIVE),
  ProgramFiles: path.join(PREFIX, 'drive_c/Program Files', EDGE_RELATIVE),
  LOCALAPPDATA: path.join(LOCAL_APPDATA, EDGE_RELATIVE),
};

export function installFakeEdge(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(FAKE_EDGE, path.join(dir, 'msedge.exe'));
}

export function removeEdge(dir) {
  fs.rmSync(path.join(dir, 'msedge.exe'), { force: true });
}

// Launches the fake Edge in `dir` recorded, grouped per launch.
export const edgeLaunches = (dir) => browserLaunches(path.join(dir, 'msedge-calls.log'));

export function resetAppDir() {
  fs.rmSync(APP_DIR, { recursive: true, force: true });
}

async function waitUntilServing(child, deadline) {
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`Velune.exe exited early with ${child.exitCode}`);
    try {
      await fetch(`${ORIGIN}/release-notes.txt`);
      return;
    } catch {
      await sleep(50);
    }
  }
  throw new Error('Velune.exe did not start serving');
}

// Starts Velune.exe; `env` is added to the Unix environment wine passes on to Windows programs.
export async function startExe({ env = {}, wait = true } = {}) {
  const child = spawn(WINE, [EXE], { env: { ...process.env, WINEDEBUG: '-all', ...env }, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, at: Date.now() })));
  const exe = { child, exited, session: null };
  exe.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await exited;
  };
  if (wait) {
    // The first program of a wineserver session also starts wine's own services: allow for it.
    await waitUntilServing(child, Date.now() + 90_000);
    exe.session = await sessionOf();
  }
  return exe;
}

// True when connecting to 127.0.0.1:37654 is refused: no process holds the listener any more.
export function portRefused() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: 37654 });
    socket.once('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('error', (e) => resolve(e.code === 'ECONNREFUSED'));
  });
}

// Programs of this prefix still running whose command line mentions `needle`.
export function windowsProcesses(needle) {
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
      if (!cmdline.includes(needle)) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`WINEPREFIX=${PREFIX}`)) found.push(cmdline);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}
