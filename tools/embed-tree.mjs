// Turns the served tree into a C++ source: a sorted table from site path to bytes, linked into the host.
//   node tools/embed-tree.mjs <served-dir> <out.cpp>
import fs from 'node:fs';
import path from 'node:path';
import { treeFiles } from './tree-files.mjs';

const [dir, outFile] = process.argv.slice(2);
if (!dir || !outFile) {
  console.error('usage: node tools/embed-tree.mjs <served-dir> <out.cpp>');
  process.exit(2);
}

const files = treeFiles(path.resolve(dir));
const parts = [
  '// Generated from the served tree by tools/embed-tree.mjs. Do not edit.',
  '#include "embedded_tree.hpp"',
  '',
  'namespace velune {',
  'namespace {',
];
files.forEach((file, i) => {
  const bytes = fs.readFileSync(path.join(dir, file));
  const lines = [];
  for (let at = 0; at < bytes.length; at += 24) lines.push(Array.from(bytes.subarray(at, at + 24)).join(','));
  // A trailing zero keeps empty files valid C++; it is never counted in the size.
  parts.push(`const unsigned char f${i}[] = {\n${lines.join(',\n')}${bytes.length ? ',' : ''}0};`);
});
parts.push('const EmbeddedFile kFiles[] = {');
files.forEach((file, i) => {
  const size = fs.statSync(path.join(dir, file)).size;
  parts.push(`  {${JSON.stringify(file)}, reinterpret_cast<const char*>(f${i}), ${size}u},`);
});
parts.push('};', '}  // namespace', '', 'std::span<const EmbeddedFile> embeddedFiles() { return kFiles; }', '', '}  // namespace velune', '');
fs.mkdirSync(path.dirname(outFile), { recursive: true });
const text = parts.join('\n');
// Rewrite only on change so an unchanged tree does not recompile the host.
if (!fs.existsSync(outFile) || fs.readFileSync(outFile, 'utf8') !== text) fs.writeFileSync(outFile, text);
