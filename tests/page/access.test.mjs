import { describe, it, mock } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { ACCESS_ITERATIONS, accessPasswordMatches, makeAccess } from '../../web/js/lib/data/access.js';
import { buildWeb, contentDate } from '../../tools/build-web.mjs';

const ROOT = path.resolve(import.meta.dirname, '../..');
const buildWebInto = (out, env = {}) =>
  execFileSync(process.execPath, [path.join(ROOT, 'tools/build-web.mjs'), out], { env: { ...process.env, ...env }, stdio: 'pipe' });

describe('access password', () => {
  it('matches only the exact text', async () => {
    const access = await makeAccess('Mimosa sur le quai', new Uint8Array(16).fill(7), 1000);
    assert.equal(access.kdf, 'PBKDF2-SHA256');
    assert.equal(await accessPasswordMatches('Mimosa sur le quai', access), true);
    for (const typed of ['mimosa sur le quai', 'Mimosa sur le quai ', ' Mimosa sur le quai', 'Mimosa  sur le quai', '']) {
      assert.equal(await accessPasswordMatches(typed, access), false, JSON.stringify(typed));
    }
    assert.equal(await accessPasswordMatches('x', null), false);
    assert.equal(await accessPasswordMatches('x', { ...access, kdf: 'plain' }), false);
  });

  it('another salt gives the same password another hash', async () => {
    const a = await makeAccess('p', crypto.getRandomValues(new Uint8Array(16)));
    const b = await makeAccess('p', crypto.getRandomValues(new Uint8Array(16)));
    assert.equal(a.iterations, ACCESS_ITERATIONS);
    assert.notEqual(a.salt, b.salt);
    assert.notEqual(a.hash, b.hash);
  });

  it('the build writes only the hash of the password it was given', async () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-web-'));
    try {
      const password = 'Lune rousse sur la Vilaine';
      buildWebInto(out, { VELUNE_ACCESS_PASSWORD: password });
      const tree = fs.readdirSync(out, { recursive: true }).filter((f) => fs.statSync(path.join(out, f)).isFile());
      for (const file of tree) {
        const bytes = fs.readFileSync(path.join(out, file));
        assert.equal(bytes.includes(password), false, file);
        assert.equal(bytes.includes('mimosa sur le quai'), false, `${file} carries the default password`);
      }
      const script = fs.readFileSync(path.join(out, 'assets/js/data.js'), 'utf8');
      const page = {};
      page.window = page;
      vm.runInNewContext(script, page);
      const { access } = page.VELUNE_DATA;
      assert.equal(Object.isFrozen(access), true);
      assert.equal(await accessPasswordMatches(password, access), true);
      assert.equal(await accessPasswordMatches('mimosa sur le quai', access), false);
      assert.equal(access.hint, '', 'the default hint describes the default password only');
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  });
});

describe('build settings', () => {
  it('gives the same data.js on two days, so built-in dates and their hidden keys never move', async () => {
    const dirs = [];
    try {
      for (const day of ['2027-01-04T09:00:00Z', '2027-05-20T18:00:00Z']) {
        const out = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-web-'));
        dirs.push(out);
        mock.timers.enable({ apis: ['Date'], now: new Date(day) });
        try {
          await buildWeb(out);
        } finally {
          mock.timers.reset();
        }
      }
      const [a, b] = dirs.map((d) => fs.readFileSync(path.join(d, 'assets/js/data.js')));
      assert.ok(a.equals(b), 'data.js differs between the two builds');
      const page = {};
      page.window = page;
      vm.runInNewContext(a.toString('utf8'), page);
      const { visits, access } = page.VELUNE_DATA;
      assert.ok(visits.at(-1).start > '2028-11-01', 'reunions planned two years ahead of the content date');
      assert.equal(await accessPasswordMatches('mimosa sur le quai', access), true);
      assert.ok(access.hint.length > 0, 'the default password keeps its hint');
    } finally {
      for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
    }
  });

  it('refuses a content date that is not a calendar day', () => {
    for (const bad of ['2026-02-30', '2026-1-05', 'demain']) {
      assert.throws(() => contentDate({ VELUNE_CONTENT_DATE: bad }), /VELUNE_CONTENT_DATE/, bad);
    }
    assert.equal(contentDate({ VELUNE_CONTENT_DATE: '2028-02-29' }), '2028-02-29');
  });
});

describe('web build', () => {
  it('fetches every symbols face beside the sheets, before the first one', () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-web-'));
    try {
      buildWebInto(out);
      const html = fs.readFileSync(path.join(out, 'index.html'), 'utf8');
      const faces = fs.readdirSync(path.join(out, 'assets/fonts')).filter((f) => f.endsWith('.woff2'));
      assert.ok(faces.length > 0);
      const firstSheet = html.indexOf('<link rel="stylesheet"');
      for (const face of faces) {
        const link = html.indexOf(`<link rel="preload" href="assets/fonts/${face}" as="font" type="font/woff2" crossorigin>`);
        assert.ok(link >= 0 && link < firstSheet, face);
      }
      // Each face the sheet declares is one of them, and nothing else is fetched early.
      const declared = [...fs.readFileSync(path.join(out, 'assets/css/style.css'), 'utf8').matchAll(/url\("\.\.\/fonts\/([^"]+)"\)/g)].map(
        (m) => m[1],
      );
      assert.deepEqual([...new Set(declared)].sort(), [...faces].sort());
      assert.equal(html.match(/rel="preload"/g).length, faces.length);
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  });
});
