#!/usr/bin/env bash
# The "Recipe" panel, as a person uses it: each bundled preset chosen from the drop-down and opened shows the
# picture the README shows for it (docs/preset-*.png, taken from this test's screenshots), pixel for pixel; a
# .tree file saved into the working folder appears in the list and opens as well. Nothing above the panel moves.
# A recipe written by the release before the bending opens to the very picture that release showed.
# Usage (under a display): presets.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"
docs=$(cd "$E2E_DIR/../../docs" && pwd)

scratch="$OUT/scratch"  # an empty working folder: the list holds the presets alone
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# The presets in the list's order, by the name of their README picture.
presets=(default weeping windswept poplar oak bush fern conifer young grass weed horsetail)
# The list opens upwards from its box; its last item sits right above the box, one row per item above that.
LAST_ITEM_Y=$((RECIPE_LIST[1] - 15))
least_room=20  # pixels: F's margin of 24 less half the widest line and a pixel of rounding
ITEM_HEIGHT=$RECIPE_ITEM_HEIGHT
choose() {  # choose INDEX COUNT
  click "${RECIPE_LIST[@]}"; settle
  click "${RECIPE_LIST[0]}" $((LAST_ITEM_Y - ITEM_HEIGHT * ($2 - 1 - $1))); settle
}

start_app
shot "$CTRL_WIN" "$OUT/controls-start.png"
for i in "${!presets[@]}"; do
  choose "$i" "${#presets[@]}"
  click "${OPEN[@]}"; settle 1
  shot "$DRAW_WIN" "$OUT/preset-${presets[$i]}.png"
  [[ -e "$docs/preset-${presets[$i]}.png" ]] || fail "no README picture docs/preset-${presets[$i]}.png"
  diff=$(differing_pixels "$docs/preset-${presets[$i]}.png" "$OUT/preset-${presets[$i]}.png")
  [[ $diff -eq 0 ]] || fail "preset ${presets[$i]} differs from its README picture in $diff pixels"
  # Opened at the view F gives it: the whole plant inside the window with a margin.
  read -r w h x y < <("$convert_bin" "$OUT/preset-${presets[$i]}.png" -alpha off -format '%@\n' info: | tr 'x+' '  ')
  (( x >= least_room && y >= least_room && x + w <= 600 - least_room && y + h <= 600 - least_room )) \
    || fail "preset ${presets[$i]} at ${w}x$h+$x+$y: not inside the window's margin"
done
shot "$CTRL_WIN" "$OUT/controls-opened.png"
pass "each of the ${#presets[@]} presets opened from the drop-down shows its README picture"

# Nothing above the status line moved or changed size: the windows' tops are equal while the defaults show
# (the Recipe panel came below everything that was there before).
read -r _ _ width _ < <(geometry "$CTRL_WIN")
[[ $width -eq $(identify -format '%w' "$docs/control-window.png") ]] || fail "the control window changed its width"
# Every control of the previous release stands where it stood, at its size: the window above the "Bending"
# panel, which came below everything, is that release's window pixel for pixel.
before="$E2E_DIR/previous-release-controls.png"
crop "$OUT/controls-start.png" "$(identify -format '%wx%h' "$before")+0+0" "$OUT/controls-above-bending.png"
[[ $(differing_pixels "$before" "$OUT/controls-above-bending.png") -eq 0 ]] \
  || fail "the controls of the previous release moved or changed"
pass "the Bending panel moved no control of the previous release"

# A recipe saved into the working folder is listed after the presets and opens the same tree.
choose 1 "${#presets[@]}"
click "${OPEN[@]}"; settle 1
drawing_key s
for _ in $(seq 1 50); do [[ -e orvandel-001.tree ]] && break; sleep 0.1; done
[[ -e orvandel-001.tree ]] || fail "S wrote no recipe"
choose 0 $((${#presets[@]} + 1))
click "${OPEN[@]}"; settle 1
choose "${#presets[@]}" $((${#presets[@]} + 1))
click "${OPEN[@]}"; settle 1
shot "$DRAW_WIN" "$OUT/listed-file.png"
[[ $(differing_pixels "$docs/preset-${presets[1]}.png" "$OUT/listed-file.png") -eq 0 ]] \
  || fail "orvandel-001.tree from the list does not show the tree it was saved from"
pass "a .tree file of the working folder is listed and opens its tree"

stop_app

# The previous release's "Weeping tree" preset, as that release wrote it, beside the picture it showed then.
start_app "$E2E_DIR/previous-release.tree"
settle 1
shot "$DRAW_WIN" "$OUT/previous-release.png"
diff=$(differing_pixels "$E2E_DIR/previous-release.png" "$OUT/previous-release.png")
[[ $diff -eq 0 ]] || fail "a recipe of the previous release differs from its picture in $diff pixels"
pass "a recipe written before the bending opens to the same picture"
stop_app
echo "all preset checks passed"
