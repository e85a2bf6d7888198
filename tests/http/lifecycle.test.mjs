// The host's life: browser launch, hand-off to a running instance, and the end after silence.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { request } from '../support/client.mjs';
import { HOST_BIN, sleep, startHost, tempDir, waitForLaunches } from '../support/host.mjs';

test('launches the browser, hands over on a second start, and exits 20 to 23 s after the last heartbeat', async () => {
  const host = await startHost({ keepAlive: false });
  try {
    const profile = path.join(host.appData, 'Velune', 'EdgeProfile');
    assert.deepEqual(await waitForLaunches(host.browserLog, 1), [
      ['--app=http://127.0.0.1:37654/', '--start-maximized', '--no-first-run', '--disable-features=msEdgeSidebarV2', `--user-data-dir=${profile}`],
    ]);

    // A second start only opens the window on the running instance and ends.
    const second = spawn(HOST_BIN, [], { env: { ...process.env, ...hostEnv(host) }, stdio: 'ignore' });
    const code = await new Promise((resolve) => second.once('exit', resolve));
    assert.equal(code, 0);
    assert.equal((await waitForLaunches(host.browserLog, 2)).length, 2);
    const page = await request('GET', '/');
    assert.ok(page.text.includes(host.session), 'still the first instance serving');

    // Beat a few times, then fall silent: the silence counts from the last beat's answer.
    let lastBeat;
    for (let i = 0; i < 3; i++) {
      if (i > 0) await sleep(1000);
      assert.equal((await request('POST', '/__vl/v1/heartbeat', { session: host.session })).status, 204);
      lastBeat = Date.now();
    }
    const { code: exitCode, at } = await host.exited;
    const silence = (at - lastBeat) / 1000;
    assert.equal(exitCode, 0);
    assert.ok(silence > 19.5 && silence < 23.5, `ended ${silence.toFixed(2)} s after the last heartbeat`);
    await assert.rejects(request('GET', '/'), 'the port is closed');
  } finally {
    await host.stop();
  }
});

function hostEnv(host) {
  return {
    PATH: `${path.dirname(new URL('../fixtures/fake-browser/microsoft-edge', import.meta.url).pathname)}:${process.env.PATH}`,
    LOCALAPPDATA: host.appData,
    HOME: host.appData,
    VELUNE_FAKE_BROWSER_LOG: host.browserLog,
  };
}

// Until the host has written its line about the launch.
async function saidLine(host) {
  const deadline = Date.now() + 10_000;
  while (!host.stderr.endsWith('\n') && Date.now() < deadline) await sleep(25);
}

test('without Edge the window opens in Chromium, else through xdg-open; with nothing at all the host ends', async () => {
  const fake = new URL('../fixtures/fake-browser/microsoft-edge', import.meta.url).pathname;
  const cases = [
    {
      name: 'chromium',
      want: (profile) => [
        '--app=http://127.0.0.1:37654/',
        '--start-maximized',
        '--no-first-run',
        '--disable-features=msEdgeSidebarV2',
        `--user-data-dir=${profile}`,
      ],
    },
    { name: 'xdg-open', want: () => ['http://127.0.0.1:37654/'] },
  ];
  for (const c of cases) {
    const bin = tempDir();
    fs.symlinkSync(fake, path.join(bin, c.name));
    const host = await startHost({ env: { PATH: bin } });
    try {
      assert.deepEqual(await waitForLaunches(host.browserLog, 1), [c.want(path.join(host.appData, 'Velune', 'EdgeProfile'))], c.name);
      await saidLine(host);
    } finally {
      await host.stop();
    }
    // Started from a terminal without a display, the host says where it serves and what it started.
    assert.equal(
      host.stderr,
      `Velune sert sur http://127.0.0.1:37654/ : ${c.name} est lancé, mais sans affichage il ne montrera sans doute rien. ` +
        'Ouvre cette adresse dans un navigateur de cette machine dans les deux minutes.\n',
      c.name,
    );
  }
  const shown = await startHost({ env: { DISPLAY: ':0' } });
  await saidLine(shown);
  await shown.stop();
  assert.equal(shown.stderr, "Velune sert sur http://127.0.0.1:37654/ et s'ouvre dans microsoft-edge.\n");
  const lonely = await startHost({ env: { PATH: tempDir() }, wait: false });
  const { code } = await lonely.exited;
  assert.equal(code, 0);
  assert.equal(lonely.stderr, "Velune ne démarre pas : aucun navigateur n'a pu être lancé pour ouvrir http://127.0.0.1:37654/.\n");
  await assert.rejects(request('GET', '/'));
});

test('answers --help and --version in French and starts nothing; refuses an option it does not know', async () => {
  const run = (args) =>
    new Promise((resolve) => {
      const appData = tempDir();
      const browserLog = path.join(appData, 'browser.log');
      const child = spawn(HOST_BIN, args, { env: { ...process.env, ...hostEnv({ appData, browserLog }) }, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (chunk) => (stdout += chunk));
      child.stderr.on('data', (chunk) => (stderr += chunk));
      child.on('close', (code) =>
        resolve({ code, stdout, stderr, launched: fs.existsSync(browserLog), appDir: fs.existsSync(path.join(appData, 'Velune')) }),
      );
    });
  const cases = [
    ['--help', 0, /^Velune \S+.*\n\nUtilisation : velune \[--help \| --version\]\n[\s\S]*-V, --version {2}affiche la version et s'arrête\n$/, ''],
    ['-h', 0, /^Velune \S+.*\n\nUtilisation/, ''],
    ['--version', 0, /^Velune \d+\.\d+\.\d+( \(.*\))?\n$/, ''],
    ['--serveur', 2, /^$/, 'Velune : option inconnue « --serveur ». « velune --help » donne les options.\n'],
  ];
  for (const [arg, code, stdout, stderr] of cases) {
    const answer = await run([arg]);
    assert.equal(answer.code, code, arg);
    assert.match(answer.stdout, stdout, arg);
    assert.equal(answer.stderr, stderr, arg);
    assert.deepEqual([answer.launched, answer.appDir], [false, false], `${arg}: no window, no vault`);
  }
  await assert.rejects(request('GET', '/'), 'nothing listens');
});
