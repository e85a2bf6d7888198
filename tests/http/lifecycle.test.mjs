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

    // Beat a few times, then fall silent.
    for (let i = 0; i < 3; i++) {
      assert.equal((await request('POST', '/__vl/v1/heartbeat', { session: host.session })).status, 204);
      await sleep(1000);
    }
    const lastBeat = Date.now();
    const { code: exitCode, at } = await host.exited;
    const silence = (at - lastBeat) / 1000;
    assert.equal(exitCode, 0);
    assert.ok(silence > 20 && silence < 23.5, `ended ${silence.toFixed(2)} s after the last heartbeat`);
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
    } finally {
      await host.stop();
    }
  }
  const lonely = await startHost({ env: { PATH: tempDir() }, wait: false });
  const { code } = await lonely.exited;
  assert.equal(code, 0);
  await assert.rejects(request('GET', '/'));
});
