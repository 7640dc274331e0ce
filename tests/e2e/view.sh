#!/usr/bin/env bash
# Looking around the tree in the real drawing window, driven with xdotool as a person would: left drag turns,
# the wheel zooms, right and middle drag pan, F and a double click fit, Reset gives the start view; and the
# hint on the control window's status line. Usage (under a display): view.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

edge_room=10  # pixels a fitted tree keeps clear of every edge of the 600 x 600 drawing window

# Bounding box of every pixel that is not exactly white, as "left top right bottom" (inclusive pixels).
box() {
  "$convert_bin" "$1" -alpha off -format '%@' info: 2>/dev/null |
    awk -F'[x+]' '{print $3, $4, $3 + $1 - 1, $4 + $2 - 1}'
}

# Pixels that are not of an image's most common colour (the background of a line of text).
text_pixels() {
  "$convert_bin" "$1" -alpha off -format %c histogram:info:- |
    awk '{n = $1 + 0; total += n; if (n > most) most = n} END {print total - most}'
}

# ---- the hint, without changing the control window
start_app
read -r _ _ ctrl_w ctrl_h < <(geometry "$CTRL_WIN")
panels_area="${ctrl_w}x366+0+0"  # everything above the status line
shot "$CTRL_WIN" "$OUT/view-ctrl-start.png"
crop "$OUT/view-ctrl-start.png" "$STATUS_AREA" "$OUT/view-status-start.png"
[[ $(text_pixels "$OUT/view-status-start.png") -gt 100 ]] || fail "no hint on the status line"
pass "the status line shows the hint at start-up"

click "${GENERATE[@]}"
# Off the button, which stays lit while the pointer is over it, to an empty corner of the control window.
read -r cx cy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((cx + ctrl_w - 4)) $((cy + 4)); settle
shot "$DRAW_WIN" "$OUT/view-tree.png"
shot "$CTRL_WIN" "$OUT/view-ctrl-tree.png"
read -r _ _ w h < <(geometry "$CTRL_WIN")
[[ "$w $h" == "$ctrl_w $ctrl_h" ]] || fail "control window ${ctrl_w}x$ctrl_h with the hint, ${w}x$h without"
crop "$OUT/view-ctrl-tree.png" "$panels_area" "$OUT/view-panels-tree.png"
crop "$OUT/view-ctrl-start.png" "$panels_area" "$OUT/view-panels-start.png"
[[ $(differing_pixels "$OUT/view-panels-start.png" "$OUT/view-panels-tree.png") -eq 0 ]] || fail "panels moved"
crop "$OUT/view-ctrl-tree.png" "$STATUS_AREA" "$OUT/view-status-tree.png"
[[ $(differing_pixels "$OUT/view-status-start.png" "$OUT/view-status-tree.png") -gt 100 ]] \
  || fail "hint still shown beside a drawn tree"
pass "Generate replaces the hint with the counts; window size and panels unchanged"

# ---- left drag turns; the reverse drag gives the same picture back
drag 1 200 300 280 340
shot "$DRAW_WIN" "$OUT/view-turned.png"
[[ $(differing_pixels "$OUT/view-tree.png" "$OUT/view-turned.png") -gt 1000 ]] || fail "left drag does not turn"
drag 1 280 340 200 300
shot "$DRAW_WIN" "$OUT/view-turned-back.png"
[[ $(differing_pixels "$OUT/view-tree.png" "$OUT/view-turned-back.png") -eq 0 ]] || fail "reverse drag not back"
pass "a left drag turns the tree and the reverse drag restores the picture"

# ---- F fits the whole tree, clear of the edges and at least half the window high
drawing_key f
shot "$DRAW_WIN" "$OUT/view-fit.png"
read -r left top right bottom < <(box "$OUT/view-fit.png")
(( left >= edge_room && top >= edge_room && right <= 599 - edge_room && bottom <= 599 - edge_room )) \
  || fail "fitted tree at $left,$top..$right,$bottom"
(( bottom - top + 1 >= 300 )) || fail "fitted tree only $((bottom - top + 1)) pixels high"
pass "F fits the tree: $left,$top..$right,$bottom"

