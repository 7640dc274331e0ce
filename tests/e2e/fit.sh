#!/usr/bin/env bash
# F on trees from a single segment to a tree some 50 units tall, in the real drawing window: every drawn pixel
# inside the window with the fit's margin (24 of 600 pixels, less half a line's width), the tight sides at
# about that margin, and the tree at least 80% of the window's height or width. Usage (under a display):
# fit.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

least_room=20  # pixels: the margin less half the widest line and a pixel of rounding
most_room=30   # pixels: a tight side keeps no more than about the margin
least_share=480  # pixels: 80% of the window

# Bounding box of every pixel that is not exactly white, as "left top right bottom" (inclusive pixels).
box() {
  "$convert_bin" "$1" -alpha off -format '%@' info: 2>/dev/null |
    awk -F'[x+]' '{print $3, $4, $3 + $1 - 1, $4 + $2 - 1}'
}

# Generate, then the pointer off the button to a corner of the control window, so the click is taken in full
# before the drawing window gets a key.
generate() {
  click "${GENERATE[@]}"
  read -r cx cy cw _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((cx + cw - 4)) $((cy + 4))
  settle "${1:-0.5}"
}

fit_and_check() {
  local name=$1
  xdotool mousemove 450 350 sleep 0.2 key f
  settle 1
  shot "$DRAW_WIN" "$OUT/fit-$name.png"
  read -r left top right bottom < <(box "$OUT/fit-$name.png")
  local room_right=$((599 - right)) room_bottom=$((599 - bottom))
  (( left >= least_room && top >= least_room && room_right >= least_room && room_bottom >= least_room )) \
    || fail "$name: tree at $left,$top..$right,$bottom, closer than $least_room pixels to an edge"
  local width=$((right - left + 1)) height=$((bottom - top + 1))
  (( width >= least_share || height >= least_share )) || fail "$name: tree only ${width}x$height pixels"
  (( (top <= most_room && room_bottom <= most_room) || (left <= most_room && room_right <= most_room) )) \
    || fail "$name: no side tight: $left,$top..$right,$bottom"
  pass "F fits $name: $left,$top..$right,$bottom"
}

start_app

# A single segment: the seed F, rewritten to itself. An F is drawn with the length drawn at the F before it,
# which for the very first F after start-up is none: the second Generate gives the segment a length.
type_into "${SEED_TEXT[@]}" F Return
type_into "${RULE1_SUCCESSOR_TEXT[@]}" F Return
type_into "${ITERATIONS_TEXT[@]}" 1 Return
generate
generate
fit_and_check one-segment
stop_app

# The default tree at 1 and at 7 iterations, the latter with its leaves.
start_app
type_into "${ITERATIONS_TEXT[@]}" 1 Return
generate
fit_and_check default-1
type_into "${ITERATIONS_TEXT[@]}" 7 Return
click "${SHOW_LEAVES[@]}"; settle
generate 2
fit_and_check default-7-leaves
stop_app

# Rule 1 "FFFFFFFFFFF" at 4 iterations: a tree about 50 units tall, far outside the start-up view.
start_app
type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
type_into "${ITERATIONS_TEXT[@]}" 4 Return
generate 2
fit_and_check tall-4
stop_app

echo "all fit checks passed"
