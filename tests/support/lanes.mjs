// Runs test files in parallel lanes, each file in a network namespace of its own (its own loopback,
// so every file may bind 127.0.0.1:37654 and the relay's ports). Files are dealt longest first by
// their last known duration, so the two lanes end close together; a file's output is kept and
// printed whole when it ends, so a log reads as one file after another.
//
//   node tests/support/lanes.mjs [--lanes N] [--setup 'SHELL'] [--run 'SHELL'] FILE...
//
// --run is the shell text run for each file inside its namespace, the file as "$1" and the lane's
// number as $VELUNE_LANE (default: node --test "$1"); --setup runs once per lane before its first
// file, outside any namespace (a lane's own copy of something, say). VELUNE_TEST_LANES sets the
// number of lanes (default: one per core).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// Durations of the last runs, per file: what the next run deals by. Kept in the build tree.
const DURATIONS = path.join(ROOT, 'build/test-durations.json');
// Every file's time in this run, for the table the test command prints at its end.
const REPORT = process.env.VELUNE_TEST_REPORT || path.join(ROOT, 'build/test-report.tsv');

function parseArgs(argv) {
  const options = { lanes: Number(process.env.VELUNE_TEST_LANES) || os.availableParallelism(), setup: '', run: 'exec node --test "$1"', files: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--lanes') options.lanes = Number(argv[++i]);
    else if (arg === '--setup') options.setup = argv[++i];
    else if (arg === '--run') options.run = argv[++i];
    else options.files.push(arg);
  }
  if (!Number.isInteger(options.lanes) || options.lanes < 1) throw new Error('lanes: --lanes and VELUNE_TEST_LANES take a whole number from 1');
  return options;
}

function readDurations() {
  try {
    return JSON.parse(fs.readFileSync(DURATIONS, 'utf8'));
  } catch {
    return {};
  }
}

// Longest first. A file never timed yet goes first (it may be long); among those, the larger first.
export function dealOrder(files, durations, sizeOf) {
  const known = (f) => typeof durations[f] === 'number';
  return [...files].sort((a, b) => {
    if (known(a) !== known(b)) return known(a) ? 1 : -1;
    return known(a) ? durations[b] - durations[a] : sizeOf(b) - sizeOf(a);
  });
}

// The file's command inside a namespace of its own with loopback up.
function inNamespace(shellText, file, lane) {
  const unshare = process.getuid() === 0 ? ['-n'] : ['-rn'];
  return spawn('unshare', [...unshare, 'sh', '-c', `ip link set lo up || exit 1\n${shellText}`, 'sh', file], {
    cwd: ROOT,
    env: { ...process.env, VELUNE_LANE: String(lane) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}

function runShell(shellText, lane) {
  return new Promise((resolve) => {
    const child = spawn('sh', ['-c', shellText], { cwd: ROOT, env: { ...process.env, VELUNE_LANE: String(lane) }, stdio: 'inherit' });
    child.on('close', (code) => resolve(code));
  });
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const durations = readDurations();
  const queue = dealOrder(options.files, durations, (f) => fs.statSync(path.join(ROOT, f)).size);
  const started = Date.now();
  const seconds = (ms) => (ms / 1000).toFixed(1);
  const failed = [];
  const report = [];

  const runFile = (file, lane) =>
    new Promise((resolve) => {
      const begun = Date.now();
      const child = inNamespace(options.run, file, lane);
      const chunks = [];
      child.stdout.on('data', (c) => chunks.push(c));
      child.stderr.on('data', (c) => chunks.push(c));
      // 'close' comes once both pipes are read to their end: the output is whole.
      child.on('close', (code, signal) => {
        const took = Date.now() - begun;
        const ok = code === 0;
        process.stdout.write(
          `-- ${file} (lane ${lane}, from ${seconds(begun - started)} s, ${seconds(took)} s)${ok ? '' : ` FAILED (${signal ?? code})`}\n`,
        );
        process.stdout.write(Buffer.concat(chunks));
        if (!ok) failed.push(file);
        durations[file] = took / 1000;
        report.push(`${file}\t${seconds(took)}\t${ok ? 'ok' : 'failed'}`);
        resolve();
      });
    });

  const lane = async (number) => {
    if (!queue.length) return;
    if (options.setup) {
      const code = await runShell(options.setup, number);
      if (code !== 0) {
        failed.push(`lane ${number} setup (exit ${code})`);
        return;
      }
    }
    for (let file = queue.shift(); file; file = queue.shift()) await runFile(file, number);
  };
  const lanes = Math.min(options.lanes, options.files.length);
  console.log(`${options.files.length} files in ${lanes} lane(s)`);
  await Promise.all(Array.from({ length: lanes }, (_, i) => lane(i + 1)));

  fs.mkdirSync(path.dirname(DURATIONS), { recursive: true });
  fs.writeFileSync(DURATIONS, JSON.stringify(durations, null, 1));
  fs.appendFileSync(REPORT, report.map((line) => line + '\n').join(''));
  if (failed.length) {
    console.log(`Failed: ${failed.join(', ')}`);
    process.exitCode = 1;
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
