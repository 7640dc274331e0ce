#!/bin/sh
# Draws Orvandel's icon with the program itself: orvandel-grow grows the "Oak" preset at 6 iterations (7 is a
# thicket at icon sizes) into a PNG and an OBJ; ImageMagick makes the white transparent, trims the picture and
# scales it to each hicolor size; obj-to-svg.awk draws the OBJ's segments and leaves as the scalable icon.
# Needs orvandel-grow, ImageMagick's convert and awk. Usage: make-icon.sh ORVANDEL-GROW OUT-FOLDER SIZE...
set -eu
grow=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
rendered_side=300  # pixels: the trimmed tree is then a little over the largest size, 256

rm -rf "$out/tree"
"$grow" --preset oak --set iterations=6 --size "${rendered_side}x$rendered_side" --formats png,obj \
    --out "$out/tree" --name orvandel --jobs 1 --quiet
# No time chunks, so the same tree gives the same bytes.
convert "$out/tree/orvandel.png" -fuzz 2% -transparent white -trim +repage "$out/tree/trimmed.png"
for side in "$@"; do
    mkdir -p "$out/${side}x$side"
    convert "$out/tree/trimmed.png" -resize "${side}x$side" -background none -gravity center \
        -extent "${side}x$side" -strip -define png:exclude-chunks=date,time "PNG32:$out/${side}x$side/orvandel.png"
done
mkdir -p "$out/scalable"
awk -v size=256 -f "$here/obj-to-svg.awk" "$out/tree/orvandel.obj" > "$out/scalable/orvandel.svg"
