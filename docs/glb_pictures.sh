#!/usr/bin/env bash
# Makes the README's pictures of the GLB mesh: glb-joints.png (close-ups of the default tree's joints, shaded and
# with the triangles' edges) and glb-levels.png (its three levels of detail, each with its triangle count).
# Needs orvandel-grow, tests/model/glb_render (OSMesa) and ImageMagick; the spots are found in the tree's OBJ.
# Usage: glb_pictures.sh ORVANDEL_GROW GLB_RENDER OUT_DIR
set -euo pipefail
if (($# != 3)); then
  echo "usage: glb_pictures.sh ORVANDEL_GROW GLB_RENDER OUT_DIR" >&2
  exit 2
fi
grow=$1
render=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The default tree, plain and with its levels of detail (its full level is the plain file's mesh).
"$grow" --formats obj,glb --out "$work" --name default --quiet
"$grow" --formats glb --glb-levels --out "$work" --name levels --quiet

# The spots, from the OBJ's segments ("l a b", each with its own two vertices "v x y z r g b"; a branch's
# colour follows its depth, so a colour change along a branch is a depth change). The GLB has the trunk's base
# (the first vertex) at its origin, +y up as in the OBJ. Prints three points "X Y Z" in the GLB, on one line:
# - the middle of the tree's box;
# - the trunk's first fork: the first point in the tree's order where two segments start;
# - a twig's end: where a branch narrows (its one continuation is of another colour) and the narrower part ends
#   after one segment, no other segment's middle within `alone` metres; of those, the one nearest the trunk's
#   colour (the thickest), the first in the tree's order on a tie.
read -r middle_x middle_y middle_z fork_x fork_y fork_z twig_x twig_y twig_z < <(awk -v alone=0.015 '
  function cell(x, y, z) { return int(x / alone + 1e6) " " int(y / alone + 1e6) " " int(z / alone + 1e6) }
  $1 == "v" { ++n; at[n] = $2 " " $3 " " $4; colour[n] = $5 " " $6 " " $7
              if (n == 1) { bx = $2; by = $3; bz = $4 }
              for (axis = 1; axis <= 3; ++axis) { v = $(axis + 1)
                if (n == 1 || v < lo[axis]) lo[axis] = v; if (n == 1 || v > hi[axis]) hi[axis] = v } }
  $1 == "l" && at[$2] != at[$3] {
    ++m; from[m] = at[$2]; to[m] = at[$3]; col[m] = colour[$2]
    starts[from[m]] = starts[from[m]] " " m; ++starting[from[m]]
    split(from[m], a, " "); split(to[m], b, " ")
    mx[m] = (a[1] + b[1]) / 2; my[m] = (a[2] + b[2]) / 2; mz[m] = (a[3] + b[3]) / 2
    grid[cell(mx[m], my[m], mz[m])] = grid[cell(mx[m], my[m], mz[m])] " " m
  }
  function glb(point,    p) { split(point, p, " "); return (p[1] - bx) " " (p[2] - by) " " (p[3] - bz) }
  function nearby(point,    p, cx, cy, cz, dx, dy, dz, list, k, s, count) {
    split(point, p, " "); cx = int(p[1] / alone + 1e6); cy = int(p[2] / alone + 1e6); cz = int(p[3] / alone + 1e6)
    for (dx = -1; dx <= 1; ++dx) for (dy = -1; dy <= 1; ++dy) for (dz = -1; dz <= 1; ++dz) {
      split(grid[(cx + dx) " " (cy + dy) " " (cz + dz)], list, " ")
      for (k in list) { s = list[k]
        if ((mx[s] - p[1]) ^ 2 + (my[s] - p[2]) ^ 2 + (mz[s] - p[3]) ^ 2 < alone ^ 2) ++count }
    }
    return count
  }
  END {
    for (i = 1; i <= m && !fork; ++i) if (starting[from[i]] > 1) fork = from[i]
    split(col[1], trunk, " ")
    for (i = 1; i <= m; ++i) {
      if (starting[to[i]] != 1) continue
      split(starts[to[i]], next_one, " "); j = next_one[1]
      if (col[j] == col[i] || starting[to[j]] > 0 || nearby(to[i]) > 2) continue
      split(col[i], c, " ")
      off = (c[1] - trunk[1]) ^ 2 + (c[2] - trunk[2]) ^ 2 + (c[3] - trunk[3]) ^ 2
      if (twig == "" || off < best) { best = off; twig = to[i] }
    }
    if (!fork || twig == "") exit 1
    print glb((lo[1] + hi[1]) / 2 " " (lo[2] + hi[2]) / 2 " " (lo[3] + hi[3]) / 2), glb(fork), glb(twig)
  }' "$work/default.obj")

# The views: `turn` and `tilt` (degrees) chosen by eye, so the bend, the mitred ring and the branches leaving
# stand apart; `distance` in metres (a picture shows 1.6 times it across).
panel=300  # pixels
fork_view=(--look "$fork_x" "$fork_y" "$fork_z" --distance 0.05 --turn 30 --tilt 20 --size "$panel" "$panel")
twig_view=(--look "$twig_x" "$twig_y" "$twig_z" --distance 0.02 --turn 100 --size "$panel" "$panel")
"$render" "$work/default.glb" "$work/fork.png" "${fork_view[@]}" >/dev/null
"$render" "$work/default.glb" "$work/fork-edges.png" "${fork_view[@]}" --edges >/dev/null
"$render" "$work/default.glb" "$work/twig.png" "${twig_view[@]}" >/dev/null
"$render" "$work/default.glb" "$work/twig-edges.png" "${twig_view[@]}" --edges >/dev/null
montage -font DejaVu-Sans -pointsize 13 \
  -label "the trunk's first fork" "$work/fork.png" -label "its triangles' edges" "$work/fork-edges.png" \
  -label "a twig narrows and ends" "$work/twig.png" -label "its triangles' edges" "$work/twig-edges.png" \
  -tile 2x2 -geometry +4+4 -strip "$out/glb-joints.png"

# The levels: the whole tree (cropped alike to the full level's extent), and the branch around the twig closer.
# Drawn at `fine` times the size and scaled down, so tubes thinner than a pixel are not broken into dots.
fine=4
# The whole tree from 2 m, so its nearest twigs are not much nearer the eye than its middle.
tree_view=(--look "$middle_x" "$middle_y" "$middle_z" --distance 2.0 --size $((fine * 2 * panel)) $((fine * 2 * panel)))
close_view=(--look "$twig_x" "$twig_y" "$twig_z" --distance 0.15 --size $((fine * panel)) $((fine * panel)))
labels=()
for level in 0 1 2; do
  triangles=$("$render" "$work/levels.glb" "$work/tree$level.png" --level $level "${tree_view[@]}" |
              awk '/triangles in level/ {print $1}')
  "$render" "$work/levels.glb" "$work/close$level.png" --level $level "${close_view[@]}" >/dev/null
  labels+=("LOD$level: $(echo "$triangles" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta') triangles")
done
box=$(convert "$work/tree0.png" -trim -format '%wx%h%X%Y' info:)
for level in 0 1 2; do
  convert "$work/tree$level.png" -crop "$box" +repage -resize "${panel}x${panel}" -background white \
    -gravity center -extent "${panel}x${panel}" "$work/tree$level.png"
  convert "$work/close$level.png" -resize "${panel}x${panel}" "$work/close$level.png"
done
montage -font DejaVu-Sans -pointsize 13 \
  -label "${labels[0]}" "$work/tree0.png" -label "${labels[1]}" "$work/tree1.png" -label "${labels[2]}" "$work/tree2.png" \
  -label "" "$work/close0.png" -label "" "$work/close1.png" -label "" "$work/close2.png" \
  -tile 3x2 -geometry +4+4 -strip "$out/glb-levels.png"
# 256 colours keep the pictures small (the near-white the palette gives the background made white again).
for picture in "$out/glb-joints.png" "$out/glb-levels.png"; do
  convert "$picture" +dither -colors 256 -fuzz 0.5% -fill white -opaque white -strip "png8:$picture"
done
ls -l "$out/glb-joints.png" "$out/glb-levels.png"
