// What the service worker answers from its copy and what it always leaves to the network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cacheKeyOf, fingerprintOf, precacheEntries } from '../../web/js/lib/offline/precache.js';

const SCOPE = 'https://relais.example.org/';

const KEYS = [
  { url: 'https://relais.example.org/', mode: 'navigate', want: '' },
  { url: 'https://relais.example.org/?from=qr', mode: 'navigate', want: '' },
  { url: 'https://relais.example.org/index.html', mode: 'no-cors', want: '' },
  { url: 'https://relais.example.org/assets/js/app.js', mode: 'no-cors', want: 'assets/js/app.js' },
  { url: 'https://relais.example.org/assets/css/style.css?v=2', mode: 'no-cors', want: 'assets/css/style.css' },
  { url: 'https://relais.example.org/velune-tree.json', mode: 'cors', want: 'velune-tree.json' },
  { url: 'https://relais.example.org/v1/sync/pull?since=0', mode: 'cors', want: null },
  { url: 'https://relais.example.org/v1/sync/wait', mode: 'cors', want: null },
  { url: 'https://relais.example.org/v1', mode: 'cors', want: null },
  { url: 'https://relais.example.org/%76%31/devices', mode: 'cors', want: null },
  { url: 'https://relais.example.org/__vl/v1/heartbeat', mode: 'cors', want: null },
  { url: 'https://autre.example.org/assets/js/app.js', mode: 'no-cors', want: null },
  { url: 'http://relais.example.org/assets/js/app.js', mode: 'no-cors', want: null },
  { url: 'https://relais.example.org/%zz', mode: 'no-cors', want: null },
];
for (const c of KEYS) {
  test(`${c.mode} ${c.url} → ${JSON.stringify(c.want)}`, () => assert.equal(cacheKeyOf(c.url, c.mode, SCOPE), c.want));
}

test('a page under a path prefix keeps its own scope, and a navigation outside it is not answered', () => {
  const scope = 'https://example.org/velune/';
  assert.equal(cacheKeyOf('https://example.org/velune/assets/js/app.js', 'no-cors', scope), 'assets/js/app.js');
  assert.equal(cacheKeyOf('https://example.org/velune/v1/devices', 'cors', scope), null);
  assert.equal(cacheKeyOf('https://example.org/ailleurs', 'navigate', scope), null);
});

test('the precache checks every file by its hash but the document, which its server completes', () => {
  const tree = { digest: 'ab'.repeat(32), files: { 'index.html': '11', 'assets/js/app.js': '22' } };
  assert.deepEqual(precacheEntries(tree), [
    { key: '', hash: null },
    { key: 'velune-tree.json', hash: null, digest: tree.digest },
    { key: 'assets/js/app.js', hash: '22' },
  ]);
});

test('the fingerprint is the digest in three groups of four, and nothing for a damaged digest', () => {
  assert.equal(fingerprintOf('3d9106dbaaa8dc3a673c'), '3d91 06db aaa8');
  assert.equal(fingerprintOf('3D91'), '');
  assert.equal(fingerprintOf(undefined), '');
});
