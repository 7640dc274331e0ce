// Reads GLB files with three.js's GLTFLoader (and its meshopt decoder), as a web viewer would, and prints one
// line a file: "NAME: levels L0V/L0T L1V/L1T ..., box MINX MINY MINZ MAXX MAXY MAXZ, colours R G B" — each
// level's vertices and triangles (meshes in file order), the full level's bounding box as three places it
// (quantized positions scaled back by the node), the mean vertex colour of the first primitive, and the nodes
// the scene shows with where the first stands ("scene 1 at X Y Z").
// Exits 1 when a file cannot be read. Usage: node three_read.mjs THREE_FOLDER FILE...
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';

const folder = process.argv[2];
const jsm = (rel) => pathToFileURL(path.join(folder, 'node_modules', 'three', rel)).href;
const THREE = await import(jsm('build/three.module.js'));
const { GLTFLoader } = await import(jsm('examples/jsm/loaders/GLTFLoader.js'));
const { MeshoptDecoder } = await import(jsm('examples/jsm/libs/meshopt_decoder.module.js'));

const loader = new GLTFLoader();
loader.setMeshoptDecoder(MeshoptDecoder);
let failed = false;
for (const file of process.argv.slice(3)) {
  const bytes = fs.readFileSync(file);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  try {
    const gltf = await loader.parseAsync(buffer, '');
    const meshes = await gltf.parser.getDependencies('mesh');
    const levels = meshes.map((m) => {
      const parts = m.isGroup ? m.children : [m];
      let vertices = 0;
      let triangles = 0;
      for (const p of parts) {
        const g = p.geometry;
        vertices += g.attributes.position.count;
        triangles += (g.index ? g.index.count : g.attributes.position.count) / 3;
      }
      return `${vertices}/${triangles}`;
    });
    gltf.scene.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(gltf.scene);
    let colour = 'none';
    gltf.scene.traverse((o) => {
      if (colour !== 'none' || !o.isMesh || !o.geometry.attributes.color) return;
      const c = o.geometry.attributes.color;
      const sum = [0, 0, 0];
      for (let k = 0; k < c.count; ++k) { sum[0] += c.getX(k); sum[1] += c.getY(k); sum[2] += c.getZ(k); }
      colour = sum.map((s) => (s / c.count).toFixed(5)).join(' ');
    });
    const f = (v) => v.toFixed(5);
    const b = box.isEmpty() ? 'empty' : [box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z].map(f).join(' ');
    const shown = gltf.scene.children;
    const at = shown.length > 0 ? [shown[0].position.x, shown[0].position.y, shown[0].position.z].map(f).join(' ') : 'none';
    console.log(`${path.basename(file)}: levels ${levels.join(' ') || 'none'}, box ${b}, colours ${colour}, ` +
                `scene ${shown.length} at ${at}`);
  } catch (e) {
    console.log(`${path.basename(file)}: not read: ${e && e.message ? e.message : e}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
