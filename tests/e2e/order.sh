#!/usr/bin/env bash
# Actions in the order they were made, read back from the saved sets: input that comes in while a long save
# runs (a Reset, a typed value, another S) acts after it, in order; and a burst of typing followed at once by S
# in the drawing window is saved whole.
# Usage (under a display): order.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"   # S saves into the working directory
fresh_scratch() { rm -rf "$scratch"; mkdir -p "$scratch"; cd "$scratch"; }

pointer_to_drawing() {
  read -r dx dy dw dh < <(geometry "$DRAW_WIN")
  xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2))
}
header_of() { grep -m1 "^# $2" "$1" | sed "s/^# $2 //"; }
wait_for() { for _ in $(seq 1 600); do [[ -e "$1" ]] && return 0; sleep 0.1; done; fail "no $1"; }

# The 1.77-million-segment line tree (every F becomes eleven, six times): a save of it takes seconds.
grow_line_tree() {
  type_into "${SEED_TEXT[@]}" F Return
  type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
  type_into "${ITERATIONS_TEXT[@]}" 6 Return
  click "${GENERATE[@]}"
  for _ in $(seq 1 200); do   # the Generate has ended once the drawing shows the line
    sleep 0.3
    shot "$DRAW_WIN" "$OUT/line.png"
    [[ $(non_white_pixels "$OUT/line.png") -gt 100 ]] && { settle; return 0; }
  done
  fail "the line tree never showed"
}
line_segments=1771561

# ---- S, Reset during the save, S: the first set holds the tree, the second the empty drawing
fresh_scratch
start_app
grow_line_tree
pointer_to_drawing; sleep 0.2; xdotool key s
sleep 0.3
click "${RESET[@]}"
[[ ! -e orvandel-001.obj ]] || fail "the save was over before Reset was clicked: no save long enough here"
pointer_to_drawing; sleep 0.1; xdotool key s
wait_for orvandel-002.obj; settle
grep -qx "# $line_segments segments (l), 0 leaves (f), $((2 * line_segments)) vertices (v)" orvandel-001.obj \
  || fail "set 001 does not hold the line tree: $(sed -n 2p orvandel-001.obj)"
grep -qx "# 0 segments (l), 0 leaves (f), 0 vertices (v)" orvandel-002.obj \
  || fail "set 002 is not the empty drawing after Reset: $(grep -m1 segments orvandel-002.obj)"
[[ $(non_white_pixels orvandel-002.png) -eq 0 ]] || fail "set 002's picture is not white"
pass "S, then Reset during the save, then S: set 001 the tree, set 002 the empty drawing"
stop_app

# ---- S, during the save theta max 20 typed and Return, S: the second set's header says 20
fresh_scratch
start_app
grow_line_tree
pointer_to_drawing; sleep 0.2; xdotool key s
sleep 0.3
click "${THETA_MAX_TEXT[@]}"; xdotool key --delay 30 ctrl+a; xdotool type --delay 30 20; xdotool key Return
[[ ! -e orvandel-001.obj ]] || fail "the save was over before the value was typed: no save long enough here"
pointer_to_drawing; sleep 0.1; xdotool key s
wait_for orvandel-002.obj; settle
[[ "$(header_of orvandel-001.obj "Branch theta min:")" == "10 max: 35 (degrees)" ]] \
  || fail "set 001: theta $(header_of orvandel-001.obj "Branch theta min:")"
[[ "$(header_of orvandel-002.obj "Branch theta min:")" == "10 max: 20 (degrees)" ]] \
  || fail "set 002: theta $(header_of orvandel-002.obj "Branch theta min:"), not max 20"
pass "S, then theta max 20 typed during the save, then S: set 001 says 35, set 002 says 20"
stop_app

# ---- a 151-character rule typed at full speed, then S at once, ten times
fresh_scratch
start_app
rule=""
for _ in $(seq 1 16); do rule+="F[+FX]-X)"; done   # 144 characters
rule+="(F-X)[X"                                     # and 7 more
[[ ${#rule} -eq 151 ]] || fail "the test's rule has ${#rule} characters"
for run in $(seq 1 10); do
  click "${RULE3_SUCCESSOR_TEXT[@]}"
  xdotool key ctrl+a
  xdotool type --delay 0 -- "$rule"
  pointer_to_drawing; xdotool key s
  model=$(printf 'orvandel-%03d.obj' "$run")
  wait_for "$model"
  saved=$(header_of "$model" "Rule 3:")
  [[ "$saved" == "\"X\" -> \"$rule\"" ]] || fail "run $run saved $(( ${#saved} - 11 )) characters: $saved"
done
pass "151 characters typed at full speed, then S at once: all of them saved, ten times out of ten"
stop_app
