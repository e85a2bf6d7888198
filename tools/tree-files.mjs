// The files of a built tree, as site paths relative to its root ("assets/js/app.js"), sorted.
import fs from 'node:fs';
import path from 'node:path';

export function treeFiles(base) {
  const walk = (rel) =>
    fs.readdirSync(path.join(base, rel), { withFileTypes: true }).flatMap((entry) => {
      const child = rel ? `${rel}/${entry.name}` : entry.name;
      return entry.isDirectory() ? walk(child) : [child];
    });
  return walk('').sort();
}
