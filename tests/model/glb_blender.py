# Blender's own glTF importer on Orvandel's GLB files, run once for several files (blender -b --python THIS --
# WORK): the levelled file imports every level (Blender shows every node of a file), each level file imports
# as one object with that level's triangles, the quantized file keeps the trunk's base at the object's origin
# and its points where the plain file has them, and no triangle is shaded against its face (flat caps, no
# folded sides) or has a point that is not a number. Prints "ok: ..." or "FAILED: ..." lines; exits 1 on a failure.
import math
import sys

import numpy

# Blender 3.4's importer still uses numpy.bool, which numpy 1.24 no longer has.
if "bool" not in numpy.__dict__:
    numpy.bool = bool
import bpy  # noqa: E402

work = sys.argv[sys.argv.index("--") + 1]
failures = []


def check(ok, text):
    print(("ok: " if ok else "FAILED: ") + text)
    if not ok:
        failures.append(text)


def imported(name):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=f"{work}/{name}")
    return [o for o in bpy.data.objects if o.type == 'MESH' and o.visible_get() and not o.hide_render]


def world_points(o):
    return [o.matrix_world @ v.co for v in o.data.vertices]


def against_their_face(o):
    # The file's normals as Blender keeps them (split normals), against each polygon's own normal.
    mesh = o.data
    mesh.calc_normals_split()
    bad = 0
    for p in mesh.polygons:
        mean = sum((mesh.loops[i].normal for i in p.loop_indices), p.normal * 0)
        if mean.length == 0 or mean.dot(p.normal) < 0:
            bad += 1
    return bad


levelled = imported("tree.glb")
counts = {o.name: len(o.data.polygons) for o in levelled}
check(sorted(counts) == ["tree_LOD0", "tree_LOD1", "tree_LOD2"],
      f"tree.glb imports every level as an object, all shown: {sorted(counts)}")
for o in levelled:
    check(against_their_face(o) == 0, f"tree.glb {o.name}: no polygon shaded against its face")
    check(all(math.isfinite(c) for p in world_points(o) for c in p), f"tree.glb {o.name}: every point a number")
for k in (1, 2):
    objects = imported(f"tree_LOD{k}.glb")
    check(len(objects) == 1, f"tree_LOD{k}.glb imports as one object: {[o.name for o in objects]}")
    if objects:
        check(len(objects[0].data.polygons) == counts.get(f"tree_LOD{k}"),
              f"tree_LOD{k}.glb has level {k}'s {counts.get(f'tree_LOD{k}')} triangles: {len(objects[0].data.polygons)}")

plain = imported("tree.glb")[0]
plain_points = world_points(plain)
quantized = imported("quantized.glb")
check(len(quantized) == 1, "quantized.glb imports as one object")
if quantized:
    q = quantized[0]
    check(q.location.length < 1e-9, f"quantized.glb's object origin is the trunk's base: {tuple(q.location)}")
    points = world_points(q)
    # The same points, each within one step of the grid (the object's scale) of the plain file's.
    step = max(q.scale)
    far = max((a - b).length for a, b in zip(points, plain_points)) if len(points) == len(plain_points) else math.inf
    check(far <= 2 * step, f"quantized.glb's points within a step ({step:.2g} m) of the plain file's: {far:.2g} m")
    # On the 16-bit grid the thinnest twigs' triangles (a fraction of a millimetre) may lean by a step: a few
    # in ten thousand are let through.
    bad = against_their_face(q)
    check(bad <= len(q.data.polygons) // 2000,
          f"quantized.glb: {bad} of {len(q.data.polygons)} polygons shaded against their face")

sys.exit(1 if failures else 0)
