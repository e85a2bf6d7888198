// Serves another build of the page to a browser context, through the running host: the document
// and its assets come from a built tree on disk, the host's own calls (session, secrets) and the
// session script it writes into the document stay the host's. Benches use it to set an older build
// beside the current one in one run.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ORIGIN, ROOT } from '../../tests/support/host.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.ico': 'image/x-icon',
};

// The served tree of git ref `ref`, built in a temporary directory with this checkout's packages.
export function buildTreeOf(ref) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velune-baseline-'));
  const source = path.join(dir, 'source');
  fs.mkdirSync(source);
  const archive = execFileSync('git', ['-C', ROOT, 'archive', ref], { maxBuffer: 1 << 30 });
  execFileSync('tar', ['-x', '-C', source], { input: archive });
  fs.symlinkSync(path.join(ROOT, 'node_modules'), path.join(source, 'node_modules'));
  const out = path.join(dir, 'web');
  execFileSync(process.execPath, [path.join(source, 'tools/build-web.mjs'), out], { cwd: source, stdio: ['ignore', 'ignore', 'inherit'] });
  return out;
}

// Has `context` load the page from `tree`: the same interception runs whichever tree it serves,
// so two builds compared this way pay the same for it.
export async function serveTree(context, tree) {
  await context.route(
    (url) => url.origin === ORIGIN,
    async (route) => {
      const { pathname } = new URL(route.request().url());
      const name = pathname === '/' ? 'index.html' : decodeURIComponent(pathname.slice(1));
      const file = path.join(tree, name);
      if (!file.startsWith(tree + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return route.continue();
      let body = fs.readFileSync(file);
      if (name === 'index.html') {
        // The host's session script goes where the host puts it: just after <head>.
        const served = await (await route.fetch()).text();
        const script = /^<script>window\.VELUNE_WINDOWS_HOST=.*?<\/script>/s.exec(served.slice(served.indexOf('<head>') + 6));
        const html = body.toString('utf8');
        const at = html.indexOf('<head>') + 6;
        body = html.slice(0, at) + (script ? script[0] : '') + html.slice(at);
      }
      return route.fulfill({
        status: 200,
        headers: { 'content-type': TYPES[path.extname(name)] || 'application/octet-stream', 'cache-control': 'no-cache' },
        body,
      });
    },
  );
}
