// The operator's package: built from the relay binary already built (stripped on the way), unpacked,
// its binary run, its settings file read by that binary, and its units checked by systemd's own tools
// with the exposure score they must stay under.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cp, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { RELAY_BIN, tempDir } from './relay-fixture.mjs';

const run = promisify(execFile);
const have = async (program) =>
  run(program, ['--version']).then(
    () => true,
    () => false,
  );
const UNITS = '/usr/lib/systemd/system';
const haveSystemd = await have('systemd-analyze');

test('the package holds a stripped relay that runs, its relay.env and units systemd accepts', async (t) => {
  const { stdout } = await run('scripts/package-relay.sh', [RELAY_BIN]);
  const deb = stdout.trim();
  const { version } = JSON.parse(await readFile('package.json', 'utf8'));
  assert.equal(path.basename(deb), `velune-relay_${version}_amd64.deb`);

  const root = await tempDir(t);
  await run('dpkg-deb', ['-x', deb, root]);
  const control = path.join(await tempDir(t), 'DEBIAN');
  await run('dpkg-deb', ['-e', deb, control]);
  assert.equal((await readFile(path.join(control, 'conffiles'), 'utf8')).trim(), '/etc/velune-relay/relay.env');
  const depends = (await run('dpkg-deb', ['-f', deb, 'Depends'])).stdout;
  for (const pkg of ['adduser', 'libpq5', 'libsqlite3-0', 'libssl3']) assert.match(depends, new RegExp(`\\b${pkg}\\b`));
  for (const script of ['postinst', 'prerm', 'postrm']) await run('sh', ['-n', path.join(control, script)]);

  const binary = path.join(root, 'usr/bin/velune-relay');
  const sections = (await run('readelf', ['-S', '-W', binary])).stdout;
  assert.doesNotMatch(sections, /\.debug_|\.symtab/, 'debug data and symbols are stripped');
  assert.match((await run(binary, ['--help'])).stdout, /^Utilisation : velune-relay/);
  // The shipped settings name only settings the binary knows; a flag moves the data folder for the test.
  const data = path.join(root, 'donnees');
  await mkdir(data);
  const env = path.join(root, 'etc/velune-relay/relay.env');
  assert.equal((await run(binary, ['check', '--env-file', env, '--data', data])).stdout.trim(), 'ok');

  if (!haveSystemd) return t.skip('systemd-analyze is not installed');
  // Offline, the units are read against the system's own targets, copied beside them.
  const units = path.join(root, UNITS);
  for (const target of (await readdir(UNITS)).filter((f) => f.endsWith('.target')))
    await cp(path.join(UNITS, target), path.join(units, target), { errorOnExist: false, force: false });
  const check = async (unit, label = unit) => {
    const file = path.join(units, unit);
    const verified = await run('systemd-analyze', ['verify', `--root=${root}`, file]);
    assert.equal(verified.stderr, '', `${label}: ${verified.stderr}`);
    const security = await run('systemd-analyze', ['security', '--offline=yes', `--root=${root}`, file]);
    const score = Number(/Overall exposure level for \S+: ([\d.]+)/.exec(security.stdout)?.[1]);
    assert.ok(score <= 3.0, `${label}: exposure ${score}\n${security.stdout}`);
  };
  for (const unit of ['velune-relay.service', 'velune-relay@.service']) await check(unit);
  // With the guide's drop-in for a certificate of its own: keys through credentials, port 443.
  const guide = await readFile('relay/README.md', 'utf8');
  const dropIn = /<!-- guide test: tls-dropin -->\n```ini\n([\s\S]*?)```/.exec(guide)[1];
  await mkdir(path.join(units, 'velune-relay.service.d'));
  await writeFile(path.join(units, 'velune-relay.service.d', 'tls.conf'), dropIn);
  await check('velune-relay.service', 'velune-relay.service with the TLS drop-in');
});
