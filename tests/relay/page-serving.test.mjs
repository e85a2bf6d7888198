// The page served at the relay's address (--serve-page): the tree as built with this relay named as
// the page's default, strict headers, caching by kind of file, nothing outside the folder, and the
// API under /v1/ answering exactly as it does without the page.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdir, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { before, describe, test } from 'node:test';

import { request, startRelay, suiteScope, tempDir } from './relay-fixture.mjs';

const INDEX = '<!doctype html>\n<html lang="fr">\n<head>\n<title>Velune</title>\n</head>\n<body></body>\n</html>\n';
const SCRIPT = 'console.log("velune");\n'.repeat(40);
const ICON = 'assets/icons/icon-192.0123456789.png';

// A small built tree, with a file beside it and a link out of it that must never be served.
async function makeTree(scope) {
  const base = await tempDir(scope);
  const tree = path.join(base, 'web');
  await mkdir(path.join(tree, 'assets', 'icons'), { recursive: true });
  await writeFile(path.join(tree, 'index.html'), INDEX);
  await writeFile(path.join(tree, 'assets', 'app.js'), SCRIPT);
  await writeFile(path.join(tree, ICON), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  await writeFile(path.join(tree, 'manifest.webmanifest'), '{"name":"Velune"}\n');
  await writeFile(path.join(tree, 'sw.js'), '// worker\n');
  await writeFile(path.join(tree, '.hidden'), 'not served\n');
  await writeFile(path.join(base, 'secret.txt'), 'outside the tree\n');
  await symlink(path.join(base, 'secret.txt'), path.join(tree, 'assets', 'linked.txt'));
  return tree;
}

const injected = (html) => /<head><script>([^<]*)<\/script>/.exec(html)?.[1];
const scriptSources = (csp) => /(?:^|;\s*)script-src ([^;]*)/.exec(csp)?.[1] ?? '';

describe('relay page serving', () => {
  const scope = suiteScope();
  let tree, page, plain, named;
  before(async () => {
    tree = await makeTree(scope);
    page = await startRelay(scope, { args: ['--serve-page', tree] });
    named = await startRelay(scope, { args: ['--serve-page', tree, '--public-url', 'https://relais.example.org/'] });
    plain = await startRelay(scope);
  });

  const FILES = [
    { target: '/', type: 'text/html; charset=utf-8', cache: 'no-cache' },
    { target: '/index.html', type: 'text/html; charset=utf-8', cache: 'no-cache' },
    { target: '/?from=qr', type: 'text/html; charset=utf-8', cache: 'no-cache' },
    { target: '/assets/app.js', type: 'text/javascript; charset=utf-8', cache: 'no-cache', body: SCRIPT },
    { target: `/${ICON}`, type: 'image/png', cache: 'public, max-age=31536000, immutable' },
    { target: '/manifest.webmanifest', type: 'application/manifest+json; charset=utf-8', cache: 'no-cache' },
    { target: '/sw.js', type: 'text/javascript; charset=utf-8', cache: 'no-cache' },
  ];
  for (const c of FILES) {
    test(`${c.target} is served with its type, its caching and the page's headers`, async () => {
      const res = await request(page, 'GET', c.target);
      assert.equal(res.status, 200);
      assert.equal(res.headers['content-type'], c.type);
      assert.equal(res.headers['cache-control'], c.cache);
      assert.match(res.headers.etag, /^"[A-Za-z0-9_-]+"$/);
      assert.equal(res.headers['x-content-type-options'], 'nosniff');
      assert.equal(res.headers['referrer-policy'], 'no-referrer');
      assert.match(res.headers['permissions-policy'], /camera=\(\)/);
      assert.match(res.headers['content-security-policy'], /frame-ancestors 'none'/);
      if (c.body) assert.equal(res.text, c.body);
    });
  }

  test('the document names this relay as its default and its script is the only inline one allowed', async () => {
    const res = await request(page, 'GET', '/');
    const script = injected(res.text);
    assert.ok(script, res.text);
    assert.match(script, /relayUrl:location\.origin/);
    assert.equal(res.text.replace(`<script>${script}</script>`, ''), INDEX);
    const sources = scriptSources(res.headers['content-security-policy']);
    assert.doesNotMatch(sources, /unsafe-inline|unsafe-eval/);
    const hash = createHash('sha256').update(script).digest('base64');
    assert.deepEqual(sources.split(' '), ["'self'", `'sha256-${hash}'`]);
  });

  test('with --public-url the document names that address instead', async () => {
    const res = await request(named, 'GET', '/');
    assert.match(injected(res.text), /relayUrl:"https:\/\/relais\.example\.org"/);
  });

  test('a revalidation with the same tag is answered 304 without the bytes, HEAD with the length alone', async () => {
    const first = await request(page, 'GET', '/assets/app.js');
    const again = await request(page, 'GET', '/assets/app.js', { headers: { 'If-None-Match': first.headers.etag } });
    assert.equal(again.status, 304);
    assert.equal(again.bytes.length, 0);
    assert.equal(again.headers.etag, first.headers.etag);
    const other = await request(page, 'GET', '/assets/app.js', { headers: { 'If-None-Match': '"autre"' } });
    assert.equal(other.status, 200);
    const head = await request(page, 'HEAD', '/assets/app.js');
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], String(Buffer.byteLength(SCRIPT)));
    assert.equal(head.bytes.length, 0);
  });

  test('text goes gzip-compressed to clients that take it, under a tag of its own; pictures as they are', async () => {
    const plain = await request(page, 'GET', '/assets/app.js');
    const packed = await request(page, 'GET', '/assets/app.js', { headers: { 'Accept-Encoding': 'br, gzip, deflate' } });
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(packed.headers['content-encoding'], 'gzip');
    assert.equal(gunzipSync(packed.bytes).toString(), SCRIPT);
    assert.ok(packed.bytes.length < plain.bytes.length);
    assert.deepEqual([plain.headers.vary, packed.headers.vary], ['Accept-Encoding', 'Accept-Encoding']);
    assert.notEqual(packed.headers.etag, plain.headers.etag);
    const again = await request(page, 'GET', '/assets/app.js', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': packed.headers.etag } });
    assert.equal(again.status, 304);
    const refused = await request(page, 'GET', '/assets/app.js', { headers: { 'Accept-Encoding': 'gzip;q=0' } });
    assert.equal(refused.headers['content-encoding'], undefined);
    const icon = await request(page, 'GET', `/${ICON}`, { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(icon.headers['content-encoding'], undefined);
  });

  const OUTSIDE = [
    '/nulle-part',
    '/../secret.txt',
    '/assets/../../secret.txt',
    '/%2e%2e/secret.txt',
    '/assets/..%2f..%2fsecret.txt',
    '/assets/linked.txt',
    '/assets/',
    '/assets',
    '/.hidden',
    '/%zz',
    '//etc/passwd',
  ];
  for (const target of OUTSIDE) {
    test(`${target} is not in the tree: 404 in French`, async () => {
      const res = await request(page, 'GET', target);
      assert.equal(res.status, 404);
      assert.equal(res.text, 'Page introuvable.\n');
      assert.equal(res.headers['x-content-type-options'], 'nosniff');
      assert.doesNotMatch(res.text, /outside the tree/);
    });
  }

  test('writing to the page is refused in French', async () => {
    const res = await request(page, 'POST', '/', { body: 'x', headers: { 'Content-Type': 'text/plain' } });
    assert.equal(res.status, 405);
    assert.equal(res.headers.allow, 'GET, HEAD');
    assert.match(res.text, /Méthode refusée/);
  });

  const API = [
    { method: 'GET', target: '/v1/devices' },
    { method: 'GET', target: '/v1/sync/pull?since=0' },
    { method: 'POST', target: '/v1/pair/claim', body: { codeHash: 'x' } },
    { method: 'GET', target: '/v1/nothing' },
    { method: 'OPTIONS', target: '/v1/sync/push' },
    { method: 'GET', target: '/healthz' },
    { method: 'GET', target: '/readyz' },
    { method: 'POST', target: '/healthz' },
  ];
  for (const c of API) {
    test(`${c.method} ${c.target} answers as on a relay without the page`, async () => {
      const [served, bare] = await Promise.all([page, plain].map((r) => request(r, c.method, c.target, { body: c.body })));
      assert.equal(served.status, bare.status);
      assert.equal(served.text, bare.text);
      assert.equal(served.headers['content-type'], bare.headers['content-type']);
      assert.equal(served.headers['content-security-policy'], undefined);
    });
  }

  test('without --serve-page the relay serves no page', async () => {
    for (const target of ['/', '/index.html', '/sw.js']) {
      const res = await request(plain, 'GET', target);
      assert.notEqual(res.status, 200, target);
      assert.doesNotMatch(res.headers['content-type'] ?? '', /text\/html/);
    }
  });

  test('a folder without a built page stops the relay at start, in French', async (t) => {
    const empty = await tempDir(t);
    await assert.rejects(startRelay(t, { args: ['--serve-page', empty] }), /ne contient pas de page construite/);
    await assert.rejects(startRelay(t, { args: ['--serve-page', path.join(empty, 'absent')] }), /n'existe pas/);
  });
});
