#!/usr/bin/env bash
# The "More rules:" field as a person uses it: a seed typed, two extra rules typed on two lines (Enter starts
# the second, Escape ends the edit keeping both), Generate, S. The saved picture equals, pixel for pixel, the
# one orvandel-grow draws from the same values with the two rules given as --rule; the saved recipe keeps the
# two lines exactly. A line that does not parse is named on the status line with its number at Generate.
# Usage (under a display): more_rules.sh ORVANDEL_BINARY OUTPUT_DIR ORVANDEL_GROW_BINARY
set -euo pipefail
source "$(dirname "$0")/lib.sh"
grow=$(realpath "$3")
begin_e2e "$1" "$2"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

rule1='A -> F[+A][-A]FA'
rule2='F < A -> F[(A]F)A : 2'
start_app
type_into "${SEED_TEXT[@]}" "A" Tab
type_into "${MORE_RULES_TEXT[@]}" "$rule1" Return
xdotool type --delay 60 -- "$rule2"
sleep 0.2
xdotool key --delay 80 Escape
settle
click "${GENERATE[@]}"; settle 1
drawing_key s
wait_for_file orvandel-001.tree
shot "$CTRL_WIN" "$OUT/controls.png"
expected_line=$(printf 'more_rules = "%s\\n%s"' "$rule1" "$rule2")
grep -qxF -- "$expected_line" orvandel-001.tree || fail "the recipe does not keep the two lines: $(grep more_rules orvandel-001.tree)"
[[ $(non_white_pixels orvandel-001.png) -gt 1000 ]] || fail "the window's picture shows no tree"
pass "two rules typed on two lines, Escape ends the edit keeping them, and the recipe holds them"

env -u DISPLAY "$grow" --set 'seed="A"' --rule "$rule1" --rule "$rule2" --out "$scratch/grown" --name typed --quiet \
  || fail "orvandel-grow failed"
differing=$(differing_pixels orvandel-001.png grown/typed.png)
[[ "$differing" -eq 0 ]] || fail "$differing pixels differ between the window's PNG and orvandel-grow's with --rule"
cmp -s orvandel-001.obj grown/typed.obj || fail "the models differ"
pass "the window's tree equals orvandel-grow's with the same rules as --rule, pixel for pixel"

# A third line that does not parse: named with its number after Generate; the tree is the one without it.
click "${MORE_RULES_TEXT[@]}"
xdotool key --delay 80 ctrl+End Return
xdotool type --delay 60 -- "B C"
xdotool key --delay 80 Tab
settle
click "${GENERATE[@]}"; settle 1
shot "$CTRL_WIN" "$OUT/controls-refused.png"
crop "$OUT/controls-refused.png" "$STATUS_ROOM_AREA" "$OUT/status-refused.png"
[[ $(non_white_pixels "$OUT/status-refused.png") -gt 0 ]] || fail "no status line"
drawing_key s
wait_for_file orvandel-002.tree
grep -qxF -- "$(printf 'more_rules = "%s\\n%s\\nB C"' "$rule1" "$rule2")" orvandel-002.tree \
  || fail "the field does not keep the refused line: $(grep more_rules orvandel-002.tree)"
env -u DISPLAY "$grow" orvandel-002.tree --out "$scratch/grown" --quiet 2>"$OUT/grow.stderr" || fail "orvandel-grow failed"
grep -qF 'more_rules line 3 not used: no "->"' "$OUT/grow.stderr" || fail "orvandel-grow did not name line 3: $(cat "$OUT/grow.stderr")"
differing=$(differing_pixels orvandel-002.png grown/orvandel-002.png)
[[ "$differing" -eq 0 ]] || fail "$differing pixels differ for the recipe with a refused line"
pass "a line that does not parse is kept in the field, left out of the tree, and named by its number"
