// relay.env: the service and every operator command read the same settings file, so a command typed
// in a shell acts on the service's database. A flag wins over the process's environment, which wins
// over the file.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { bootstrapSpace, databaseFor, RELAY_BIN, request, startRelay, tempDir } from './relay-fixture.mjs';

const run = promisify(execFile);
const recordedUrl = async (dir) => JSON.parse(await readFile(path.join(dir, 'relay-info.json'), 'utf8')).relayUrl;

test('a setting comes from its flag, else the environment, else relay.env', async (t) => {
  const base = await tempDir(t);
  const dirs = {};
  for (const name of ['file', 'env', 'flag']) await mkdir((dirs[name] = path.join(base, name)));
  const envFile = path.join(base, 'relay.env');
  await writeFile(envFile, `# Réglages du relais\n\nVELUNE_RELAY_DATA=${dirs.file}\nVELUNE_RELAY_PUBLIC_URL="https://fichier.example.org"\n`);

  const cases = [
    { label: 'file alone', args: [], env: {}, dir: dirs.file, url: 'https://fichier.example.org' },
    { label: 'file named by variable', args: [], env: {}, byVariable: true, dir: dirs.file, url: 'https://fichier.example.org' },
    { label: 'environment over file', args: [], env: { VELUNE_RELAY_DATA: dirs.env }, dir: dirs.env, url: 'https://fichier.example.org' },
    {
      label: 'flag over environment and file',
      args: ['--data', dirs.flag, '--public-url', 'https://option.example.org'],
      env: { VELUNE_RELAY_DATA: dirs.env, VELUNE_RELAY_PUBLIC_URL: 'https://env.example.org' },
      dir: dirs.flag,
      url: 'https://option.example.org',
    },
  ];
  for (const c of cases) {
    const named = c.byVariable ? { VELUNE_RELAY_ENV_FILE: envFile } : {};
    const fileFlag = c.byVariable ? [] : ['--env-file', envFile];
    await run(RELAY_BIN, ['mint-secret', ...fileFlag, ...c.args], { env: { ...process.env, ...named, ...c.env } });
    assert.equal(await recordedUrl(c.dir), c.url, c.label);
  }
});

test('serve, mint-secret and check read the service’s relay.env and act on its PostgreSQL database', async (t) => {
  const base = await tempDir(t);
  const dataDir = path.join(base, 'data');
  const envFile = path.join(base, 'relay.env');
  await writeFile(
    envFile,
    [
      `VELUNE_RELAY_DATABASE=${await databaseFor(dataDir)}`,
      `VELUNE_RELAY_DATA=${dataDir}`,
      'VELUNE_RELAY_LISTEN=127.0.0.1:0',
      'VELUNE_RELAY_PUBLIC_URL=https://relais.example.org',
      '',
    ].join('\n'),
  );
  // As the unit starts it: the file alone, named through the environment.
  const relay = await startRelay(t, { flags: false, dataDir, env: { VELUNE_RELAY_ENV_FILE: envFile } });
  assert.equal((await request(relay, 'GET', '/readyz')).status, 200);
  const first = JSON.parse(await readFile(path.join(dataDir, 'relay-info.json'), 'utf8')).bootstrapSecret;
  await bootstrapSpace(relay, { secret: first });

  // The operator's commands, from a shell that has none of the service's variables.
  const shell = { env: { PATH: process.env.PATH } };
  await run(RELAY_BIN, ['mint-secret', '--env-file', envFile], shell);
  const minted = JSON.parse(await readFile(path.join(dataDir, 'relay-info.json'), 'utf8')).bootstrapSecret;
  assert.notEqual(minted, first);
  await bootstrapSpace(relay, { secret: minted });
  assert.equal((await run(RELAY_BIN, ['check', '--env-file', envFile], shell)).stdout.trim(), 'ok');
});
