#!/bin/bash
# The table of every bundled preset's GLB mesh, for the README: its proportions against the window's fitted
# picture (trunk width over height, mesh / window, the trunk at whatever depth the seed puts it), its open
# tube rings and those with a point outside every other tube, bark triangles with a normal against their face,
# triangles per level of detail, and each coarser level's green (leaves and green twigs, the preset grown with
# its leaves shown) against the full level's, both drawn from the front and from the side at the distance
# where that level takes over, the pixels of the two views summed (fewer than 100 green pixels are too few to
# judge).
# With --check it also fails (status 1) when a preset's mesh is out of bounds: proportions outside 0.67-1.5,
# an open ring outside, a normal against its face, or green off by more than 15%.
# Needs orvandel-grow, glb_measure and glb_render (tests/model), ImageMagick's convert and awk.
# Usage: docs/glb_table.sh [--check] ORVANDEL-GROW GLB_MEASURE GLB_RENDER WORK-FOLDER
set -euo pipefail
check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
[[ $# -eq 4 ]] || { echo "usage: $0 [--check] ORVANDEL-GROW GLB_MEASURE GLB_RENDER WORK-FOLDER" >&2; exit 2; }
grow=$1 measure=$2 render=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
convert=/usr/bin/convert
# When each coarser level takes over: the share of the view's height the tree covers (glb_screen_coverage).
coverage=(0.5 0.2)
failed=0

echo "| Preset | Trunk width / height, mesh | window | mesh / window | Open rings | outside their parent | Normals against face | Triangles LOD0 / LOD1 / LOD2 | Green LOD1 / LOD0 (leaves shown) | LOD2 / LOD0 |"
echo "|---|---|---|---|---|---|---|---|---|---|"
while read -r preset _; do
  "$grow" --preset "$preset" --formats png,obj,glb,tree --glb-levels --out "$work" --name "$preset" --quiet
  # The window draws the trunk as a line 3 x scale / depth pixels wide, never under one pixel (GL's thinnest
  # line): a seed may wrap the trunk in brackets, so it need not be at depth 1. Its depth is read back from
  # its colour, the OBJ's first vertex (red falls in a straight line from 139/255 at depth 0 to 107/255 at
  # depth N, the iterations). The fitted picture's height is that of everything drawn.
  scale=$(awk -F' = ' '$1 == "scale_factor" { print $2 }' "$work/$preset.tree")
  iterations=$(awk -F' = ' '$1 == "iterations" { print $2 }' "$work/$preset.tree")
  trunk_red=$(awk '$1 == "v" { print $5; exit }' "$work/$preset.obj")
  picture_height=$("$convert" "$work/$preset.png" -trim -format '%h' info:)
  window=$(awk -v s="$scale" -v n="$iterations" -v r="$trunk_red" -v h="$picture_height" 'BEGIN {
             depth = int((139 / 255 - r) * n / ((139 - 107) / 255) + 0.5); if (depth < 1) depth = 1
             w = 3 * s / depth; if (w < 1) w = 1; printf "%.4f", w / h }')
  "$measure" "$work/$preset.glb" >"$work/$preset.measure"
  value() { awk -v level="$1" -v key="$2" '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            if (f["level"] == level) print f[key] }' "$work/$preset.measure"; }
  height=$(value 0 height)
  mesh=$(awk -v w="$(value 0 trunk_width)" -v h="$height" 'BEGIN { printf "%.4f", w / h }')
  proportion=$(awk -v m="$mesh" -v w="$window" 'BEGIN { printf "%.2f", m / w }')
  open=0 outside=0 against=0 triangles=""
  while read -r line; do
    for pair in $line; do declare "m_${pair%%=*}=${pair#*=}"; done
    open=$((open + m_open_rings)); outside=$((outside + m_open_outside)); against=$((against + m_against_normals))
    triangles+="${triangles:+ / }$m_triangles"
  done <"$work/$preset.measure"
  levels=$(wc -l <"$work/$preset.measure")
  # Green of level k and of the full level, both at the distance where level k takes over, looking at the
  # middle of the tree's height, the tree grown with its leaves shown.
  "$grow" --preset "$preset" --set show_leaves=1 --formats glb --glb-levels --out "$work" --name "$preset-leaves" --quiet
  "$measure" "$work/$preset-leaves.glb" >"$work/$preset-leaves.measure"
  leaved_height=$(awk 'NR == 1 { for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "height") print kv[2] } }' \
                  "$work/$preset-leaves.measure")
  leaved_levels=$(wc -l <"$work/$preset-leaves.measure")
  greens=()
  for k in 1 2; do
    if (( k >= leaved_levels )); then greens+=("-"); continue; fi
    distance=$(awk -v h="$leaved_height" -v c="${coverage[k - 1]}" 'BEGIN { print h / (1.6 * c) }')
    look="0 $(awk -v h="$leaved_height" 'BEGIN { print h / 2 }') 0"
    green() {  # level $1 from the front and from the side, summed
      local sum=0 turn n
      for turn in 0 90; do
        n=$("$render" "$work/$preset-leaves.glb" "$work/$preset-at$k-lod$1-$turn.png" --level "$1" --look $look \
            --distance "$distance" --turn "$turn" | awk '/ green pixels/ { print $1 }')
        sum=$((sum + n))
      done
      echo "$sum"
    }
    g0=$(green 0)
    gk=$(green "$k")
    greens+=("$(awk -v a="$gk" -v b="$g0" 'BEGIN { printf "%.2f (%d / %d)", (b > 0 ? a / b : 0), a, b }')")
    if (( g0 >= 100 )) && ! awk -v a="$gk" -v b="$g0" 'BEGIN { exit !(a >= 0.85 * b && a <= 1.15 * b) }'; then
      echo "$preset: level $k's green $gk against $g0" >&2; failed=1
    fi
  done
  echo "| $preset | $mesh | $window | $proportion | $open | $outside | $against | $triangles | ${greens[0]} | ${greens[1]} |"
  if ! awk -v p="$proportion" 'BEGIN { exit !(p >= 0.67 && p <= 1.5) }'; then
    echo "$preset: mesh / window proportions $proportion" >&2; failed=1
  fi
  (( outside == 0 )) || { echo "$preset: $outside open rings outside their parent" >&2; failed=1; }
  (( against == 0 )) || { echo "$preset: $against triangles with a normal against their face" >&2; failed=1; }
done < <("$grow" --list-presets)
if (( check && failed )); then exit 1; fi
exit 0
