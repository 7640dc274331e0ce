#!/usr/bin/env bash
# The control window holds still whatever the status line says: its geometry and the "Recipe" panel's place are
# the same at start-up, after Generate, after S ("Saved ..., ... and ....glb", two lines), after a long recipe
# error and after a save that names a very long folder; a text too long for the line is cut short and shown
# whole in a tooltip while the pointer is over it.
# Usage (under a display): steady.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# A working folder with a very long name: every failed save names it.
long_name=$(printf 'a-folder-with-a-very-long-name-%.0s' $(seq 1 6))
folder="$OUT/scratch/$long_name"
rm -rf "$OUT/scratch"
mkdir -p "$folder"
cd "$folder"
# Listed right after the presets (a name the list shows whole); the error names it and its long unknown key.
bad="bad-$(printf 'recipe-with-a-long-name-%.0s' $(seq 1 2)).tree"
printf 'orvandel-recipe 1\n%s = 1\n' "$(printf 'an_unknown_key_with_a_long_name_%.0s' $(seq 1 5))" >"$bad"

# What must not change from one state to the next: the window's geometry, the Recipe panel's title strip and
# its Open button.
record() {  # record NAME
  geometry "$CTRL_WIN" >"$OUT/steady-$1.geometry"
  shot "$CTRL_WIN" "$OUT/steady-$1.png"
  crop "$OUT/steady-$1.png" "$RECIPE_TITLE_AREA" "$OUT/steady-$1-title.png"
  crop "$OUT/steady-$1.png" "$OPEN_AREA" "$OUT/steady-$1-open.png"
  crop "$OUT/steady-$1.png" "$STATUS_ROOM_AREA" "$OUT/steady-$1-status.png"
}
same_as_start() {  # same_as_start NAME
  [[ $(cat "$OUT/steady-$1.geometry") == $(cat "$OUT/steady-start.geometry") ]] \
    || fail "after $1 the control window is $(cat "$OUT/steady-$1.geometry"), at start $(cat "$OUT/steady-start.geometry")"
  for part in title open; do
    [[ $(differing_pixels "$OUT/steady-start-$part.png" "$OUT/steady-$1-$part.png") -eq 0 ]] \
      || fail "after $1 the Recipe panel's $part moved or changed"
  done
  [[ $(differing_pixels "$OUT/steady-$2-status.png" "$OUT/steady-$1-status.png") -gt 50 ]] \
    || fail "the status line after $1 says what it said after $2"
}
away() {  # to an empty corner of the control window: no tooltip, no lit button
  read -r ax ay aw _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((ax + aw - 4)) $((ay + 4)); settle
}

start_app
away
record start
crop "$OUT/steady-start.png" "$STATUS_SECOND_LINE_AREA" "$OUT/steady-start-second-line.png"  # empty: the hint is one line
read -r _ _ width height < <(cat "$OUT/steady-start.geometry")
echo "control window at start: ${width}x${height}"

click "${GENERATE[@]}"; away
record generate
same_as_start generate start
# The default tree runs out of the window at the start view: the second line says so and names F.
crop "$OUT/steady-generate.png" "$STATUS_SECOND_LINE_AREA" "$OUT/steady-generate-second-line.png"
[[ $(differing_pixels "$OUT/steady-start-second-line.png" "$OUT/steady-generate-second-line.png") -gt 50 ]] \
  || fail "no mention of F after Generate"
drawing_key f
drawing_key r   # the same tree again, now fitted
away
shot "$CTRL_WIN" "$OUT/steady-generate-fitted.png"
crop "$OUT/steady-generate-fitted.png" "$STATUS_SECOND_LINE_AREA" "$OUT/steady-generate-fitted-second-line.png"
[[ $(differing_pixels "$OUT/steady-start-second-line.png" "$OUT/steady-generate-fitted-second-line.png") -eq 0 ]] \
  || fail "F mentioned after a run whose tree fits the window"
pass "after a Generate whose tree runs out of the window the status line mentions F, not once it fits"

drawing_key s
wait_for_file orvandel-001.glb
away
record save
same_as_start save generate
# The save names four files: the message takes both lines of its room.
crop "$OUT/steady-save.png" "$STATUS_SECOND_LINE_AREA" "$OUT/steady-save-second-line.png"
[[ $(differing_pixels "$OUT/steady-start-second-line.png" "$OUT/steady-save-second-line.png") -gt 50 ]] \
  || fail "the save's message is not on two lines"

# The bad recipe comes right after the presets; the list opens upwards, its last item right above the box.
presets=8
items=$((presets + 2))   # the presets, the bad recipe, orvandel-001.tree
click "${RECIPE_LIST[@]}"; settle
click "${RECIPE_LIST[0]}" $((RECIPE_LIST[1] - 15 - RECIPE_ITEM_HEIGHT * (items - 1 - presets)))
settle
click "${OPEN[@]}"; away
record error
[[ $(differing_pixels "$OUT/steady-start-title.png" "$OUT/steady-error-title.png") -eq 0 ]] || fail "error: title moved"
same_as_start error save
pass "start, Generate, S and a long recipe error: the control window ${width}x${height} throughout, the Recipe panel in place"

# Over the cut message: a tooltip shows the whole of it, over the window.
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + STATUS_ROOM[0])) $((wy + STATUS_ROOM[1])); settle
shot "$CTRL_WIN" "$OUT/steady-tooltip.png"
[[ $(differing_pixels "$OUT/steady-error.png" "$OUT/steady-tooltip.png") -gt 500 ]] \
  || fail "no tooltip over the cut message"
away
shot "$CTRL_WIN" "$OUT/steady-tooltip-gone.png"
[[ $(differing_pixels "$OUT/steady-error.png" "$OUT/steady-tooltip-gone.png") -eq 0 ]] \
  || fail "the tooltip stays after the pointer left"
pass "the whole message shows in a tooltip over the line, and goes with the pointer"

# The folder goes away: the next save fails and names the long folder.
cd "$OUT"
rm -rf "$OUT/scratch"
drawing_key s
away
record folder
same_as_start folder error
pass "a failed save naming a ${#folder}-character folder: the control window and the Recipe panel in place"

stop_app
echo "all steadiness checks passed"
