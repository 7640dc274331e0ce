#!/usr/bin/env bash
# Drives the real orvandel binary as a person would: clicks and types with xdotool into its two windows and
# reads the drawing back from screenshots. Usage (under a display): e2e.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# Colours as drawn: the trunk (depth 1 of a 6-step tree) and the leaves' two colours.
trunk_colour="rgb(134,81,22)"
leaf_colour="rgb(62,101,21)"

# ---- windows, and nothing drawn before Generate
start_app --unused-argument
read -r x y w h < <(geometry "$DRAW_WIN")
[[ "$x $y $w $h" == "150 50 600 600" ]] || fail "drawing window at $x,$y size ${w}x$h"
read -r x y w h < <(geometry "$CTRL_WIN")
[[ "$x $y" == "800 50" ]] || fail "control window at $x,$y"
pass "windows 'Orvandel' at (150, 50) 600x600 and 'Orvandel options' at (800, 50)"

shot "$DRAW_WIN" "$OUT/start.png"
[[ $(non_white_pixels "$OUT/start.png") -eq 0 ]] || fail "drawing not white before Generate"
pass "white before any Generate"

# ---- Generate, leaves, Play, Stop, Reset
click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/tree.png"
[[ $(pixels_near "$OUT/tree.png" "$trunk_colour" 2) -gt 50 ]] || fail "no trunk colour after Generate"
[[ $(pixels_near "$OUT/tree.png" "$leaf_colour" 8) -eq 0 ]] || fail "leaf green while leaves are off"
pass "Generate draws a tree in branch colours"

click "${SHOW_LEAVES[@]}"; settle
shot "$DRAW_WIN" "$OUT/leaves.png"
[[ $(pixels_near "$OUT/leaves.png" "$leaf_colour" 8) -gt 20 ]] || fail "no leaf green with Show leaves"
[[ $(pixels_near "$OUT/leaves.png" "$trunk_colour" 2) -gt 50 ]] || fail "tree gone after Show leaves"
pass "Show leaves adds leaf green to the same tree"

click "${PLAY[@]}"; settle
shot "$DRAW_WIN" "$OUT/play1.png"; settle 0.5
shot "$DRAW_WIN" "$OUT/play2.png"
[[ $(differing_pixels "$OUT/play1.png" "$OUT/play2.png") -gt 0 ]] || fail "Play: tree does not turn"
pass "Play turns the tree"

click "${STOP[@]}"; settle
shot "$DRAW_WIN" "$OUT/stop1.png"; settle 0.5
shot "$DRAW_WIN" "$OUT/stop2.png"
[[ $(differing_pixels "$OUT/stop1.png" "$OUT/stop2.png") -eq 0 ]] || fail "Stop: tree still turns"
pass "Stop freezes it"

click "${RESET[@]}"; settle
shot "$DRAW_WIN" "$OUT/reset.png"
[[ $(non_white_pixels "$OUT/reset.png") -eq 0 ]] || fail "Reset: drawing not white"
pass "Reset empties the drawing"

# ---- typed values: 9 in Iterations: is stored as 7 (the field then looks as if 7 had been typed)
type_into "${ITERATIONS_TEXT[@]}" 9 Return
shot "$CTRL_WIN" "$OUT/iter9.png"
type_into "${ITERATIONS_TEXT[@]}" 7 Return
shot "$CTRL_WIN" "$OUT/iter7.png"
crop "$OUT/iter9.png" "$ITERATIONS_FIELD_AREA" "$OUT/iter9-field.png"
crop "$OUT/iter7.png" "$ITERATIONS_FIELD_AREA" "$OUT/iter7-field.png"
[[ $(differing_pixels "$OUT/iter9-field.png" "$OUT/iter7-field.png") -eq 0 ]] || fail "9 in Iterations: not held to 7"
pass "9 typed into Iterations: is held to 7"

# The seed as typed, without Enter: "F" grows one straight trunk.
click "${RESET[@]}"; settle
type_into "${SEED_TEXT[@]}" F
click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/seed-f.png"
read -r ew eh < <(drawing_extent "$OUT/seed-f.png")
(( ew <= 8 && eh >= 50 )) || fail "seed typed without Enter not used (drawing ${ew}x$eh)"
pass "Generate uses the seed as typed, without Enter"

# ---- a tree past the memory budget: a message, and the program keeps responding
click "${RESET[@]}"; settle
shot "$CTRL_WIN" "$OUT/status-empty.png"
type_into "${RULE2_SUCCESSOR_TEXT[@]}" XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX Return
type_into "${ITERATIONS_TEXT[@]}" 7 Return
click "${GENERATE[@]}"; settle 1
shot "$CTRL_WIN" "$OUT/status-too-large.png"
crop "$OUT/status-empty.png" "$STATUS_AREA" "$OUT/status-empty-line.png"
crop "$OUT/status-too-large.png" "$STATUS_AREA" "$OUT/status-too-large-line.png"
[[ $(differing_pixels "$OUT/status-empty-line.png" "$OUT/status-too-large-line.png") -gt 100 ]] \
  || fail "no message for a tree past the budget"
shot "$DRAW_WIN" "$OUT/too-large.png"
[[ $(non_white_pixels "$OUT/too-large.png") -eq 0 ]] || fail "something drawn for a tree past the budget"
kill -0 "$APP_PID" || fail "program died on a tree past the budget"
click "${RESET[@]}"; click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/after-too-large.png"
[[ $(pixels_near "$OUT/after-too-large.png" "$trunk_colour" 2) -gt 50 ]] || fail "no tree after a tree past the budget"
pass "a tree past the budget shows a message and the program goes on"

# ---- Quit ends the process with status 0
click "${QUIT[@]}"
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP_PID" 2>/dev/null; then fail "Quit: still running"; fi
status=0; wait "$APP_PID" || status=$?
APP_PID=
[[ $status -eq 0 ]] || fail "Quit: exit status $status"
pass "Quit ends the process with status 0"

# ---- the same clicks in two runs give the same pictures
for run in 1 2; do
  start_app
  click "${GENERATE[@]}"; settle
  click "${SHOW_LEAVES[@]}"; click "${GENERATE[@]}"; settle
  shot "$DRAW_WIN" "$OUT/repeat$run.png"
  stop_app
done
[[ $(differing_pixels "$OUT/repeat1.png" "$OUT/repeat2.png") -eq 0 ]] || fail "two runs differ"
pass "the same clicks in two runs give identical screenshots"

echo "all end-to-end checks passed"
