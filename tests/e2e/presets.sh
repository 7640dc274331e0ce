#!/usr/bin/env bash
# The "Recipe" panel, as a person uses it: each bundled preset chosen from the drop-down and opened shows the
# picture the README shows for it (docs/preset-*.png, taken from this test's screenshots), pixel for pixel; a
# .tree file saved into the working folder appears in the list and opens as well. Nothing above the panel moves.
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
presets=(default bush tall-narrow weeping sparse dense fern windswept)
# The list opens upwards from its box; its last item sits right above the box, one row per item above that.
LAST_ITEM_Y=$((RECIPE_LIST[1] - 15))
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
done
shot "$CTRL_WIN" "$OUT/controls-opened.png"
pass "each of the ${#presets[@]} presets opened from the drop-down shows its README picture"

# Nothing above the status line moved or changed size: the windows' tops are equal while the defaults show
# (the Recipe panel came below everything that was there before).
read -r _ _ width _ < <(geometry "$CTRL_WIN")
[[ $width -eq $(identify -format '%w' "$docs/control-window.png") ]] || fail "the control window changed its width"

# A recipe saved into the working folder is listed after the presets and opens the same tree.
choose 3 "${#presets[@]}"
click "${OPEN[@]}"; settle 1
drawing_key s
for _ in $(seq 1 50); do [[ -e orvandel-001.tree ]] && break; sleep 0.1; done
[[ -e orvandel-001.tree ]] || fail "S wrote no recipe"
choose 0 $((${#presets[@]} + 1))
click "${OPEN[@]}"; settle 1
choose "${#presets[@]}" $((${#presets[@]} + 1))
click "${OPEN[@]}"; settle 1
shot "$DRAW_WIN" "$OUT/listed-file.png"
[[ $(differing_pixels "$docs/preset-weeping.png" "$OUT/listed-file.png") -eq 0 ]] \
  || fail "orvandel-001.tree from the list does not show the tree it was saved from"
pass "a .tree file of the working folder is listed and opens its tree"

stop_app
echo "all preset checks passed"
