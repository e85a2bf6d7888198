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
  ip('addr', 'add', '192.0.2.1/24', 'dev', 'velune0');
  ip('link', 'set', 'velune0', 'up');
  ip('link', 'set', 'velune1', 'up');
  return true;
}
