#!/usr/bin/env bash
# The GLB as outside programs read it: writes the sample trees (glb_samples), runs the Khronos glTF validator
# on each (0 errors and 0 warnings wanted), and has assimp read each: its triangle count must be segments x
# tube triangles + leaves (one triangle per leaf, the leaf material being double-sided), and its bounding box
# the OBJ's, grown by no more than the largest tube radius. assimp reads raw (-r): its post-processing
# refuses a scene without meshes, and would split the sides of a zero-length tube off as lines.
# Usage: glb_outside.sh GLB_SAMPLES OUTPUT_DIR [GLB_RENDER]   (installs the validator from package.json into
# OUTPUT_DIR; with GLB_RENDER, also draws the default tree off-screen)
set -euo pipefail
samples=$(realpath "$1")
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

# The validator at the version package.json names, installed once per build folder.
validator="$out/validator"
wanted=$(node -p "require('$here/package.json').dependencies['gltf-validator']")
installed=$(node -p "try { require('$validator/node_modules/gltf-validator/package.json').version } catch (e) { '' }")
if [[ "$installed" != "$wanted" ]]; then
  mkdir -p "$validator"
  cp "$here/package.json" "$validator/package.json"
  (cd "$validator" && npm install --no-audit --no-fund --no-package-lock --loglevel=error >/dev/null) ||
    fail "could not install gltf-validator $wanted"
fi

names=(default-leaves default empty single-segment past-end-colour)
"$samples" "$out" "${names[@]}"

for name in "${names[@]}"; do
  report=$(node "$here/validate.js" "$validator" "$out/$name.glb") || { echo "$report"; fail "$name.glb: validator"; }
  echo "$report" | grep -q "^$name.glb: 0 errors, 0 warnings" || { echo "$report"; fail "$name.glb: validator"; }
  pass "$name.glb: validator: ${report#*: }"
done

# Reads "Faces:", "Minimum point (x y z)" and "Maximum point" from assimp's summary.
for name in "${names[@]}"; do
  read -r segments leaves tube_triangles radius <"$out/$name.counts"
  info=$(assimp info "$out/$name.glb" -r 2>&1) || { echo "$info" | tail -5; fail "$name.glb: assimp could not read it"; }
  faces=$(echo "$info" | awk '/^Faces:/ {print $2}')
  expected=$((segments * tube_triangles + leaves))
  if ((segments + leaves == 0)); then
    # Nothing to draw: assimp reads the file and finds no mesh.
    meshes=$(echo "$info" | awk '/^Meshes:/ {print $2; exit}')
    [[ "$meshes" == 0 ]] || fail "$name.glb: assimp found $meshes meshes in an empty drawing"
    pass "$name.glb: assimp reads it, no mesh"
    continue
  fi
  [[ "$faces" == "$expected" ]] ||
    fail "$name.glb: assimp counts $faces triangles, want $segments x $tube_triangles + $leaves = $expected"
  glb_box=$(echo "$info" | sed -n 's/^Minimum point *(\(.*\))/\1/p; s/^Maximum point *(\(.*\))/\1/p' | tr '\n' ' ')
  # The OBJ's box from its vertex lines; each GLB bound must lie outside it by 0 to `radius`, with a margin
  # for assimp's six printed digits.
  awk -v box="$glb_box" -v r="$radius" -v name="$name" '
    $1 == "v" { for (a = 1; a <= 3; ++a) { v = $(a + 1) + 0;
                  if (!seen || v < lo[a]) lo[a] = v; if (!seen || v > hi[a]) hi[a] = v } seen = 1 }
    END {
      split(box, b, " "); slack = 2e-6; bad = 0
      for (a = 1; a <= 3; ++a) {
        if (b[a] > lo[a] + slack || b[a] < lo[a] - r - slack) bad = 1
        if (b[a + 3] < hi[a] - slack || b[a + 3] > hi[a] + r + slack) bad = 1
        printf "  axis %d: OBJ %.6f..%.6f, GLB %.6f..%.6f\n", a, lo[a], hi[a], b[a], b[a + 3]
      }
      if (bad) { printf "FAIL: %s.glb: bounding box not the OBJ'"'"'s within %.6f\n", name, r; exit 1 }
    }' "$out/$name.obj" >"$out/$name.box" || { cat "$out/$name.box"; exit 1; }
  pass "$name.glb: assimp reads $faces triangles, box within $radius of the OBJ's"
done

# Drawn off-screen as the window frames it (the README's picture): the tree must cover the picture.
if [[ -n "${3:-}" ]]; then
  # Under LeakSanitizer: OSMesa keeps a few hundred bytes of its own after its context is destroyed.
  covered=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$3" "$out/default-leaves.glb" "$out/default-leaves-glb.png" | awk '{print $1}')
  ((covered > 10000)) || fail "default-leaves.glb drawn off-screen covers only $covered pixels"
  pass "default-leaves.glb drawn off-screen: $covered pixels covered ($out/default-leaves-glb.png)"
fi