# ---- the wheel zooms in; a double click fits again
xdotool mousemove $(over_drawing 300 300) sleep 0.1 click 4 sleep 0.1 click 4
settle
shot "$DRAW_WIN" "$OUT/view-zoomed.png"
read -r zl zt zr zb < <(box "$OUT/view-zoomed.png")
(( zr - zl > right - left && zb - zt > bottom - top )) || fail "wheel in: $zl,$zt..$zr,$zb not larger"
pass "wheel in enlarges the tree on screen"

xdotool mousemove $(over_drawing 300 300) sleep 0.1 click --repeat 2 --delay 60 1
settle
shot "$DRAW_WIN" "$OUT/view-double-click.png"
[[ $(differing_pixels "$OUT/view-fit.png" "$OUT/view-double-click.png") -eq 0 ]] || fail "double click does not fit"
pass "a double click fits as F does"

# ---- right drag moves the tree with the pointer, middle drag too
drag 3 300 300 360 340
shot "$DRAW_WIN" "$OUT/view-panned.png"
read -r pl pt _ _ < <(box "$OUT/view-panned.png")
(( pl > left + 30 && pt > top + 20 )) || fail "right drag right and down moved the tree to $pl,$pt from $left,$top"
drag 2 360 340 300 300
shot "$DRAW_WIN" "$OUT/view-panned-back.png"
read -r bl bt _ _ < <(box "$OUT/view-panned-back.png")
(( bl < pl - 30 && bt < pt - 20 )) || fail "middle drag back left the tree at $bl,$bt"
pass "right and middle drags move the tree with the pointer"

# ---- a drag while the tree spins: the spin goes on after it
click "${PLAY[@]}"
drag 1 300 300 360 300
shot "$DRAW_WIN" "$OUT/view-spin1.png"; settle
shot "$DRAW_WIN" "$OUT/view-spin2.png"
click "${STOP[@]}"; settle
[[ $(differing_pixels "$OUT/view-spin1.png" "$OUT/view-spin2.png") -gt 0 ]] || fail "spin stopped by a drag"
pass "the tree spins on after a drag"

# ---- Reset: the start view and the hint again
click "${RESET[@]}"; settle
shot "$DRAW_WIN" "$OUT/view-reset.png"
[[ $(non_white_pixels "$OUT/view-reset.png") -eq 0 ]] || fail "Reset: drawing not white"
shot "$CTRL_WIN" "$OUT/view-ctrl-reset.png"
crop "$OUT/view-ctrl-reset.png" "$STATUS_AREA" "$OUT/view-status-reset.png"
# The hint as at the start ("Drag to turn, wheel to zoom, F to fit", 37 characters of 7 pixels), now followed by
# the undo that Reset can be taken back with.
read -r _ status_h status_x status_y <<< "$(echo "$STATUS_AREA" | tr 'x+' '  ')"
hint_area="$((37 * 7))x$status_h+$status_x+$status_y"
crop "$OUT/view-ctrl-start.png" "$hint_area" "$OUT/view-hint-start.png"
crop "$OUT/view-ctrl-reset.png" "$hint_area" "$OUT/view-hint-reset.png"
[[ $(differing_pixels "$OUT/view-hint-start.png" "$OUT/view-hint-reset.png") -eq 0 ]] || fail "no hint after Reset"
[[ $(differing_pixels "$OUT/view-status-start.png" "$OUT/view-status-reset.png") -gt 50 ]] \
  || fail "the hint after Reset does not mention undo"
click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/view-after-reset.png"
stop_app

# The same second tree in a fresh run, which never left the start view.
start_app
click "${GENERATE[@]}"; settle
click "${GENERATE[@]}"; settle
shot "$DRAW_WIN" "$OUT/view-fresh.png"
stop_app
[[ $(differing_pixels "$OUT/view-after-reset.png" "$OUT/view-fresh.png") -eq 0 ]] || fail "Reset did not give the start view"
pass "Reset gives the start view and the hint back"

echo "all view checks passed"
