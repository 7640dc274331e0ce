#!/usr/bin/env bash
# Recipes at their edges, as a person meets them: a start writes no file (no shader cache either); a seed of
# 81,920 bytes made by doubling with Ctrl+A, Ctrl+C, End, Ctrl+V is saved by S and opens again exactly; file
# names with "##" are shown as they are in the Recipe list and its box.
# Usage (under a display): recipe_edges.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch/home"
cd "$scratch"

# ---- a start, Generate and Quit write nothing: HOME is empty afterwards
# Mesa finds its cache folder through XDG_CACHE_HOME, else the password entry (not HOME).
HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/cache" start_app
click "${GENERATE[@]}"; settle
stop_app
left=$(find "$scratch/home" -mindepth 1 | head -5)
[[ -z "$left" ]] || fail "the program wrote under HOME: $left"
pass "a start and a Generate write nothing under HOME (no shader cache)"

# ---- an 81,920-byte seed, doubled fourteen times, saved and opened again
start_app
type_into "${ITERATIONS_TEXT[@]}" 1 Return
type_into "${SEED_TEXT[@]}" 'F[+F]'
for _ in $(seq 1 14); do
  xdotool key --delay 60 ctrl+a ctrl+c End ctrl+v
  sleep 0.15
done
xdotool key Return; settle
click "${GENERATE[@]}"; settle 2
drawing_key s
wait_for_file orvandel-001.tree
seed_line=$(grep '^seed = ' orvandel-001.tree)
[[ ${#seed_line} -eq $((81920 + 9)) ]] || fail "the saved seed line is ${#seed_line} bytes, not 81,929"
stop_app
start_app orvandel-001.tree
settle 2
[[ ! -s "$OUT/app.stderr" ]] || fail "the saved recipe was refused: $(cut -c1-300 "$OUT/app.stderr")"
shot "$DRAW_WIN" "$OUT/big-seed-opened.png"
diff=$(differing_pixels orvandel-001.png "$OUT/big-seed-opened.png")
[[ $diff -eq 0 ]] || fail "the opened 81,920-byte seed differs from its picture in $diff pixels"
drawing_key s
wait_for_file orvandel-002.tree
cmp -s orvandel-001.tree orvandel-002.tree || fail "saving the opened tree gives another recipe"
stop_app
pass "an 81,920-byte seed is saved by S and opens to the same picture and recipe"

# ---- names with "##": each row shows its whole name; the box shows the chosen one
# The width of the dark text in an area of a screenshot, in pixels (1 when there is none).
text_width() {
  "$convert_bin" "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -negate -trim -format '%w' info: 2>/dev/null
}
rm -f orvandel-00*
for name in 'oak##1.tree' 'oak##2.tree' '###weep.tree' 'oak.tree'; do printf 'x\n' > "$name"; done
start_app
click "${RECIPE_LIST[@]}"; settle
shot "$CTRL_WIN" "$OUT/recipe-list-hash-names.png"
# The list opens upwards from the box: the last rows are oak.tree, oak##2.tree, oak##1.tree, ###weep.tree.
row_area() { echo "240x$RECIPE_ROW_HEIGHT+16+$((RECIPE_LAST_ROW_Y - $1 * RECIPE_ROW_HEIGHT))"; }
plain=$(text_width "$OUT/recipe-list-hash-names.png" "$(row_area 0)")
second=$(text_width "$OUT/recipe-list-hash-names.png" "$(row_area 1)")
first=$(text_width "$OUT/recipe-list-hash-names.png" "$(row_area 2)")
weep=$(text_width "$OUT/recipe-list-hash-names.png" "$(row_area 3)")
echo "text widths: oak.tree $plain, oak##2.tree $second, oak##1.tree $first, ###weep.tree $weep"
(( plain > 30 && first > plain + 20 && second == first && weep > plain + 20 )) ||
  fail "the rows do not show the whole names (widths $plain $first $second $weep)"
"$convert_bin" "$OUT/recipe-list-hash-names.png" -crop "$(row_area 1)" +repage "$OUT/row-oak2.png"
"$convert_bin" "$OUT/recipe-list-hash-names.png" -crop "$(row_area 2)" +repage "$OUT/row-oak1.png"
[[ $(differing_pixels "$OUT/row-oak1.png" "$OUT/row-oak2.png") -gt 0 ]] || fail "oak##1.tree and oak##2.tree look alike"
# Choose ###weep.tree: the box shows it whole.
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + 60)) $((wy + RECIPE_LAST_ROW_Y - 3 * RECIPE_ROW_HEIGHT + RECIPE_ROW_HEIGHT / 2)) sleep 0.1 click 1
settle
shot "$CTRL_WIN" "$OUT/recipe-box-hash-name.png"
box=$(text_width "$OUT/recipe-box-hash-name.png" "$RECIPE_BOX_TEXT_AREA")
(( box == weep )) || fail "the box shows ###weep.tree $box pixels wide, the list $weep"
stop_app
pass "names with ## are shown whole in the Recipe list and its box"
# ---- a folder of 500 recipes: the open list scrolls with the wheel
rm -f ./*.tree
for i in $(seq -w 1 500); do printf 'x\n' > "r$i.tree"; done
start_app
click "${RECIPE_LIST[@]}"; settle
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + 100)) $((wy + RECIPE_LAST_ROW_Y - 5 * RECIPE_ROW_HEIGHT)) sleep 0.2
settle
shot "$CTRL_WIN" "$OUT/list-500.png"   # with the row under the pointer lit, as after the wheel
for _ in $(seq 1 10); do xdotool click 5; sleep 0.1; done
settle
shot "$CTRL_WIN" "$OUT/list-500-scrolled.png"
moved=$(differing_pixels "$OUT/list-500.png" "$OUT/list-500-scrolled.png" || true)  # compare fails when they differ
[[ $moved -gt 5000 ]] || fail "the list did not scroll with the wheel ($moved pixels changed)"
xdotool key Escape; settle
stop_app
pass "the Recipe list of a folder of 500 recipes scrolls with the wheel ($moved pixels changed)"
echo "all recipe edge checks passed"
