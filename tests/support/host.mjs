// Starts the real host binary for black-box tests. The caller runs inside its own network
// namespace (scripts/test.sh), so 127.0.0.1:37654 belongs to this test file alone.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const HOST_BIN = process.env.VELUNE_HOST_BIN || path.join(ROOT, 'build/linux/host/velune');
export const ORIGIN = 'http://127.0.0.1:37654';
const FAKE_BROWSER_DIR = path.join(ROOT, 'tests/fixtures/fake-browser');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function tempDir(prefix = 'velune-test-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Lines the fake browser recorded, grouped per launch.
export function browserLaunches(logFile) {
  if (!fs.existsSync(logFile)) return [];
  const launches = [];
  let current = [];
  for (const line of fs.readFileSync(logFile, 'utf8').split('\n')) {
    if (line === '--') {
      launches.push(current);
      current = [];
    } else if (line !== '') current.push(line);
  }
  return launches;
}

async function waitUntilServing(child, deadline) {
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`host exited early with ${child.exitCode}`);
    try {
      await fetch(`${ORIGIN}/release-notes.txt`);
      return;
    } catch {
      await sleep(25);
    }
  }
  throw new Error('host did not start serving');
}

// Starts a host with its own application directory; returns handles and the session token.
// keepAlive beats for the page: pages under a fake clock never send their own heartbeats, and a
// host without any would end after 120 s in the middle of a long test file.
// prefix: a command the host is started under (prlimit, for example); bin: another build of the host.
export async function startHost({ appData = tempDir(), env = {}, wait = true, keepAlive = true, prefix = [], bin = HOST_BIN } = {}) {
  const browserLog = path.join(appData, 'browser.log');
  const [program, ...args] = [...prefix, bin];
  const child = spawn(program, args, {
    env: {
      PATH: `${FAKE_BROWSER_DIR}:${process.env.PATH}`,
      HOME: appData,
      LOCALAPPDATA: appData,
      VELUNE_FAKE_BROWSER_LOG: browserLog,
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const host = { child, appData, browserLog, exited: null, session: null, stderr: '' };
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => (host.stderr += text));
  // The time is the exit's; the answer comes once stderr is read to its end.
  let exitAt;
  child.once('exit', () => (exitAt = Date.now()));
  const exited = new Promise((resolve) => child.once('close', (code, signal) => resolve({ code, signal, at: exitAt ?? Date.now() })));
  host.exited = exited;
  let beats;
  host.stop = async () => {
    clearInterval(beats);
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await exited;
  };
  if (wait) {
    await waitUntilServing(child, Date.now() + 10_000);
    host.session = await sessionOf();
    if (keepAlive) {
      const beat = () => fetch(`${ORIGIN}/__vl/v1/heartbeat`, { method: 'POST', headers: { 'X-Velune-Session': host.session } }).catch(() => {});
      beats = setInterval(beat, 5000);
      beats.unref();
      exited.then(() => clearInterval(beats));
    }
  }
  return host;
}

// The session token as the page sees it: read from the injected configuration.
export async function sessionOf() {
  const html = await (await fetch(`${ORIGIN}/`)).text();
  const m = html.match(/window\.VELUNE_WINDOWS_HOST=(\{.*?\});/);
  if (!m) throw new Error('no injected configuration');
  return JSON.parse(m[1]).session;
}

// Raw HTTP/1.1 exchange, for requests fetch() refuses to make (Host header, odd paths, methods).
export async function rawRequest(text) {
  const net = await import('node:net');
  return new Promise((resolve, reject) => {
    const socket = net.createConnection({ host: '127.0.0.1', port: 37654 });
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('end', () => resolve(parseRaw(Buffer.concat(chunks))));
    socket.on('error', reject);
    socket.write(text);
  });
}

function parseRaw(buf) {
  const sep = buf.indexOf('\r\n\r\n');
  const head = buf.subarray(0, sep).toString('latin1').split('\r\n');
  const [, status] = head[0].split(' ');
  const headers = {};
  for (const line of head.slice(1)) {
    const i = line.indexOf(':');
    headers[line.slice(0, i).toLowerCase()] = line.slice(i + 1).trim();
  }
  return { status: Number(status), headers, body: buf.subarray(sep + 4).toString('utf8') };
}

// The browser is started, never waited for: give it a moment to record itself.
export async function waitForLaunches(logFile, count, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (browserLaunches(logFile).length < count && Date.now() < deadline) await sleep(25);
  return browserLaunches(logFile);
}
