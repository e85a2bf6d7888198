// A PostgreSQL server of the test process's own: a fresh cluster in a temporary folder, reached only
// through a unix socket in that folder (no TCP port to collide with anything else on the machine),
// started at first use and stopped when the process's tests end. PostgreSQL refuses to run as root:
// as root the server runs as nobody.
import { execFile, spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { chown, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const NOBODY = 65534;

export function postgresBin() {
  const root = '/usr/lib/postgresql';
  let versions = [];
  try {
    versions = readdirSync(root).filter((v) => /^\d+$/.test(v));
  } catch {
    // Reported below with the package to install.
  }
  if (!versions.length) throw new Error(`no PostgreSQL server in ${root}: install the "postgresql" package (scripts/setup.sh --tests)`);
  return path.join(root, versions.sort((a, b) => Number(b) - Number(a))[0], 'bin');
}

// Settings for a throw-away cluster: no waiting on the disk, room for many relay processes.
export const FAST = ['-c', 'fsync=off', '-c', 'synchronous_commit=off', '-c', 'full_page_writes=off'];

// Starts a cluster; `settings` are extra "-c name=value" arguments, `access` initdb's superuser and
// authentication (the helpers below need the default). Answers {url(db), createDatabase,
// copyDatabase, stop}.
export async function startPostgres({ settings = FAST, access = ['-U', 'velune', '--auth=trust'] } = {}) {
  const bin = postgresBin();
  const dir = await mkdtemp(path.join(tmpdir(), 'velune-pg-'));
  const root = process.getuid?.() === 0;
  const as = root ? ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'] : [];
  if (root) await chown(dir, NOBODY, NOBODY);
  const data = path.join(dir, 'data');
  const server = (program, args) => (root ? [as[0], [...as.slice(1), path.join(bin, program), ...args]] : [path.join(bin, program), args]);
  await run(...server('initdb', ['-D', data, ...access, '-E', 'UTF8', '--no-sync', '--locale=C']));

  const [program, args] = server('postgres', [
    '-D',
    data,
    '-k',
    dir,
    '-c',
    'listen_addresses=',
    '-c',
    'max_connections=400',
    '-c',
    'logging_collector=off',
    ...settings,
  ]);
  // The server process; halt() and restart() end it and start it again on the same data folder.
  let proc, closed;
  const launch = async () => {
    proc = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    proc.stderr.setEncoding('utf8');
    closed = new Promise((resolve) => proc.on('close', resolve));
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('PostgreSQL did not start:\n' + log)), 60000);
      proc.stderr.on('data', (chunk) => {
        log += chunk;
        if (log.includes('ready to accept connections')) {
          clearTimeout(timer);
          resolve();
        }
      });
      closed.then(() => {
        clearTimeout(timer);
        reject(new Error('PostgreSQL ended at start:\n' + log));
      });
    });
  };
  // A fast shutdown: open sessions are ended, nothing waits for them.
  const halt = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGINT');
    await closed;
  };
  await launch();

  const client = (program, args) => run(path.join(bin, program), ['-h', dir, '-U', 'velune', ...args], { maxBuffer: 1 << 30 });
  const pg = {
    dir,
    url: (db) => `postgresql://velune@/${db}?host=${encodeURIComponent(dir)}`,
    createDatabase: (db) => client('createdb', [db]),
    // A copy through pg_dump, as an operator would take and restore a backup.
    copyDatabase: async (from, to) => {
      const dump = path.join(dir, `${from}.dump`);
      await client('pg_dump', ['-Fc', '-f', dump, from]);
      await client('createdb', [to]);
      await client('pg_restore', ['-d', to, dump]);
      await rm(dump, { force: true });
    },
    sql: async (db, text) => (await client('psql', ['-X', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', db, '-c', text])).stdout.trim(),
    halt,
    restart: launch,
    stop: async () => {
      await halt();
      await rm(dir, { recursive: true, force: true });
    },
  };
  return pg;
}
