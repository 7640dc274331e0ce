#!/usr/bin/env bash
# Undo and redo, as a person uses them: a typed value, Generate, another value, R, a
# preset opened from the "Recipe" panel, a drag and Reset, then Ctrl+Z all the way back and Ctrl+Y (and
# Ctrl+Shift+Z) all the way forward, in the drawing window; then in the control window. At every step the drawing and the panels above the status line equal the
# screenshots taken when that state was first shown. Usage (under a display): undo.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"  # an empty working folder: the list holds the presets alone
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

preset_count=12
LAST_ITEM_Y=405
ITEM_HEIGHT=17
open_preset() {  # open_preset INDEX
  click "${RECIPE_LIST[@]}"; settle
  click "${RECIPE_LIST[0]}" $((LAST_ITEM_Y - ITEM_HEIGHT * (preset_count - 1 - $1))); settle
  click "${OPEN[@]}"; settle 1
}

# The pointer rests on an empty corner of the control window, so that no button is lit in a screenshot.
rest_pointer() {
  read -r cx cy cw _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((cx + cw - 4)) $((cy + 4))
  settle
}

panels_area=""
take() {  # take NAME: the drawing and the panels above the status line
  rest_pointer
  shot "$DRAW_WIN" "$OUT/$1-drawing.png"
  shot "$CTRL_WIN" "$OUT/$1-controls.png"
  crop "$OUT/$1-controls.png" "$panels_area" "$OUT/$1-panels.png"
}
same_as() {  # same_as NAME NOW
  take "$2"
  local d p
  d=$(differing_pixels "$OUT/$1-drawing.png" "$OUT/$2-drawing.png" || true)
  p=$(differing_pixels "$OUT/$1-panels.png" "$OUT/$2-panels.png" || true)
  [[ $d -eq 0 && $p -eq 0 ]] || fail "$2: $d drawing and $p panel pixels differ from $1"
}

start_app
read -r _ _ ctrl_w _ < <(geometry "$CTRL_WIN")
panels_area="${ctrl_w}x366+0+0"
steps=(start typed generated typed-again regrown preset dragged reset)
take start
type_into "${THETA_MAX_TEXT[@]}" 20 Return; take typed
click "${GENERATE[@]}"; settle 1; take generated
type_into "${ITERATIONS_TEXT[@]}" 5 Return; take typed-again
drawing_key r; settle 1; take regrown
open_preset 1; take preset
drag 1 200 300 280 340; settle; take dragged
click "${RESET[@]}"; settle 1; take reset
[[ $(differing_pixels "$OUT/start-drawing.png" "$OUT/reset-drawing.png" || true) -eq 0 ]] \
  || fail "Reset does not empty the drawing"

for ((i = ${#steps[@]} - 2; i >= 0; i--)); do
  drawing_key ctrl+z; settle 1
  same_as "${steps[$i]}" "undo-to-${steps[$i]}"
done
pass "Ctrl+Z went back through all $((${#steps[@]} - 1)) steps, each as first shown"

for ((i = 1; i < ${#steps[@]}; i++)); do
  if ((i % 2)); then drawing_key ctrl+y; else drawing_key ctrl+shift+z; fi
  settle 1
  same_as "${steps[$i]}" "redo-to-${steps[$i]}"
done
pass "Ctrl+Y and Ctrl+Shift+Z went forward through every step, each as first shown"

# A new change after an undo drops the steps that could be redone.
drawing_key ctrl+z; settle 1
click "${GENERATE[@]}"; settle 1; take new-change
drawing_key ctrl+y; settle 1
same_as new-change after-redo-refused
pass "a change after an undo leaves nothing to redo"

# The control window takes the same keys while no field is being edited (the keyboard follows the pointer).
control_key() { rest_pointer; xdotool key "$1"; settle 1; }
control_key ctrl+z
same_as dragged control-undo
control_key ctrl+y
same_as new-change control-redo
control_key ctrl+z
control_key ctrl+shift+z
same_as new-change control-shift-redo
pass "Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z in the control window undo and redo as in the drawing window"

stop_app
echo "all undo checks passed"
