#!/usr/bin/env bash
# Regrowing as a person does it: Generate, change "Branch theta max:", then R over the drawing window, and
# live regrowing (L) that follows a spinner click without Generate. Each picture must equal that of a fresh
# run that typed the same value before its Generate. Usage (under a display): regrow.sh ORVANDEL OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# Keys go to the window under the pointer: there is no window manager, so focus follows the pointer.
key_over_drawing() {
  read -r dx dy dw dh < <(geometry "$DRAW_WIN")
  xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2)) sleep 0.1 key "$1"
  settle
}

# A fresh run that types theta max before its first Generate; the picture goes to FILE.
fresh_tree() {
  local theta_max=$1 file=$2
  start_app
  click "${SHOW_LEAVES[@]}"
  type_into "${THETA_MAX_TEXT[@]}" "$theta_max" Return
  click "${GENERATE[@]}"; settle
  shot "$DRAW_WIN" "$file"
  stop_app
}

# ---- Generate, change theta max, R
start_app
click "${SHOW_LEAVES[@]}"
key_over_drawing r
shot "$DRAW_WIN" "$OUT/regrow-before-generate.png"
[[ $(non_white_pixels "$OUT/regrow-before-generate.png") -eq 0 ]] || fail "R grew something before any Generate"
pass "R before any Generate does nothing"

click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/regrow-theta-35.png"
type_into "${THETA_MAX_TEXT[@]}" 20   # no Enter: R ends the edit, as Generate does
shot "$DRAW_WIN" "$OUT/regrow-typed-20.png"
[[ $(differing_pixels "$OUT/regrow-theta-35.png" "$OUT/regrow-typed-20.png") -eq 0 ]] \
  || fail "the tree changed on an edit, before R"
key_over_drawing r
shot "$DRAW_WIN" "$OUT/regrow-theta-20.png"
[[ $(differing_pixels "$OUT/regrow-theta-35.png" "$OUT/regrow-theta-20.png") -gt 0 ]] || fail "R changed nothing"

# ---- L on: the status line says so, and a spinner click regrows without Generate
shot "$CTRL_WIN" "$OUT/regrow-status-off.png"
key_over_drawing l
shot "$CTRL_WIN" "$OUT/regrow-status-live.png"
crop "$OUT/regrow-status-off.png" "$STATUS_AREA" "$OUT/regrow-status-off-line.png"
crop "$OUT/regrow-status-live.png" "$STATUS_AREA" "$OUT/regrow-status-live-line.png"
[[ $(differing_pixels "$OUT/regrow-status-off-line.png" "$OUT/regrow-status-live-line.png") -gt 50 ]] \
  || fail "the status line does not say that live regrowing is on"
pass "L: the status line says live regrowing is on"

click "${THETA_MAX_DOWN[@]}"; settle
shot "$DRAW_WIN" "$OUT/regrow-live-19.png"
[[ $(differing_pixels "$OUT/regrow-theta-20.png" "$OUT/regrow-live-19.png") -gt 0 ]] \
  || fail "live regrowing: a spinner click changed nothing"
kill -0 "$APP_PID" || fail "program died"
stop_app

# ---- the same pictures from fresh runs that typed the values before Generate
fresh_tree 20 "$OUT/regrow-fresh-20.png"
[[ $(differing_pixels "$OUT/regrow-theta-20.png" "$OUT/regrow-fresh-20.png") -eq 0 ]] \
  || fail "R after theta max 20 differs from a fresh run with 20 typed before Generate"
pass "Generate, theta max 20, R: the picture of a fresh run with 20 typed before Generate"

fresh_tree 19 "$OUT/regrow-fresh-19.png"
[[ $(differing_pixels "$OUT/regrow-live-19.png" "$OUT/regrow-fresh-19.png") -eq 0 ]] \
  || fail "live regrowing at theta max 19 differs from a fresh run with 19 typed before Generate"
pass "L, one click down on theta max: regrown without Generate, as a fresh run with 19"

echo "all regrowing checks passed"
