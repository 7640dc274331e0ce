// Reads a batch's manifests as any JSON Lines reader would (node's JSON.parse) and checks them against the
// folder with node's own SHA-256: one object a tree, in the order of the trees, every file named with its
// true size and hash, and every file of the folder named once. A name's bytes that are not UTF-8 are written
// \udcXX (Python's surrogateescape): they are turned back into those bytes here, by node's own UTF-8 encoder
// for the rest. Usage: node check_manifest.js FOLDER MANIFEST[,MANIFEST...] [first count]: the variants
// first..first+count-1 in that order. With ALLOW_TEMPORARIES=1 temporary files (*.tmpPID) are not counted.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [folder, manifests, first, count] = process.argv.slice(2);
const fail = (why) => { console.error('manifest: ' + why); process.exit(1); };

// The file name's bytes: lone \udcXX code units are the byte XX, everything else UTF-8.
const nameBytes = (name) => {
  const parts = [];
  let text = '';
  for (const unit of name.split('')) {
    const code = unit.charCodeAt(0);
    if (code >= 0xdc80 && code <= 0xdcff) {
      parts.push(Buffer.from(text, 'utf8'), Buffer.from([code - 0xdc00]));
      text = '';
    } else {
      text += unit;
    }
  }
  parts.push(Buffer.from(text, 'utf8'));
  return Buffer.concat(parts);
};
const inFolder = (bytes) => Buffer.concat([Buffer.from(folder + '/', 'utf8'), bytes]);

const named = new Set();  // the names' bytes, as latin1 keys
let trees = 0;
for (const manifest of manifests.split(',')) {
  const text = fs.readFileSync(path.join(folder, manifest), 'utf8');
  if (text === '') continue;
  if (!text.endsWith('\n')) fail(`${manifest}: the last line is not ended`);
  if (Buffer.from(text, 'utf8').compare(fs.readFileSync(path.join(folder, manifest))) !== 0) {
    fail(`${manifest} is not UTF-8`);
  }
  const lines = text.slice(0, -1).split('\n');
  lines.forEach((line, i) => {
    const tree = JSON.parse(line);
    for (const key of ['tree', 'variant', 'random_start', 'changed', 'segments', 'leaves', 'files', 'status',
                       'seconds']) {
      if (!(key in tree)) fail(`${manifest} line ${i + 1} has no ${key}`);
    }
    if (first !== undefined && tree.variant !== Number(first) + trees + i) {
      fail(`${manifest} line ${i + 1} is variant ${tree.variant}`);
    }
    if (tree.changed.random_state !== undefined && Number(tree.changed.random_state) !== tree.random_start) {
      fail(`line ${i + 1}: random_state ${tree.changed.random_state} is not the random start ${tree.random_start}`);
    }
    if (tree.status !== 'written' && tree.status !== 'mesh left out' && tree.files.length > 0) {
      fail(`${manifest} line ${i + 1}: files listed for a tree ${tree.status}`);
    }
    for (const file of tree.files) {
      const bytes = fs.readFileSync(inFolder(nameBytes(file.name)));
      if (bytes.length !== file.bytes) fail(`${file.name}: ${file.bytes} bytes said, ${bytes.length} there`);
      const sha = crypto.createHash('sha256').update(bytes).digest('hex');
      if (sha !== file.sha256) fail(`${file.name}: hash ${file.sha256} said, ${sha} there`);
      const key = nameBytes(file.name).toString('latin1');
      if (named.has(key)) fail(`${file.name} named twice`);
      named.add(key);
    }
  });
  trees += lines.length;
}
if (count !== undefined && trees !== Number(count)) fail(`${trees} lines for ${count} trees`);
for (const name of fs.readdirSync(folder, {encoding: 'buffer'})) {
  const text = name.toString('latin1');
  if (text.startsWith('manifest')) continue;
  if (process.env.ALLOW_TEMPORARIES === '1' && /\.tmp[0-9]+$/.test(text)) continue;
  if (!named.has(text)) fail(`${JSON.stringify(name.toString('utf8'))} is in the folder but not in the manifest`);
}
console.log(`manifest: ${trees} trees, ${named.size} files, sizes and hashes right`);
