// Size of Velune.exe and start to first byte of "/" under wine, beside the Linux host, in one run.
// Run through bench/windows/run.sh (fresh prefix, own network namespace, wineserver started).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { ROOT, sleep, tempDir } from '../../tests/support/host.mjs';
import { EDGE_DIRS, EXE, installFakeEdge, portRefused } from '../../tests/wine/wine-host.mjs';

const LINUX_BIN = path.join(ROOT, 'build/linux/host/velune');
const RUNS = Number(process.env.RUNS || 7);

// Milliseconds from spawn to the first byte of the answer to GET /, polling the port.
function firstByte(t0) {
  return new Promise((resolve) => {
    const attempt = () => {
      const socket = net.connect({ host: '127.0.0.1', port: 37654 });
      socket.once('connect', () => socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1:37654\r\nConnection: close\r\n\r\n'));
      socket.once('data', () => {
        resolve(performance.now() - t0);
        socket.destroy();
      });
      socket.once('error', () => {
        socket.destroy();
        setTimeout(attempt, 2);
      });
    };
    attempt();
  });
}

async function measure(command, args, env) {
  const t0 = performance.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const ms = await firstByte(t0);
  child.kill('SIGKILL');
  await exited;
  while (!(await portRefused())) await sleep(20);
  return ms;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(2)} MiB`;

for (const bin of [EXE, LINUX_BIN])
  if (!fs.existsSync(bin)) throw new Error(`${bin} is missing: build the windows-wine-tests and linux presets first`);

const exeSize = fs.statSync(EXE).size;
const linuxSize = fs.statSync(LINUX_BIN).size;
const stripped = path.join(os.tmpdir(), `velune-stripped-${process.pid}`);
execFileSync('strip', ['-o', stripped, LINUX_BIN]);
const linuxStripped = fs.statSync(stripped).size;
fs.rmSync(stripped);

installFakeEdge(EDGE_DIRS['ProgramFiles(x86)']);
const linuxEnv = {
  PATH: `${path.join(ROOT, 'tests/fixtures/fake-browser')}:${process.env.PATH}`,
  LOCALAPPDATA: tempDir('velune-bench-'),
};
const wineCmd = process.env.VELUNE_WINE || 'wine';

// The first program of a wineserver session also starts wine's own services.
const wineCold = await measure(wineCmd, [EXE], {});
const wine = [];
const linux = [];
for (let i = 0; i < RUNS; i++) {
  wine.push(await measure(wineCmd, [EXE], {}));
  linux.push(await measure(LINUX_BIN, [], linuxEnv));
}
fs.rmSync(linuxEnv.LOCALAPPDATA, { recursive: true, force: true });

console.log(
  `Velune.exe size:                 ${exeSize} bytes (${mib(exeSize)}), static, stripped${exeSize <= 4 * 1048576 ? '' : ' — over'} (target ≤ 4 MiB)`,
);
console.log(`Linux velune size:               ${linuxSize} bytes (${mib(linuxSize)}) as built, ${mib(linuxStripped)} stripped`);
console.log(`exe / Linux (stripped):          ${(exeSize / linuxStripped).toFixed(2)}`);
console.log(`start to first byte of "/", median of ${RUNS}:`);
console.log(`  Velune.exe under wine:         ${median(wine).toFixed(0)} ms (first start of a wine session: ${wineCold.toFixed(0)} ms)`);
console.log(`  Linux velune:                  ${median(linux).toFixed(1)} ms`);
console.log(`  wine / Linux:                  ${(median(wine) / median(linux)).toFixed(1)}`);
