#!/usr/bin/env bash
# Typing into the control window as a fast typist does: keys that overlap across a Tab all land, and a float
# field that is only passed through keeps its value bit for bit (the same tree as a run that never touched it).
# Usage (under a display): typing.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"
cd "$OUT"   # a scratch directory: nothing is written into the checkout

# Slow frames first (a large spinning tree with leaves), where lost keys showed most.
busy() {
  click "${SHOW_LEAVES[@]}"
  click "${GENERATE[@]}"; settle
  click "${PLAY[@]}"; settle
}

# ---- Tab then q, the keys overlapping: q replaces the next field's text ("FF" after "Seed: " is "->" of rule 1),
# so the seed F grows into nothing and the drawing stays white.
start_app
busy
for attempt in 1 2 3; do
  type_into "${SEED_TEXT[@]}" F
  xdotool keydown Tab keydown q sleep 0.05 keyup Tab keyup q
  settle 0.3
  click "${STOP[@]}"
  click "${GENERATE[@]}"; settle
  shot "$DRAW_WIN" "$OUT/tab-q-$attempt.png"
  [[ $(non_white_pixels "$OUT/tab-q-$attempt.png") -eq 0 ]] || fail "q typed while Tab was held was lost (try $attempt)"
  # Back to a spinning tree for the next try.
  type_into "${RULE1_SUCCESSOR_TEXT[@]}" FF Return
  type_into "${SEED_TEXT[@]}" X Return
  click "${GENERATE[@]}"; click "${PLAY[@]}"; settle
done
pass "a key pressed while Tab is still held lands in the next field"
stop_app

# ---- a float passed through (click, Enter; click, Tab) keeps the value typed before: the same tree as a run
# that typed it once.
for run in 1 2; do
  start_app
  type_into "${LENGTH_MIN_TEXT[@]}" 0.1234 Return
  type_into "${LENGTH_MAX_TEXT[@]}" 0.1234 Return
  if [[ $run == 2 ]]; then
    click "${LENGTH_MIN_TEXT[@]}"; xdotool key Return; settle 0.3
    click "${LENGTH_MAX_TEXT[@]}"; xdotool key Tab; settle 0.3
    click "${LENGTH_MIN_TEXT[@]}"; xdotool key Tab; settle 0.3
  fi
  click "${GENERATE[@]}"; settle
  shot "$DRAW_WIN" "$OUT/kept$run.png"
  shot "$CTRL_WIN" "$OUT/kept-panel$run.png"
  stop_app
done
[[ $(non_white_pixels "$OUT/kept1.png") -gt 0 ]] || fail "no tree drawn with lengths 0.1234"
[[ $(differing_pixels "$OUT/kept1.png" "$OUT/kept2.png") -eq 0 ]] || fail "passing through a float field changed the tree"
pass "a float field passed through keeps its value: identical trees"

echo "all typing checks passed"
