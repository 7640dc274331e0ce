#!/usr/bin/env bash
# Editing the control window's fields as a person does, with what each edit stored read back from the header
# of the model that S saves: typing with Num Lock on, Super and Ctrl+[ held, Shift+Tab, edits ended by a key
# in the drawing window, min and max typed in one burst while live regrowing is on, and arrow steps of a float.
# Usage (under a display): editing.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"

scratch="$OUT/scratch"   # S saves into the working directory
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# Keys go to the window under the pointer: there is no window manager, so focus follows the pointer.
pointer_to_drawing() {
  read -r dx dy dw dh < <(geometry "$DRAW_WIN")
  xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2)) sleep 0.2
}
key_over_drawing() { pointer_to_drawing; xdotool key "$1"; settle; }

# Saves with S and prints the model's header line that starts with PREFIX ("Seed:", "Branch theta min:", ...).
saved=0
save() {
  key_over_drawing s
  saved=$((saved + 1))
  MODEL=$(printf 'orvandel-%03d.obj' "$saved")
  for _ in $(seq 1 100); do [[ -e "$MODEL" ]] && break; sleep 0.1; done
  [[ -e "$MODEL" ]] || fail "S saved no $MODEL"
}
header() { grep -m1 "^# $1" "$MODEL" | sed "s/^# $1 //"; }
expect_header() {
  local prefix=$1 wanted=$2 what=$3
  [[ "$(header "$prefix")" == "$wanted" ]] || fail "$what: \"$prefix $(header "$prefix")\", not \"$prefix $wanted\""
}

click_field_end() { click "$@"; xdotool key End; }

# ---- Num Lock on: text and numbers are typed, Ctrl+A selects; Super+X types nothing
start_app
xdotool key Num_Lock; settle 0.2
click_field_end "${RULE3_SUCCESSOR_TEXT[@]}"
xdotool type --delay 60 CD; xdotool key Return; settle 0.2
click "${SCALE_TEXT[@]}"; xdotool key ctrl+a; xdotool type --delay 60 3; xdotool key Return; settle 0.2
click "${SEED_TEXT[@]}"; xdotool key ctrl+a; xdotool type --delay 60 Y; xdotool key super+x Return; settle 0.2
save
expect_header "Rule 3:" '"X" -> "F-)[[X]+X]+)F[+FX]-)XCD"' "Num Lock on, End, CD"
expect_header "Scale factor:" 3 "Num Lock on, 3 typed into Scale factor"
expect_header "Seed:" '"Y"' "Num Lock on, Ctrl+A, Y, Super+X"
xdotool key Num_Lock; settle 0.2
pass "with Num Lock on, text and numbers are typed and Ctrl+A selects; Super+X types nothing"

# ---- Ctrl+[ pressed and released in the order xdotool uses: later edits still end with Return
click_field_end "${SEED_TEXT[@]}"
xdotool type --delay 60 A
xdotool keydown ctrl keydown bracketleft keyup ctrl keyup bracketleft; settle 0.2
click "${THETA_MAX_TEXT[@]}"; xdotool key ctrl+a; xdotool type --delay 60 20; xdotool key Return; settle 0.2
click "${PHI_MAX_TEXT[@]}"; xdotool key ctrl+a; xdotool type --delay 60 100; xdotool key Return; settle 0.2
save
expect_header "Seed:" '"YA"' "Ctrl+[ ends the edit keeping the text"
expect_header "Branch theta min:" "10 max: 20 (degrees)" "an edit ended with Return after Ctrl+["
expect_header "Branch phi min:" "0 max: 100 (degrees)" "a second edit ended with Return after Ctrl+["
pass "Ctrl+[ leaves no key held: the edits after it end with Return"

# ---- Shift+Tab moves back: the second "->", Shift+Tab, End, G lands in the first "->"
click "${RULE2_SUCCESSOR_TEXT[@]}"
xdotool key shift+Tab; settle 0.2
xdotool key End; xdotool type --delay 60 G; xdotool key Return; settle 0.2
save
expect_header "Rule 1:" '"F" -> "FFG"' "Shift+Tab from the second \"->\""
expect_header "Rule 2:" '"X" -> "F-)[[X]-X]+)[+FX]-)F[+FX]-X"' "the field Shift+Tab left"
pass "Shift+Tab moves the keyboard to the field before"
stop_app

