#!/usr/bin/env bash
# Undo and redo where they meet long work and typing, as a person meets them: Escape while an undo or a redo
# grows the 11.7-million-segment tree leaves the history, the values and the picture as they were, and the
# next Ctrl+Z or Ctrl+Y takes the very step the stopped one was taking; an undo that changes only the view or
# the values grows nothing (it is done before an Escape pressed at once could matter); Ctrl+Z over the drawing
# window while a field is being typed into undoes the typing, not a step of the history.
# Usage (under a display): undo_stop.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# Escape this long after the key: the big tree takes seconds to grow and to go to GL.
escape_after=${UNDO_ESCAPE_SECONDS:-1.5}

rest_pointer() {
  read -r cx cy cw _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((cx + cw - 4)) $((cy + 4))
  settle
}
panels_area=""
panels() {  # panels NAME: the panels above the status line, as $OUT/NAME-panels.png
  rest_pointer
  shot "$CTRL_WIN" "$OUT/$1-controls.png"
  crop "$OUT/$1-controls.png" "$panels_area" "$OUT/$1-panels.png"
}
same_panels() {  # same_panels EXPECTED NOW WHAT
  panels "$2"
  local p
  p=$(differing_pixels "$OUT/$1-panels.png" "$OUT/$2-panels.png" || true)
  [[ $p -eq 0 ]] || fail "$3: $p panel pixels differ from $1"
}
same_drawing() {  # same_drawing EXPECTED NOW WHAT: the drawing as it stands once it has stopped changing
  local d
  shot "$DRAW_WIN" "$OUT/$2.png"
  for _ in $(seq 1 100); do
    sleep 0.3
    shot "$DRAW_WIN" "$OUT/$2-again.png"
    [[ $(differing_pixels "$OUT/$2.png" "$OUT/$2-again.png") -eq 0 ]] && break
    cp "$OUT/$2-again.png" "$OUT/$2.png"
  done
  d=$(differing_pixels "$OUT/$1.png" "$OUT/$2.png" || true)
  [[ $d -eq 0 ]] || fail "$3: $d drawing pixels differ from $1"
}
# A key over the drawing window, then Escape over it after escape_after seconds.
key_then_escape() {
  xdotool mousemove $(over_drawing 300 300) sleep 0.1 key "$1" sleep "$escape_after" key Escape
  settle 1
}
# The process must still be there after every stop: Escape never ends the program.
alive() { kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after $1"; }

start_app
read -r _ _ ctrl_w _ < <(geometry "$CTRL_WIN")
panels_area="${ctrl_w}x366+0+0"
shot "$DRAW_WIN" "$OUT/empty.png"

# The steps: s2 the big values, s3 the big tree, s4 iterations 2 typed (the big tree still drawn), s5 the small
# tree of 2 iterations.
set_big_tree
panels s2
click "${GENERATE[@]}"
steady_shot big empty
panels s3
type_into "${ITERATIONS_TEXT[@]}" 2 Return
panels s4
click "${GENERATE[@]}"
steady_shot small big
panels s5

# Undo from the small tree to s4 grows the big tree again: stopped, nothing moves.
key_then_escape ctrl+z
alive "Escape during an undo"
same_drawing small undo-stopped "Escape during an undo"
same_panels s5 undo-stopped "Escape during an undo"
pass "Escape during an undo leaves the picture and the values of the step before it"

# The next Ctrl+Z is the undo that was stopped: s4 (iterations 2, the big tree), not the step before it.
drawing_key ctrl+z
steady_shot undone-to-s4 small
same_drawing big undone-to-s4 "the undo after a stopped one"
same_panels s4 undone-to-s4 "the undo after a stopped one"
# s4 to s3 draws the same tree: only the values change.
drawing_key ctrl+z
same_drawing big undone-to-s3 "an undo of a typed value"
same_panels s3 undone-to-s3 "an undo of a typed value"
# s3 to s2: no tree drawn.
drawing_key ctrl+z
same_drawing empty undone-to-s2 "an undo of Generate"
same_panels s2 undone-to-s2 "an undo of Generate"
pass "after the stopped undo, Ctrl+Z goes back one step at a time, nothing skipped"

# Redo from s2 to s3 grows the big tree: stopped, nothing moves; the next Ctrl+Y is that redo.
key_then_escape ctrl+y
alive "Escape during a redo"
same_drawing empty redo-stopped "Escape during a redo"
same_panels s2 redo-stopped "Escape during a redo"
drawing_key ctrl+y
steady_shot redone-to-s3 empty
same_drawing big redone-to-s3 "the redo after a stopped one"
same_panels s3 redone-to-s3 "the redo after a stopped one"
drawing_key ctrl+y
same_panels s4 redone-to-s4 "the next redo"
drawing_key ctrl+y
same_drawing small redone-to-s5 "the last redo"
same_panels s5 redone-to-s5 "the last redo"
pass "Escape during a redo leaves everything as it was; Ctrl+Y then goes forward one step at a time"

# A drag, Ctrl+Z and Escape: the view's undo is done at once, so the Escape finds nothing to stop.
drag 1 200 300 280 340
key_then_escape ctrl+z
same_drawing small view-undone "an undo of a drag"
drawing_key ctrl+z
steady_shot view-then-s4 small
same_drawing big view-then-s4 "the undo after the drag's"
same_panels s4 view-then-s4 "the undo after the drag's"
pass "an undo of a drag grows nothing, and the next Ctrl+Z is the step before the drag"

# Ctrl+Z over the drawing window while a field is being typed into: the typing is undone, no history step.
drawing_key ctrl+y
same_drawing small typing-start "the redo before typing"
# The selected 35 replaced by 4: the field's own undo takes it back in two steps (the 4, then the 35).
type_into "${THETA_MAX_TEXT[@]}" 4
drawing_key ctrl+z
drawing_key ctrl+z
# Return in the control window ends the edit; its text is the field's own again: no value changed, no step.
rest_pointer
xdotool key Return
settle
same_panels s5 typing-undone "Ctrl+Z over the drawing window while typing"
drawing_key ctrl+z
steady_shot typing-then-undo small
same_panels s4 typing-then-undo "the undo after undoing the typing"
pass "Ctrl+Z over the drawing window with a field open undoes the typing; the history is untouched"

stop_app
echo "all undo and stop checks passed"
