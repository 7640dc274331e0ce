// Reads a batch's manifest as any JSON Lines reader would (node's JSON.parse) and checks it against the
// folder with node's own SHA-256: one object a tree, in the order of the trees, every file named with its
// true size and hash, and every file of the folder named once. Usage: node check_manifest.js FOLDER MANIFEST
// [first count]: the variants first..first+count-1 in that order.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [folder, manifest, first, count] = process.argv.slice(2);
const fail = (why) => { console.error('manifest: ' + why); process.exit(1); };
const text = fs.readFileSync(path.join(folder, manifest), 'utf8');
if (!text.endsWith('\n')) fail('the last line is not ended');
const lines = text.slice(0, -1).split('\n');
const named = new Set();
lines.forEach((line, i) => {
  const tree = JSON.parse(line);
  for (const key of ['tree', 'variant', 'random_start', 'changed', 'segments', 'leaves', 'files', 'status',
                     'seconds']) {
    if (!(key in tree)) fail(`line ${i + 1} has no ${key}`);
  }
  if (first !== undefined && tree.variant !== Number(first) + i) fail(`line ${i + 1} is variant ${tree.variant}`);
  if (tree.changed.random_state !== undefined && Number(tree.changed.random_state) !== tree.random_start) {
    fail(`line ${i + 1}: random_state ${tree.changed.random_state} is not the random start ${tree.random_start}`);
  }
  for (const file of tree.files) {
    const bytes = fs.readFileSync(path.join(folder, file.name));
    if (bytes.length !== file.bytes) fail(`${file.name}: ${file.bytes} bytes said, ${bytes.length} there`);
    const sha = crypto.createHash('sha256').update(bytes).digest('hex');
    if (sha !== file.sha256) fail(`${file.name}: hash ${file.sha256} said, ${sha} there`);
    if (named.has(file.name)) fail(`${file.name} named twice`);
    named.add(file.name);
  }
});
if (count !== undefined && lines.length !== Number(count)) fail(`${lines.length} lines for ${count} trees`);
for (const name of fs.readdirSync(folder)) {
  if (!name.startsWith('manifest') && !named.has(name)) fail(`${name} is in the folder but not in the manifest`);
}
console.log(`manifest: ${lines.length} trees, ${named.size} files, sizes and hashes right`);
