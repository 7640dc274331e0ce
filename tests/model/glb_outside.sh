#!/usr/bin/env bash
# The GLB as outside programs read it: writes the sample trees (glb_samples) in every kind, runs the Khronos
# glTF validator on each (0 errors and 0 warnings wanted); has assimp read the plain and levelled ones (its
# reader knows neither quantized nor compressed attributes): its triangle count must be the writer's, its
# bounding box the OBJ's moved to the trunk base, grown by no more than the largest tube radius stretched by a
# mitre; and has three.js's GLTFLoader (with its meshopt decoder) read every kind: the full level's triangles
# the writer's, its box the plain file's within a quantization step, the levels as written.
# assimp reads raw (-r): its post-processing refuses a scene without meshes.
# Usage: glb_outside.sh GLB_SAMPLES OUTPUT_DIR [GLB_RENDER [GROW]]   (installs the validator and three.js from
# package.json into OUTPUT_DIR; with GLB_RENDER, also draws the default tree off-screen, and each of its levels
# of detail alone; with GROW, beside the window's picture)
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
wanted_three=$(node -p "require('$here/package.json').dependencies['three']")
installed_three=$(node -p "try { require('$validator/node_modules/three/package.json').version } catch (e) { '' }")
if [[ "$installed" != "$wanted" || "$installed_three" != "$wanted_three" ]]; then
  mkdir -p "$validator"
  cp "$here/package.json" "$validator/package.json"
  (cd "$validator" && npm install --no-audit --no-fund --no-package-lock --loglevel=error >/dev/null) ||
    fail "could not install gltf-validator $wanted and three $wanted_three"
fi

names=(default-leaves default empty single-segment past-end-colour)
"$samples" "$out" "${names[@]}"
kinds=(quantized meshopt levels all)
files=()
for name in "${names[@]}"; do
  files+=("$name")
  for kind in "${kinds[@]}"; do [[ -e "$out/$name.$kind.glb" ]] && files+=("$name.$kind"); done
done

# One validator run for every file (node starts once): a summary line a file, its messages indented below.
reports=$(cd "$out" && node "$here/validate.js" "$validator" "${files[@]/%/.glb}") ||
  { echo "$reports"; fail "the validator finds errors or warnings"; }
for file in "${files[@]}"; do
  report=$(echo "$reports" | grep "^$file.glb: ")
  [[ "$report" == "$file.glb: 0 errors, 0 warnings"* ]] || { echo "$reports"; fail "$file.glb: validator"; }
  pass "$file.glb: validator: ${report#*: }"
done

# three.js: "NAME: levels V/T ..., box X0 Y0 Z0 X1 Y1 Z1, colours ..." a file.
read_by_three=$(cd "$out" && node "$here/three_read.mjs" "$validator" "${files[@]/%/.glb}") ||
  { echo "$read_by_three"; fail "three.js could not read every kind"; }
for file in "${files[@]}"; do
  line=$(echo "$read_by_three" | grep "^$file.glb: ")
  read -r triangles leaves radius <"$out/$file.counts"
  first=$(echo "$line" | sed -n 's/.*levels \([0-9]*\)\/\([0-9]*\).*/\2/p')
  if ((triangles == 0)); then
    echo "$line" | grep -q "levels none" || fail "$file.glb: three.js finds a mesh in an empty drawing: $line"
    pass "$file.glb: three.js reads it, no mesh"
    continue
  fi
  [[ "$first" == "$triangles" ]] || fail "$file.glb: three.js counts $first triangles, the writer $triangles: $line"
  # One node shown, the full level (a levelled file's others are named by MSFT_lod only), standing where the
  # trunk's base is: quantized positions are steps from it, scaled back without a translation.
  [[ "$line" == *", scene 1 at 0.00000 0.00000 0.00000" ]] ||
    fail "$file.glb: three.js shows other nodes, or the full level away from the trunk's base: $line"
  if [[ "$file" == *.all ]]; then  # other radii: its own box
    pass "$file.glb: three.js: ${line#*: }"
    continue
  fi
  plain_box=$(echo "$read_by_three" | grep "^${file%%.*}.glb: " | sed 's/.*box \([^,]*\),.*/\1/')
  box=$(echo "$line" | sed 's/.*box \([^,]*\),.*/\1/')
  awk -v a="$plain_box" -v b="$box" 'BEGIN { n = split(a, x, " "); split(b, y, " ");
    for (k = 1; k <= n; ++k) if (x[k] - y[k] > 2e-4 || y[k] - x[k] > 2e-4) exit 1 }' ||
    fail "$file.glb: three.js places it at $box, the plain file at $plain_box"
  pass "$file.glb: three.js: ${line#*: }"
