#!/usr/bin/env bash
# Recipes, as a person uses them: Generate with changed values, Play, Stop, a drag, S; then a new program
# started with `orvandel orvandel-001.tree` must show orvandel-001.png in its drawing window, pixel for pixel.
# A file that cannot be read leaves the defaults and says why on stderr; the program runs on.
# Usage (under a display): recipe.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# ---- a session: changed values, Generate, Play, Stop, a drag, S
start_app
type_into "${ITERATIONS_TEXT[@]}" 5 Return
type_into "${RULE1_SUCCESSOR_TEXT[@]}" "FF[+F]" Return
click "${GENERATE[@]}"; settle
click "${SHOW_LEAVES[@]}"; settle
click "${PLAY[@]}"; settle 1.5
click "${STOP[@]}"; settle
drag 1 250 300 310 270
drawing_key s
wait_for_file orvandel-001.tree
shot "$DRAW_WIN" "$OUT/session.png"
[[ $(differing_pixels orvandel-001.png "$OUT/session.png") -eq 0 ]] || fail "saved picture differs from the window"
[[ $(non_white_pixels orvandel-001.png) -gt 1000 ]] || fail "saved picture shows no tree"
grep -qx 'rule1_successor = "FF\[+F\]"' orvandel-001.tree || fail "the recipe lacks the typed rule"
grep -qx 'iterations = 5' orvandel-001.tree || fail "the recipe lacks the typed iterations"
grep -qx 'show_leaves = 1' orvandel-001.tree || fail "the recipe lacks the leaves"
cp orvandel-001.tree orvandel-001.png "$OUT/"
stop_app
pass "S writes orvandel-001.tree beside orvandel-001.png"

# ---- a new program opens it from the command line
start_app orvandel-001.tree
settle
shot "$DRAW_WIN" "$OUT/opened.png"
diff=$(differing_pixels orvandel-001.png "$OUT/opened.png")
[[ $diff -eq 0 ]] || fail "the opened recipe differs from orvandel-001.png in $diff pixels"
[[ ! -s "$OUT/app.stderr" ]] || fail "opening wrote to stderr: $(cat "$OUT/app.stderr")"
pass "orvandel orvandel-001.tree shows orvandel-001.png, 0 differing pixels"

# S in the opened program saves the same picture and the same recipe again.
drawing_key s
wait_for_file orvandel-002.tree
cmp -s orvandel-001.tree orvandel-002.tree || fail "the opened tree's recipe differs from the one it came from"
[[ $(differing_pixels orvandel-001.png orvandel-002.png) -eq 0 ]] || fail "the opened tree saves another picture"
stop_app
pass "saving the opened tree gives the same recipe and picture back"

# ---- files that cannot be read: the defaults, a reason on stderr, and the program runs on
start_app
shot "$DRAW_WIN" "$OUT/fresh.png"
shot "$CTRL_WIN" "$OUT/fresh-controls.png"
stop_app
printf 'orvandel-recipe 2\n' > newer.tree
mkdir folder.tree
for bad in newer.tree folder.tree missing.tree; do
  start_app "$bad"
  shot "$DRAW_WIN" "$OUT/bad-drawing.png"
  [[ $(differing_pixels "$OUT/fresh.png" "$OUT/bad-drawing.png") -eq 0 ]] || fail "$bad changed the drawing"
  grep -q "^Could not open $bad: " "$OUT/app.stderr" || fail "$bad: no reason on stderr"
  kill -0 "$APP_PID" || fail "$bad ended the program"
  click "${GENERATE[@]}"; settle
  shot "$DRAW_WIN" "$OUT/bad-generated.png"
  [[ $(non_white_pixels "$OUT/bad-generated.png") -gt 1000 ]] || fail "$bad: Generate draws nothing afterwards"
  stop_app
done
pass "a newer format, a directory and a missing file leave the defaults, say why on stderr, and the program runs on"

echo "all recipe checks passed"
