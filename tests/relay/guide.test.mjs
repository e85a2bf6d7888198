// The operator's guide, followed literally: its PostgreSQL commands are read from its own code blocks
// (each marked by a "guide test" comment) and run as written, with the machine's paths and users
// swapped for the test's: a cluster of the test's own with peer authentication over its unix socket,
// the relay run as another Linux user with a role of the same name, relay.env as the package ships
// it, two processes as the template unit starts them, the move from SQLite, pg_dump and a restore.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { appendFile, chmod, chown, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { bootstrapSpace, pull, push, RELAY_BIN, readInfo, startRelay, tempDir } from './relay-fixture.mjs';
import { postgresBin, startPostgres } from '../support/postgres.mjs';

const run = promisify(execFile);
const root = process.getuid() === 0;
// The cluster runs as nobody (its superuser role of that name), the relay as daemon: two Linux users,
// as postgres and velune-relay are on a server.
const CLUSTER_USER = 'nobody';
const RELAY_USER = 'daemon';
const RELAY_UID = 1;

// The marked blocks of the guide: tag → lines, indentation removed.
async function guideBlocks() {
  const text = await readFile('relay/README.md', 'utf8');
  const blocks = new Map();
  for (const m of text.matchAll(/<!-- guide test: (\S+) -->\n( *)```\w*\n([\s\S]*?)\n *```/g))
    blocks.set(
      m[1],
      m[3].split('\n').map((line) => line.slice(m[2].length)),
    );
  return blocks;
}

test(
  'the guide’s PostgreSQL section, followed literally, gives two relays on one database, a migration, a backup and a restore',
  { skip: !root && 'runs commands as other Linux users: needs root' },
  async (t) => {
    const blocks = await guideBlocks();
    const base = await tempDir(t);
    await chmod(base, 0o755);
    const etc = path.join(base, 'etc');
    const data = path.join(base, 'lib');
    const backups = path.join(base, 'backups');
    await mkdir(etc);
    await mkdir(backups);
    await mkdir(data, { mode: 0o700 });
    await chown(data, RELAY_UID, RELAY_UID);
    const pg = await startPostgres({ access: ['-U', CLUSTER_USER, '--auth-local=peer', '--auth-host=reject'] });
    t.after(() => pg.stop());
    await chmod(pg.dir, 0o755);

    // The guide's machine, in the test's folders.
    const swaps = [
      [/\/etc\/velune-relay/g, etc],
      [/\/var\/lib\/velune-relay/g, data],
      [/\/var\/backups/g, backups],
      [/\/run\/postgresql/g, pg.dir],
      [/runuser -u postgres --/g, `runuser -u ${CLUSTER_USER} --`],
      [/runuser -u velune-relay --/g, `runuser -u ${RELAY_USER} --`],
      [/(createuser|-O) velune-relay\b/g, `$1 ${RELAY_USER}`],
      [/-- velune-relay /g, `-- ${RELAY_BIN} `],
    ];
    const env = { ...process.env, PATH: `${postgresBin()}:${process.env.PATH}`, PGHOST: pg.dir, VELUNE_RELAY_ENV_FILE: path.join(etc, 'relay.env') };
    // Runs a block's commands one by one (systemctl has no place here: the test starts the processes
    // itself); answers each command's output with the comment the guide shows after it, if any.
    const follow = async (tag) => {
      const lines = blocks.get(tag);
      assert.ok(lines, `the guide has a block marked ${tag}`);
      const outputs = [];
      for (const [i, line] of lines.entries()) {
        if (!line || line.startsWith('#') || line.startsWith('systemctl')) continue;
        const command = swaps.reduce((text, [from, to]) => text.replace(from, to), line.replace(/\s+# .*$/, ''));
        const { stdout } = await run('sh', ['-c', command], { env });
        const shown = lines[i + 1]?.startsWith('# ') ? lines[i + 1].slice(2) : null;
        outputs.push({ stdout: stdout.trim(), shown });
      }
      return outputs;
    };
    // The relay as its unit starts it: as its user (exec'd in place, so signals reach it), relay.env,
    // then the instance's file as environment.
    const asUser = ['setpriv', `--reuid=${RELAY_UID}`, `--regid=${RELAY_UID}`, '--clear-groups'];
    const asUnit = async (instanceEnv = {}) => startRelay(t, { flags: false, dataDir: data, prefix: asUser, env: { ...env, ...instanceEnv } });
    const envFile = async (file) =>
      Object.fromEntries(
        (await readFile(file, 'utf8'))
          .trim()
          .split('\n')
          .map((line) => line.split(/=(.*)/s).slice(0, 2)),
      );

    // The package's relay.env; a SQLite relay has served one couple from it.
    const shipped = await readFile('relay/deploy/relay.env', 'utf8');
    await writeFile(
      path.join(etc, 'relay.env'),
      swaps.reduce((text, [from, to]) => text.replace(from, to), shipped),
    );
    const sqlite = await asUnit();
    const couple = await bootstrapSpace(sqlite);
    await push(sqlite, couple);
    await sqlite.stop();

    await follow('pg-role');
    const settings = blocks.get('pg-env').map((line) => swaps.reduce((text, [from, to]) => text.replace(from, to), line));
    await appendFile(path.join(etc, 'relay.env'), settings.join('\n') + '\n');
    const [check] = await follow('pg-check');
    assert.equal(check.stdout, check.shown);
    const [migrated] = await follow('pg-migrate');
    assert.match(migrated.stdout, /^Copie vérifiée : 1 Velune, 1 appareils, 0 invitations, 1 snapshots/);

    // Two instances, each with its own port from its own file, sharing the database and the data folder.
    await follow('pg-instances');
    const [a, b] = await Promise.all(['a', 'b'].map(async (name) => asUnit(await envFile(path.join(etc, `${name}.env`)))));
    assert.deepEqual([a.port, b.port], [8787, 8788]);
    assert.equal((await pull(b, couple)).length, 1, 'the moved couple finds its snapshot through either process');
    await follow('mint');
    const second = await bootstrapSpace(a, { secret: (await readInfo(a)).bootstrapSecret });
    await push(a, second);
    assert.equal((await pull(b, second)).length, 1);

    await follow('pg-backup');
    const restored = await follow('pg-restore');
    assert.equal(restored.at(-1).stdout, restored.at(-1).shown);
    await Promise.all([a.stop(), b.stop()]);
    const url = `postgresql:///velune_relay_restored?host=${encodeURIComponent(pg.dir)}`;
    const fromCopy = await asUnit({ VELUNE_RELAY_DATABASE: url });
    assert.equal((await pull(fromCopy, second)).length, 1, 'the restored database serves what was pushed before the dump');
    assert.equal((await pull(fromCopy, couple)).length, 1);
    await fromCopy.stop();
  },
);
