// Builds the served tree: one esbuild bundle per page script, plus the document, release notes,
// style sheets, images and the vendored QR generator, laid out exactly as the site root.
//   node tools/build-web.mjs <out-dir>
import { build, transform } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeAccess } from '../web/js/lib/data/access.js';
import { buildSymbolFonts } from './symbol-fonts.mjs';
import { addAppShell } from './app-shell.mjs';
import { b64urlDecode } from '../web/js/lib/core/encoding.js';
import { ACCESS_HINT } from '../web/js/lib/data/content.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const web = path.join(root, 'web');

// Served page scripts, each bundled from web/js/entries/<name>.js into assets/js/<name>.js.
export const PAGE_SCRIPTS = [
  'native-shell',
  'velune-core-v74',
  'data',
  'app',
  'sync-v74',
  'media-sync-v75',
  'photos-v75',
  'qr-v76',
  'admin-v74',
  'polish',
  'manage-polish',
];

// Workers the page starts, bundled the same way into assets/js/<name>.js.
export const WORKER_SCRIPTS = ['photo-worker', 'qr-worker'];

// The gate's access password: a build setting, read from this environment variable at build time.
// Only a salted PBKDF2-SHA256 hash of it reaches the served tree. The salt is a setting too, so
// two builds with the same settings give the same bytes; a real build sets all three.
export const ACCESS_PASSWORD_ENV = 'VELUNE_ACCESS_PASSWORD';
export const DEFAULT_ACCESS_PASSWORD = 'mimosa sur le quai';
export const ACCESS_HINT_ENV = 'VELUNE_ACCESS_HINT';
export const ACCESS_SALT_ENV = 'VELUNE_ACCESS_SALT';
export const DEFAULT_ACCESS_SALT = 'r39nXawFibpeFEE_C9b50w';

// The day the built-in reunions, shifts, school year and custody are laid out from. Fixed, so that a
// rebuild never moves a built-in date (their hidden keys are made from them) and devices agree.
export const CONTENT_DATE_ENV = 'VELUNE_CONTENT_DATE';
export const DEFAULT_CONTENT_DATE = '2026-12-01';

export const RELEASE_NOTES = 'release-notes.txt';
export const QR_VENDOR = 'qrcode-generator.js';
export const QR_READER_VENDOR = 'jsqr.js';

// Prefixes of an invitation code's hash (the relay's lookup key) and of its encryption key. Every
// device of a space must be built with the same two; CMake passes its cache values through these.
export const PAIR_PREFIX_SETTINGS = {
  hash: { env: 'VELUNE_PAIR_HASH_PREFIX', fallback: 'vlcode|', shape: /^[a-z0-9._-]{6}\|$/, rule: '7 lower-case ASCII characters ending in |' },
  key: {
    env: 'VELUNE_PAIR_KEY_PREFIX',
    fallback: 'velune.invite.key.v76a|',
    shape: /^[\x20-\x7e]{22}\|$/,
    rule: '23 printable ASCII characters ending in |',
  },
};

export function pairPrefixes(env = process.env) {
  const out = {};
  for (const [name, s] of Object.entries(PAIR_PREFIX_SETTINGS)) {
    const value = env[s.env] || s.fallback;
    if (!s.shape.test(value)) throw new Error(`${s.env} must be ${s.rule}`);
    out[name] = value;
  }
  return out;
}

function copyDir(from, to, skip = new Set()) {
  fs.mkdirSync(to, { recursive: true });
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || skip.has(entry.name)) continue;
    const src = path.join(from, entry.name);
    const dst = path.join(to, entry.name);
    if (entry.isDirectory()) copyDir(src, dst);
    else fs.copyFileSync(src, dst);
  }
}

// The package ships its licence only as the header of its source: keep that notice and the
// MIT terms it refers to beside the copy we serve.
function qrLicence(source) {
  const header = source.match(/^(\/\/[^\n]*\n)+/)?.[0] ?? '';
  const holder = header.match(/Copyright \(c\)[^\n]*/)?.[0] ?? 'Copyright (c) Kazuhiko Arase';
  return `qrcode-generator (npm), served as assets/vendor/${QR_VENDOR}

${header}
MIT License

${holder}

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
`;
}

