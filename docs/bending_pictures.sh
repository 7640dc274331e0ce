#!/usr/bin/env bash
# Makes the README's picture of the bending: bending-strengths.png, the default tree (the "Default tree"
# preset) bent toward down (bend theta 180, phi 0) at the strengths 0, 0.001, 0.01, 0.1 and 0.3, side by side at
# one scale, each labelled. The view is the preset's moved back and down, so that the trees that droop below
# their base are whole.
# Needs orvandel-grow and ImageMagick.
# Usage: bending_pictures.sh ORVANDEL_GROW OUT_DIR
set -euo pipefail
if (($# != 2)); then
  echo "usage: bending_pictures.sh ORVANDEL_GROW OUT_DIR" >&2
  exit 2
fi
grow=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

strengths=(0 0.001 0.01 0.1 0.3)
size=1200      # pixels, each tree's picture, drawn with the window's line widths
panel=420     # pixels, the height of each tree's panel
for i in "${!strengths[@]}"; do
  "$grow" --preset default-tree --formats png --out "$work" --name "tree$i" --size "${size}x$size" --quiet \
    --set view_distance=2.4 --set view_pan_y=0.25 \
    --set bend_theta=180 --set bend_phi=0 --set "bend_strength=${strengths[$i]}"
done

# One crop for all, the box around every tree at once, so that the panels share a scale and a ground.
box=$(convert "$work"/tree?.png -evaluate-sequence min -trim -format '%wx%h%X%Y' info:)
args=()
for i in "${!strengths[@]}"; do
  convert "$work/tree$i.png" -crop "$box" +repage -resize "x$panel" "$work/tree$i.png"
  args+=(-label "strength ${strengths[$i]}" "$work/tree$i.png")
done
montage -font DejaVu-Sans -pointsize 13 "${args[@]}" -tile "${#strengths[@]}x1" -geometry +4+4 -strip \
  "$out/bending-strengths.png"
# 256 colours keep the picture small (the near-white the palette gives the background made white again).
convert "$out/bending-strengths.png" +dither -colors 256 -fuzz 0.5% -fill white -opaque white -strip \
  "png8:$out/bending-strengths.png"
ls -l "$out/bending-strengths.png"