# ---- R ends an open edit and closes the field: what is typed next goes nowhere
start_app
click "${GENERATE[@]}"; settle
click "${THETA_MAX_TEXT[@]}"; xdotool key ctrl+a; xdotool type --delay 60 20
key_over_drawing r
shot "$CTRL_WIN" "$OUT/after-r.png"
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + THETA_MAX_TEXT[0])) $((wy + THETA_MAX_TEXT[1])) sleep 0.2
xdotool key ctrl+a; xdotool type --delay 60 15; xdotool key Return; settle
shot "$CTRL_WIN" "$OUT/after-r-typed.png"
crop "$OUT/after-r.png" "$THETA_MAX_FIELD_AREA" "$OUT/after-r-field.png"
crop "$OUT/after-r-typed.png" "$THETA_MAX_FIELD_AREA" "$OUT/after-r-typed-field.png"
[[ $(differing_pixels "$OUT/after-r-field.png" "$OUT/after-r-typed-field.png") -eq 0 ]] \
  || fail "keys typed over the field after R changed it: the edit was left open"
save
expect_header "Branch theta min:" "10 max: 20 (degrees)" "theta max typed, then R"

# The same for a text field, and for S: F typed, R; G typed without a click; Generate uses "FFF".
click_field_end "${RULE1_SUCCESSOR_TEXT[@]}"; xdotool type --delay 60 F
key_over_drawing r
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + RULE1_SUCCESSOR_TEXT[0])) $((wy + RULE1_SUCCESSOR_TEXT[1])) sleep 0.2
xdotool type --delay 60 G
click "${GENERATE[@]}"; settle
click_field_end "${SEED_TEXT[@]}"; xdotool type --delay 60 QQ
save
expect_header "Rule 1:" '"F" -> "FFF"' "F typed, R, G typed without a click"
expect_header "Seed:" '"XQQ"' "QQ typed, then S"
pass "R and S end an open edit and close the field; keys typed afterwards go nowhere"
stop_app

# ---- min and max typed in one burst while a big tree spins: min 30, max 30, as slow typing gives; then the
# same with live regrowing on, where the tree shown must be the one R grows from the fields.
burst() {
  click "${THETA_MIN_TEXT[@]}"
  xdotool key --delay 0 ctrl+a 3 0 Tab Tab Tab Tab 2 0 Return
  settle 2
}
start_app
type_into "${ITERATIONS_TEXT[@]}" 7 Return
click "${SHOW_LEAVES[@]}"
click "${GENERATE[@]}"; settle 2
click "${PLAY[@]}"; settle
burst
save
expect_header "Branch theta min:" "30 max: 30 (degrees)" "ctrl+a 3 0 Tab Tab Tab Tab 2 0 Return in one burst"
type_into "${THETA_MAX_TEXT[@]}" 35 Return
type_into "${THETA_MIN_TEXT[@]}" 10 Return
key_over_drawing l
burst
settle 2
click "${STOP[@]}"; settle 1
shot "$DRAW_WIN" "$OUT/burst-live.png"
key_over_drawing r; settle 2
shot "$DRAW_WIN" "$OUT/burst-regrown.png"
[[ $(differing_pixels "$OUT/burst-live.png" "$OUT/burst-regrown.png") -eq 0 ]] \
  || fail "R after the burst grew another tree than live regrowing showed"
save
expect_header "Branch theta min:" "30 max: 30 (degrees)" "the burst with live regrowing on"
pass "a burst of min and max keeps the minimum; live regrowing grew what R grows"
stop_app

# ---- seven up-clicks on Scale factor from 1.5: 1.85, the value typing 1.85 gives, shown alike
start_app
for _ in 1 2 3 4 5 6 7; do click "${SCALE_UP[@]}"; done
xdotool mousemove 5 5; settle
shot "$CTRL_WIN" "$OUT/scale-stepped.png"
save
expect_header "Scale factor:" 1.85 "seven up-clicks from 1.5"
type_into "${SCALE_TEXT[@]}" 1.5 Return
type_into "${SCALE_TEXT[@]}" 1.85 Return
xdotool mousemove 5 5; settle
shot "$CTRL_WIN" "$OUT/scale-typed.png"
crop "$OUT/scale-stepped.png" "$SCALE_FIELD_AREA" "$OUT/scale-stepped-field.png"
crop "$OUT/scale-typed.png" "$SCALE_FIELD_AREA" "$OUT/scale-typed-field.png"
[[ $(differing_pixels "$OUT/scale-stepped-field.png" "$OUT/scale-typed-field.png") -eq 0 ]] \
  || fail "Scale factor stepped to 1.85 looks other than 1.85 typed"
pass "arrow steps land on 1.85, shown as the typed 1.85 is"

echo "all editing checks passed"