export function contentDate(env = process.env) {
  const value = env[CONTENT_DATE_ENV] || DEFAULT_CONTENT_DATE;
  const day = /^\d{4}-\d{2}-\d{2}$/.test(value) ? new Date(`${value}T00:00:00Z`) : null;
  if (!day || Number.isNaN(day.getTime()) || day.toISOString().slice(0, 10) !== value) {
    throw new Error(`${CONTENT_DATE_ENV} must be a calendar day written YYYY-MM-DD`);
  }
  return value;
}

// { password, salt (bytes), hint } of the gate; the default hint describes the default password only.
export function accessSettings(env = process.env) {
  // An empty value could never be typed into the required field: it counts as unset.
  const password = env[ACCESS_PASSWORD_ENV] || DEFAULT_ACCESS_PASSWORD;
  const saltText = env[ACCESS_SALT_ENV] || DEFAULT_ACCESS_SALT;
  let salt;
  try {
    salt = /^[A-Za-z0-9_-]+$/.test(saltText) ? b64urlDecode(saltText) : null;
  } catch {
    salt = null;
  }
  if (!salt || salt.length < 16) throw new Error(`${ACCESS_SALT_ENV} must be at least 16 bytes in base64url`);
  const usesDefault = password === DEFAULT_ACCESS_PASSWORD;
  const hint = env[ACCESS_HINT_ENV] || (usesDefault ? ACCESS_HINT : '');
  return { password, salt, hint, usesDefault };
}

// The page's build settings, served to the bundler as a module that exists only in memory.
async function buildSettingsPlugin() {
  const { password, salt, hint, usesDefault } = accessSettings();
  if (usesDefault) {
    console.warn(
      `velune: the gate opens with the default password from the repository; set ${ACCESS_PASSWORD_ENV}, ${ACCESS_HINT_ENV} and ${ACCESS_SALT_ENV} for the couple's build`,
    );
  }
  const access = { ...(await makeAccess(password, salt)), hint };
  const buildDate = contentDate();
  const contents = [
    `export const ACCESS = ${JSON.stringify(access)};`,
    `export const BUILD_DATE = ${JSON.stringify(buildDate)};`,
    `export const PAIR_PREFIXES = ${JSON.stringify(pairPrefixes())};`,
    '',
  ].join('\n');
  return {
    name: 'velune-build-settings',
    setup(b) {
      b.onResolve({ filter: /^velune:build-settings$/ }, (args) => ({ path: args.path, namespace: 'velune-settings' }));
      b.onLoad({ filter: /.*/, namespace: 'velune-settings' }, () => ({ contents, loader: 'js' }));
    },
  };
}

// Every document, sheet and script source the page is made of, as text.
function pageSources() {
  const texts = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(html|css|js)$/.test(entry.name)) texts.push(fs.readFileSync(full, 'utf8'));
    }
  };
  walk(web);
  return texts;
}

// The symbols face is declared at the head of the main sheet, which every page loads first.
// Answers the face rules.
async function addSymbolFonts(assets) {
  const { css } = await buildSymbolFonts(root, pageSources(), path.join(assets, 'fonts'));
  const sheet = path.join(assets, 'css', 'style.css');
  fs.writeFileSync(sheet, `${css}${fs.readFileSync(sheet, 'utf8')}`);
  for (const pkg of ['noto-sans-symbols-2', 'noto-sans-symbols', 'noto-sans-math', 'noto-emoji']) {
    fs.copyFileSync(path.join(root, 'node_modules', '@fontsource', pkg, 'LICENSE'), path.join(assets, 'fonts', `${pkg}.LICENSE.txt`));
  }
  return css;
}