done

# Reads "Faces:", "Minimum point (x y z)" and "Maximum point" from assimp's summary.
for file in "${files[@]}"; do
  [[ "$file" == *.quantized || "$file" == *.meshopt || "$file" == *.all ]] && continue
  name=${file%%.*}
  read -r expected leaves radius <"$out/$file.counts"
  info=$(assimp info "$out/$file.glb" -r 2>&1) || { echo "$info" | tail -5; fail "$file.glb: assimp could not read it"; }
  faces=$(echo "$info" | awk '/^Faces:/ {print $2}')
  if ((expected == 0)); then
    # Nothing to draw: assimp reads the file and finds no mesh.
    meshes=$(echo "$info" | awk '/^Meshes:/ {print $2; exit}')
    [[ "$meshes" == 0 ]] || fail "$file.glb: assimp found $meshes meshes in an empty drawing"
    pass "$file.glb: assimp reads it, no mesh"
    continue
  fi
  [[ "$faces" == "$expected" ]] || fail "$file.glb: assimp counts $faces triangles, the writer $expected"
  glb_box=$(echo "$info" | sed -n 's/^Minimum point *(\(.*\))/\1/p; s/^Maximum point *(\(.*\))/\1/p' | tr '\n' ' ')
  # The OBJ's box from its vertex lines, less its first vertex (the trunk base, the GLB's origin); each GLB
  # bound must lie outside it by 0 to `radius` stretched by the widest outline and mitre, with a margin for
  # assimp's six printed digits.
  awk -v box="$glb_box" -v r="$(awk -v r="$radius" 'BEGIN { print r * 1.21 * 1.4143 }')" -v name="$file" '
    $1 == "v" { if (!based) { for (a = 1; a <= 3; ++a) base[a] = $(a + 1); based = 1 }
                for (a = 1; a <= 3; ++a) { v = $(a + 1) - base[a];
                  if (!seen || v < lo[a]) lo[a] = v; if (!seen || v > hi[a]) hi[a] = v } seen = 1 }
    END {
      split(box, b, " "); slack = 2e-6; bad = 0
      for (a = 1; a <= 3; ++a) {
        if (b[a] > lo[a] + slack || b[a] < lo[a] - r - slack) bad = 1
        if (b[a + 3] < hi[a] - slack || b[a + 3] > hi[a] + r + slack) bad = 1
        printf "  axis %d: OBJ %.6f..%.6f, GLB %.6f..%.6f\n", a, lo[a], hi[a], b[a], b[a + 3]
      }
      if (bad) { printf "FAIL: %s.glb: bounding box not the OBJ'"'"'s within %.6f\n", name, r; exit 1 }
    }' "$out/$name.obj" >"$out/$file.box" || { cat "$out/$file.box"; exit 1; }
  pass "$file.glb: assimp reads $faces triangles, box within the stretched $radius of the OBJ's"
done

# Drawn off-screen as the window frames it (the README's picture), the trunk base put back where the window
# has it (the OBJ's first vertex): the tree must cover the picture.
if [[ -n "${3:-}" ]]; then
  # Under LeakSanitizer: OSMesa keeps a few hundred bytes of its own after its context is destroyed.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  read -r _ bx by bz _ < <(grep -m1 '^v ' "$out/default-leaves.obj")
  covered=$("$3" "$out/default-leaves.glb" "$out/default-leaves-glb.png" "$bx" "$by" "$bz" | awk '/pixels covered/ {print $1}')
  ((covered > 10000)) || fail "default-leaves.glb drawn off-screen covers only $covered pixels"
  pass "default-leaves.glb drawn off-screen: $covered pixels covered ($out/default-leaves-glb.png)"

  # Each level of detail drawn alone, found through the full level's MSFT_lod, its triangles counted from the
  # file's accessors: every level draws something, the full one has the writer's count, each coarser one at
  # most half the one before; and no level past the last.
  levelled="$out/default-leaves.levels.glb"
  read -r written _ <"$out/default-leaves.levels.counts"
  before=""
  for level in 0 1 2; do
    drawn=$("$3" "$levelled" "$out/default-leaves-lod$level.png" "$bx" "$by" "$bz" --level $level --size 200 200)
    covered=$(echo "$drawn" | awk '/pixels covered/ {print $1}')
    triangles=$(echo "$drawn" | awk -v l=$level '$0 ~ "triangles in level " l "$" {print $1}')
    ((covered > 1000)) || fail "LOD$level drawn alone covers only ${covered:-no} pixels: $drawn"
    [[ -n "$triangles" ]] || fail "LOD$level: no triangle count printed: $drawn"
    ((level > 0 || triangles == written)) || fail "LOD0 has $triangles triangles in the file, the writer says $written"
    [[ -z "$before" ]] || ((2 * triangles <= before)) ||
      fail "LOD$level has $triangles triangles, more than half of the level before's $before"
    pass "LOD$level drawn alone: $triangles triangles, $covered pixels covered"
    before=$triangles
  done
  if "$3" "$levelled" "$out/default-leaves-lod3.png" --level 3 >/dev/null 2>&1; then
    fail "a level past the last one was drawn"
  fi
fi

# Beside the window's own picture of the default tree at the view F fits it to (the preset's, drawn by
# orvandel-grow through the frame's code; the mesh's tubes are as wide as the lines there): the share of the
# window's tree pixels the mesh covers, and the share it adds. Pixel for pixel the two cannot
# agree on thin lines: GL draws an aliased line of width w as w pixels in each column (or row), so a diagonal
# line is thinner than a round tube of that width by up to 1/sqrt(2), and a line keeps its pixel width at any
# distance where a tube narrows and widens with the view's perspective. Within a pixel they must agree.
if [[ -n "${4:-}" ]]; then
  mkdir -p "$out/window"
  env -u DISPLAY "$4" --preset default-tree --formats png,obj,glb,tree --out "$out/window" --name default --quiet ||
    fail "orvandel-grow failed"
  read -r _ bx by bz _ < <(grep -m1 '^v ' "$out/window/default.obj")
  view() { awk -F' = ' -v key="$1" '$1 == key { print $2 }' "$out/window/default.tree"; }
  bx=$(awk -v b="$bx" -v p="$(view view_pan_x)" 'BEGIN { print b + p }')
  by=$(awk -v b="$by" -v p="$(view view_pan_y)" 'BEGIN { print b + p }')
  shares=$("$3" "$out/window/default.glb" "$out/window/default-glb.png" "$bx" "$by" "$bz" "$out/window/default.png" \
             --distance "$(view view_distance)" |
           sed -n 's/.*covered \([0-9.]*\)%, added \([0-9.]*\)%; within a pixel: covered \([0-9.]*\)%, added \([0-9.]*\)%/\1 \2 \3 \4/p')
  read -r covered added near_covered far_added <<<"$shares"
  awk -v c="$near_covered" -v a="$far_added" 'BEGIN { exit !(c >= 97 && a <= 3) }' ||
    fail "within a pixel, the default tree's mesh covers $near_covered% of the window's tree and adds $far_added%"
  # Pixel for pixel: held near where they stand (98% and 47% at F's view, where the tree is 1.28 times as
  # large as at the start view), against a mesh that drifts from the window.
  awk -v c="$covered" -v a="$added" 'BEGIN { exit !(c >= 95 && a <= 50) }' ||
    fail "the default tree's mesh covers $covered% of the window's tree and adds $added%"
  pass "the default tree's mesh covers $near_covered% of the window's tree pixels within a pixel and adds" \
       "$far_added% (pixel for pixel: $covered% and $added%)"
fi
