// Inside a test's own network namespace only loopback exists, and Chromium then reports
// navigator.onLine false. A veth pair with an address makes the namespace look like a machine on
// a network, so the page's online and offline handling can be tested for real.
import { execFileSync } from 'node:child_process';

export function lookOnline() {
  const links = execFileSync('ip', ['-o', 'link', 'show'], { encoding: 'utf8' }).trim().split('\n');
  // Never touch a real machine's network: only a namespace holding loopback alone.
  if (links.length !== 1 || !/: lo:/.test(links[0])) return false;
  const ip = (...args) => execFileSync('ip', args, { stdio: 'ignore' });
  ip('link', 'add', 'velune0', 'type', 'veth', 'peer', 'name', 'velune1');
  // No IPv6 link-local addresses: the kernel adds them a second or two later, and Chromium takes
  // that for a network change and fails every request under way with ERR_NETWORK_CHANGED.
  for (const link of ['velune0', 'velune1']) ip('link', 'set', link, 'addrgenmode', 'none');
  ip('addr', 'add', '192.0.2.1/24', 'dev', 'velune0');
  ip('link', 'set', 'velune0', 'up');
  ip('link', 'set', 'velune1', 'up');
  // Both ends carry before anything starts, so no change comes after this returns either.
  const up = () => ['velune0', 'velune1'].every((link) => / state UP /.test(execFileSync('ip', ['-o', 'link', 'show', link], { encoding: 'utf8' })));
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let i = 0; i < 500 && !up(); i += 1) Atomics.wait(pause, 0, 0, 10);
  if (!up()) throw new Error('the test network never came up');
  return true;
}