// Every text of the page names the symbols family, so a face that arrives after a layout makes the
// browser restyle and lay out the whole document again, once per face. Fetched beside the sheets,
// the faces are there before the first layout.
export function preloadFaces(html, faceRules) {
  const files = [...faceRules.matchAll(/url\("\.\.\/fonts\/([^"]+)"\)/g)].map((m) => m[1]);
  const links = files.map((file) => `<link rel="preload" href="assets/fonts/${file}" as="font" type="font/woff2" crossorigin>\n`);
  return html.replace('<link rel="stylesheet"', `${links.join('')}<link rel="stylesheet"`);
}

// The main sheet is assembled from its partials (one per concern, imported in cascade order);
// the other sheets are served as written.
const MAIN_SHEET = 'style.css';
const MAIN_SHEET_PARTIALS = 'style';

async function buildMainSheet(outfile) {
  await build({
    entryPoints: [path.join(web, 'css', MAIN_SHEET)],
    outfile,
    bundle: true,
    minify: true,
    charset: 'utf8',
    logLevel: 'warning',
    // Names the partials in the served text by their place in the repository.
    absWorkingDir: root,
    // The partials write image addresses as the served sheet sees them: they stay as written.
    external: ['../images/*'],
  });
}

// Served sheets and scripts are minified: the host embeds every byte of them and the executable
// has a size budget. The sources stay as written.
async function minifySheets(dir) {
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.css'))) {
    const file = path.join(dir, name);
    const out = await transform(fs.readFileSync(file, 'utf8'), { loader: 'css', minify: true, charset: 'utf8' });
    fs.writeFileSync(file, out.code);
  }
}

export async function buildWeb(out) {
  fs.rmSync(out, { recursive: true, force: true });
  const assets = path.join(out, 'assets');
  for (const dir of ['css', 'js', 'images', 'vendor']) fs.mkdirSync(path.join(assets, dir), { recursive: true });

  fs.copyFileSync(path.join(web, RELEASE_NOTES), path.join(out, RELEASE_NOTES));
  copyDir(path.join(web, 'css'), path.join(assets, 'css'), new Set([MAIN_SHEET, MAIN_SHEET_PARTIALS]));
  await minifySheets(path.join(assets, 'css'));
  await buildMainSheet(path.join(assets, 'css', MAIN_SHEET));
  copyDir(path.join(web, 'images'), path.join(assets, 'images'));
  const faceRules = await addSymbolFonts(assets);
  fs.writeFileSync(path.join(out, 'index.html'), preloadFaces(fs.readFileSync(path.join(web, 'index.html'), 'utf8'), faceRules));

  await build({
    entryPoints: Object.fromEntries([...PAGE_SCRIPTS, ...WORKER_SCRIPTS].map((name) => [name, path.join(web, 'js', 'entries', `${name}.js`)])),
    outdir: path.join(assets, 'js'),
    bundle: true,
    format: 'iife',
    minify: true,
    target: ['es2020'],
    charset: 'utf8',
    legalComments: 'inline',
    logLevel: 'warning',
    plugins: [await buildSettingsPlugin()],
  });

  const qrDir = path.join(root, 'node_modules', 'qrcode-generator', 'dist');
  const qr = fs.readFileSync(path.join(qrDir, 'qrcode.js'), 'utf8');
  // The page knows the generator by one global name of its own.
  const generator = await transform(`${qr}\nwindow.VeluneQRCode = qrcode;\n`, { minify: true, charset: 'utf8', legalComments: 'inline' });
  fs.writeFileSync(path.join(assets, 'vendor', QR_VENDOR), generator.code);
  fs.writeFileSync(path.join(assets, 'vendor', 'qrcode-generator.LICENSE.txt'), qrLicence(qr));

  // The QR reader for photos where the browser has no barcode detector; the page loads it on demand.
  const jsqr = path.join(root, 'node_modules', 'jsqr');
  // The package ships only an unminified build; minified here, its licence served beside it.
  const reader = await transform(fs.readFileSync(path.join(jsqr, 'dist', 'jsQR.js'), 'utf8'), {
    minify: true,
    charset: 'utf8',
    legalComments: 'inline',
  });
  fs.writeFileSync(path.join(assets, 'vendor', QR_READER_VENDOR), reader.code);
  fs.copyFileSync(path.join(jsqr, 'LICENSE'), path.join(assets, 'vendor', 'jsqr.LICENSE.txt'));

  // Last: the manifest, the digest and the service worker describe the finished tree.
  await addAppShell(out, web);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tools/build-web.mjs <out-dir>');
    process.exit(2);
  }
  await buildWeb(path.resolve(out));
}
