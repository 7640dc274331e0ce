#!/usr/bin/env bash
# Makes the README's pictures of the mesh as F fits the tree: glb-conifer-beside-window.png (the Conifer's window
# picture beside its GLB drawn at the same view), glb-thin-joint.png (a branch start that stuck out of its
# parent, close up, in a mesh of the earlier writer and in this one), glb-levels-at-distance.png (the default
# tree with leaves: each coarser level beside the full one at the distance where it takes over) and
# tree-glb-beside-window.png (the default tree with leaves in the window at F's view beside its GLB there; the
# shares glb_render prints are the README's).
# Needs orvandel-grow, tests/model/glb_render and glb_measure, ImageMagick; for the joint, an orvandel-grow of
# the earlier writer (before radii followed F's fit and branch starts were closed).
# Usage: glb_fitted_pictures.sh ORVANDEL_GROW GLB_RENDER GLB_MEASURE EARLIER_ORVANDEL_GROW OUT_DIR
set -euo pipefail
if (($# != 5)); then
  echo "usage: glb_fitted_pictures.sh ORVANDEL_GROW GLB_RENDER GLB_MEASURE EARLIER_ORVANDEL_GROW OUT_DIR" >&2
  exit 2
fi
grow=$1 render=$2 measure=$3 earlier=$4
mkdir -p "$5"
out=$(cd "$5" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
panel=300  # pixels

# The Conifer: the window's picture at its recipe's view (F's), and the GLB drawn at that view: the trunk's base
# (the OBJ's first vertex, in the GLB's axes) moved by the view's pan, the eye the view's distance away.
"$grow" --preset conifer --formats png,obj,glb,tree --out "$work" --name conifer --quiet
read -r _ bx by bz _ < <(grep -m1 '^v ' "$work/conifer.obj")
view() { awk -F' = ' -v key="$1" '$1 == key { print $2 }' "$work/conifer.tree"; }
x=$(awk -v b="$bx" -v p="$(view view_pan_x)" 'BEGIN { print b + p }')
y=$(awk -v b="$by" -v p="$(view view_pan_y)" 'BEGIN { print b + p }')
"$render" "$work/conifer.glb" "$work/conifer-glb.png" "$x" "$y" "$bz" --distance "$(view view_distance)" >/dev/null
montage -font DejaVu-Sans -pointsize 13 -label "the drawing window (F's view)" "$work/conifer.png" \
  -label "its GLB at the same view" "$work/conifer-glb.png" -tile 2x1 -geometry +4+4 -strip \
  "$out/glb-conifer-beside-window.png"

# The default tree with leaves at its recipe's view (F's), and its GLB drawn there.
"$grow" --preset default-tree --set show_leaves=1 --formats png,obj,glb,tree --out "$work" --name beside --quiet
read -r _ bx by bz _ < <(grep -m1 '^v ' "$work/beside.obj")
beside_view() { awk -F' = ' -v key="$1" '$1 == key { print $2 }' "$work/beside.tree"; }
x=$(awk -v b="$bx" -v p="$(beside_view view_pan_x)" 'BEGIN { print b + p }')
y=$(awk -v b="$by" -v p="$(beside_view view_pan_y)" 'BEGIN { print b + p }')
"$render" "$work/beside.glb" "$work/beside-glb.png" "$x" "$y" "$bz" "$work/beside.png" \
  --distance "$(beside_view view_distance)" | grep 'window tree'
convert "$work/beside.png" "$work/beside-glb.png" +append -strip "$out/tree-glb-beside-window.png"

# A thin joint: the first open ring the earlier writer left sticking out of its parent in the default tree
# (glb_measure names its points), close up with the triangles' edges, in both meshes.
"$earlier" --formats glb --out "$work" --name earlier --quiet
"$grow" --formats glb --out "$work" --name now --quiet
read -r _ jx jy jz _ < <(GLB_MEASURE_SHOW=1 "$measure" "$work/earlier.glb" 2>&1 >/dev/null | grep -m1 '^outside:')
close=(--look "$jx" "$jy" "$jz" --distance 0.02 --turn 140 --tilt -25 --edges --size $((2 * panel)) $((2 * panel)))
"$render" "$work/earlier.glb" "$work/joint-before.png" "${close[@]}" >/dev/null
"$render" "$work/now.glb" "$work/joint-after.png" "${close[@]}" >/dev/null
for side in before after; do convert "$work/joint-$side.png" -resize "${panel}x${panel}" "$work/joint-$side.png"; done
montage -font DejaVu-Sans -pointsize 13 -label "before: the open start sticks out" "$work/joint-before.png" \
  -label "now: no open ring outside its parent" "$work/joint-after.png" -tile 2x1 -geometry +4+4 -strip \
  "$out/glb-thin-joint.png"

# The levels at their switching distances: level k takes over where the tree's height covers
# glb_screen_coverage[k - 1] (0.5, then 0.2) of the view's; each beside the full level at that distance.
"$grow" --set show_leaves=1 --formats glb --glb-levels --out "$work" --name leaves --quiet
height=$("$measure" "$work/leaves.glb" | awk 'NR == 1 { for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "height") print kv[2] } }')
middle=$(awk -v h="$height" 'BEGIN { print h / 2 }')
args=()
for k in 1 2; do
  coverage=$([[ $k == 1 ]] && echo 0.5 || echo 0.2)
  distance=$(awk -v h="$height" -v c="$coverage" 'BEGIN { print h / (1.6 * c) }')
  for level in 0 $k; do
    read -r green < <("$render" "$work/leaves.glb" "$work/at$k-$level.png" --level $level --look 0 "$middle" 0 \
                       --distance "$distance" | awk '/ green pixels/ { print $1 }')
    args+=(-label "LOD$level at LOD$k's distance ($coverage of the view): $green green pixels" "$work/at$k-$level.png")
  done
done
montage -font DejaVu-Sans -pointsize 12 "${args[@]}" -tile 2x2 -geometry +4+4 -strip "$out/glb-levels-at-distance.png"
for picture in "$out/glb-conifer-beside-window.png" "$out/glb-thin-joint.png" "$out/glb-levels-at-distance.png" \
               "$out/tree-glb-beside-window.png"; do
  convert "$picture" +dither -colors 256 -fuzz 0.5% -fill white -opaque white -strip "png8:$picture"
done
ls -l "$out/glb-conifer-beside-window.png" "$out/glb-thin-joint.png" "$out/glb-levels-at-distance.png" \
  "$out/tree-glb-beside-window.png"
