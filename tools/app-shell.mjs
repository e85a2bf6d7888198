// What makes the served tree an installable, offline page, added once the rest of the tree is built:
// the couple's icon at the sizes phones ask for, the web app manifest, the tree's digest (the
// fingerprint the sharing panel shows) and the service worker that precaches exactly that tree.
import { build } from 'esbuild';
import { Resvg } from '@resvg/resvg-js';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { treeFiles } from './tree-files.mjs';

export const TREE_FILE = 'velune-tree.json';
export const WORKER_FILE = 'sw.js';
export const MANIFEST_FILE = 'manifest.webmanifest';
// Written last and describing the rest: not part of the digest.
const OUTSIDE_DIGEST = new Set([TREE_FILE, WORKER_FILE]);

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Each file's SHA-256, and the tree's: SHA-256 over "path<TAB>hash<LF>" lines in path order. The
// host's embedded tree holds the same bytes, so it has the same digest.
export function treeDigest(dir) {
  const files = {};
  for (const name of treeFiles(dir)) {
    if (!OUTSIDE_DIGEST.has(name)) files[name] = sha256(fs.readFileSync(path.join(dir, name)));
  }
  const digest = sha256(
    Object.entries(files)
      .map(([name, hash]) => `${name}\t${hash}\n`)
      .join(''),
  );
  return { digest, files };
}

// The design's colours, so the installed page's frame matches the page: the browser theme colour
// the document already names, and the page's background token.
export function designColours(indexHtml, tokensCss) {
  const theme = indexHtml.match(/<meta name="theme-color" content="(#[0-9a-fA-F]{3,8})">/)?.[1];
  const background = tokensCss.match(/--vl-cream:\s*(#[0-9a-fA-F]{3,8})\s*;/)?.[1];
  if (!theme || !background) throw new Error('the theme colour or the --vl-cream token is missing');
  return { theme: theme.toLowerCase(), background: background.toLowerCase() };
}

// The maskable form: the icon's square to the edges (the phone's mask gives the shape). Its
// monogram already lies inside the safe circle (80 % of the side) that every mask keeps.
function maskableSvg(svg) {
  return svg.replace(/(<rect\b[^>]*?)\s+rx="[^"]*"/, '$1');
}

function renderPng(svg, size) {
  const resvg = new Resvg(svg, {
    fitTo: { mode: 'width', value: size },
    font: { loadSystemFonts: true, defaultFontFamily: 'DejaVu Serif', serifFamily: 'DejaVu Serif' },
  });
  return resvg.render().asPng();
}

// Icons under names that carry their digest, so they may be cached for good.
function writeIcons(out, svg) {
  const dir = path.join(out, 'assets', 'icons');
  fs.mkdirSync(dir, { recursive: true });
  const masked = maskableSvg(svg);
  const icons = [
    { name: 'icon-192', svg, size: 192, purpose: 'any' },
    { name: 'icon-512', svg, size: 512, purpose: 'any' },
    { name: 'maskable-192', svg: masked, size: 192, purpose: 'maskable' },
    { name: 'maskable-512', svg: masked, size: 512, purpose: 'maskable' },
    // iOS rounds the corners itself and ignores the manifest's icons.
    { name: 'apple-touch-icon', svg: masked, size: 180, purpose: null },
  ];
  return icons.map((icon) => {
    const png = renderPng(icon.svg, icon.size);
    const file = `assets/icons/${icon.name}.${sha256(png).slice(0, 10)}.png`;
    fs.writeFileSync(path.join(out, file), png);
    return { ...icon, file };
  });
}

export function manifestFor(icons, colours) {
  return {
    id: './',
    name: 'Velune — Tavrin et Quenda',
    short_name: 'Velune',
    description: 'Le coin à nous de Tavrin et Quenda : nos souvenirs, nos retrouvailles et notre calendrier.',
    lang: 'fr',
    dir: 'ltr',
    start_url: './',
    scope: './',
    display: 'standalone',
    theme_color: colours.theme,
    background_color: colours.background,
    icons: icons
      .filter((icon) => icon.purpose)
      .map((icon) => ({ src: icon.file, sizes: `${icon.size}x${icon.size}`, type: 'image/png', purpose: icon.purpose })),
  };
}

export function headLinks(icons) {
  const touch = icons.find((icon) => icon.name === 'apple-touch-icon');
  return [
    `<link rel="manifest" href="${MANIFEST_FILE}">`,
    `<link rel="apple-touch-icon" href="${touch.file}">`,
    '<meta name="mobile-web-app-capable" content="yes">',
    '<meta name="apple-mobile-web-app-title" content="Velune">',
  ].join('\n');
}

export async function addAppShell(out, web) {
  const svg = fs.readFileSync(path.join(web, 'images', 'icon.svg'), 'utf8');
  const indexFile = path.join(out, 'index.html');
  const index = fs.readFileSync(indexFile, 'utf8');
  const colours = designColours(index, fs.readFileSync(path.join(web, 'css', 'style', 'tokens.css'), 'utf8'));
  const icons = writeIcons(out, svg);
  fs.writeFileSync(path.join(out, MANIFEST_FILE), `${JSON.stringify(manifestFor(icons, colours), null, 2)}\n`);
  fs.writeFileSync(indexFile, index.replace('<link rel="icon"', `${headLinks(icons)}\n<link rel="icon"`));

  return describeTree(out, web);
}

// The tree's description and its service worker, written over the finished tree (again after any
// change to it).
export async function describeTree(out, web) {
  const tree = treeDigest(out);
  fs.writeFileSync(path.join(out, TREE_FILE), `${JSON.stringify(tree)}\n`);
  await build({
    entryPoints: [path.join(web, 'js', 'entries', 'service-worker.js')],
    outfile: path.join(out, WORKER_FILE),
    bundle: true,
    format: 'iife',
    minify: true,
    target: ['es2020'],
    charset: 'utf8',
    logLevel: 'warning',
    define: { VELUNE_TREE: JSON.stringify(tree) },
  });
  return tree;
}
