// Paints the section paintings (WebP) and writes the small line drawings (SVG) into web/images/.
// The paintings are drawn procedurally on a canvas in headless Chromium, so they are ours and
// reproducible from their seeds.
//   node tools/paint-images.mjs [name ...]      (default: everything)
// Environment: CHROMIUM (default /usr/bin/chromium), PAINT_QUALITY (WebP quality, default 0.85).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { DRAWINGS } from './painting/drawings.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outDir = path.join(root, 'web', 'images');
const here = path.join(root, 'tools', 'painting');

// File name → scene, seed and, where not a landscape 3:2 backdrop, size and scene options.
export const PAINTINGS = [
  { file: 'painting-hero.webp', scene: 'hero', seed: 11 },
  { file: 'painting-story.webp', scene: 'story', seed: 23 },
  { file: 'painting-reunion.webp', scene: 'reunion', seed: 37 },
  { file: 'painting-little-things.webp', scene: 'littleThings', seed: 41 },
  { file: 'painting-calendar.webp', scene: 'calendar', seed: 53 },
  { file: 'painting-ideas.webp', scene: 'ideas', seed: 67 },
  { file: 'painting-reading.webp', scene: 'reading', seed: 71 },
  { file: 'painting-gifts.webp', scene: 'gifts', seed: 83 },
  { file: 'painting-book-us.webp', scene: 'bookUs', seed: 97 },
  { file: 'painting-divider.webp', scene: 'divider', seed: 101 },
  // The built-in wishes, the game card and the covers of the built-in books: ours, served locally.
  {
    file: 'wish-velours-prune.webp',
    scene: 'wish',
    seed: 211,
    width: 720,
    height: 900,
    quality: 0.8,
    options: { deep: '#3b1830', base: '#6d2f56', light: '#b56a8e', lace: '#f3d6e4' },
  },
  {
    file: 'wish-coton-brume.webp',
    scene: 'wish',
    seed: 223,
    width: 720,
    height: 900,
    quality: 0.8,
    options: { deep: '#6f8197', base: '#a9b9cb', light: '#e4ecf4', lace: '#ffffff', buttons: true },
  },
  {
    file: 'wish-coton-brume-dos.webp',
    scene: 'wish',
    seed: 227,
    width: 720,
    height: 900,
    quality: 0.8,
    options: { deep: '#6f8197', base: '#a3b4c7', light: '#dde7f1', lace: '#ffffff' },
  },
  {
    file: 'wish-broderie-mimosa.webp',
    scene: 'wish',
    seed: 229,
    width: 720,
    height: 900,
    quality: 0.8,
    options: { deep: '#c9b98a', base: '#f1e6c4', light: '#fff8e6', lace: '#ffffff', flowers: ['#f2cf4a', '#e9bd2c', '#f7dc72'] },
  },
  {
    file: 'wish-satin-minuit.webp',
    scene: 'wish',
    seed: 233,
    width: 720,
    height: 900,
    quality: 0.8,
    options: { deep: '#0f1530', base: '#1f2b57', light: '#5d6fa8', lace: '#c9d3f2' },
  },
  { file: 'game-sky.webp', scene: 'skyGame', seed: 239, width: 960, height: 640, quality: 0.8 },
  {
    file: 'cover-promesse-aube.webp',
    scene: 'cover',
    seed: 241,
    width: 480,
    height: 720,
    quality: 0.82,
    options: { ground: '#e7b98f', deep: '#9a4b3e', ink: '#3a1d17', title: 'La Promesse de l’aube', author: 'Romain Gary', emblem: 'moon' },
  },
  {
    file: 'cover-ecume-jours.webp',
    scene: 'cover',
    seed: 251,
    width: 480,
    height: 720,
    quality: 0.82,
    options: { ground: '#c7dbd3', deep: '#4d6f79', ink: '#1f2f36', title: 'L’Écume des jours', author: 'Boris Vian', emblem: 'lily' },
  },
  {
    file: 'cover-petit-prince.webp',
    scene: 'cover',
    seed: 257,
    width: 480,
    height: 720,
    quality: 0.82,
    options: { ground: '#2b3f73', deep: '#131c3c', ink: '#f6e7c2', title: 'Le Petit Prince', author: 'Antoine de Saint-Exupéry', emblem: 'star' },
  },
];
const WIDTH = 1600;
const HEIGHT = 1066;

async function main() {
  const only = new Set(process.argv.slice(2));
  const quality = Number(process.env.PAINT_QUALITY || 0.85);
  fs.mkdirSync(outDir, { recursive: true });

  for (const [name, text] of Object.entries(DRAWINGS)) {
    if (only.size && !only.has(name)) continue;
    fs.writeFileSync(path.join(outDir, name), text);
  }

  const jobs = PAINTINGS.filter((p) => !only.size || only.has(p.file) || only.has(p.scene));
  if (!jobs.length) return;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ content: fs.readFileSync(path.join(here, 'brushes.js'), 'utf8') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(here, 'motifs.js'), 'utf8') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(here, 'scenes.js'), 'utf8') });
    for (const job of jobs) {
      const started = Date.now();
      const dataUrl = await page.evaluate(
        ({ scene, seed, width, height, options, q }) => {
          const painter = window.VelunePaint.createPainter(width, height, seed);
          window.VeluneScenes[scene](painter, options);
          return painter.canvas.toDataURL('image/webp', q);
        },
        {
          scene: job.scene,
          seed: job.seed,
          width: job.width || WIDTH,
          height: job.height || HEIGHT,
          options: job.options || {},
          q: job.quality || quality,
        },
      );
      if (!dataUrl.startsWith('data:image/webp')) throw new Error(`${job.file}: the browser did not encode WebP`);
      const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
      fs.writeFileSync(path.join(outDir, job.file), bytes);
      console.log(`${job.file}  ${(bytes.length / 1024).toFixed(0)} Ko  ${Date.now() - started} ms`);
    }
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
