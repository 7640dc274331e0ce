#!/usr/bin/env bash
# Characters beyond Latin-1 typed into a text field: kept in the order typed among Latin-1 letters, and shown
# with glyphs of their own (not dropped, not as the fallback "?"), while everything else looks as before.
# Usage (under a display): unicode.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"
cd "$OUT"   # a scratch directory: nothing is written into the checkout

# The Seed field after typing TEXT (xdotool type, DELAY ms between keys) over its whole text and Enter.
seed_shot() {
  local text=$1 name=$2 delay=${3:-60}
  click "${SEED_TEXT[@]}"
  xdotool key --delay 80 ctrl+a BackSpace sleep 0.1
  [[ -n "$text" ]] && xdotool type --delay "$delay" -- "$text"
  sleep 0.3
  xdotool key Return; settle 0.3
  shot "$CTRL_WIN" "$OUT/$name-window.png"
  crop "$OUT/$name-window.png" "$SEED_FIELD_AREA" "$OUT/$name.png"
}

# The control window with the Seed field blanked out, to compare the rest.
without_seed() { "$convert_bin" "$1" -fill black -draw "rectangle 76,94 175,112" "$2"; }

# The characters typed here get keys of their own in the keymap, as a keyboard layout that has them gives them.
# Without, xdotool maps a spare key for each keystroke and takes it back at once, and a key read after that
# (on a loaded machine) has no character any more: a race of the test's typing, not of the program.
spare_keys=($(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" {print $2}' | tail -n 5))
[[ ${#spare_keys[@]} -eq 5 ]] || fail "no five spare keys in the keymap"
mapped=0
for keysym in U65E5 U672C U8A9E U0444 U03BB; do  # 日 本 語 ф λ
  xmodmap -e "keycode ${spare_keys[$mapped]} = $keysym"
  mapped=$((mapped + 1))
done

start_app
shot "$CTRL_WIN" "$OUT/untouched.png"
seed_shot "" empty
seed_shot "日本語" cjk
seed_shot "фλ" cyrillic-greek
seed_shot "???" question-marks

# ---- kept and shown: each text shows, differently from the others and from the fallback glyphs
[[ $(differing_pixels "$OUT/empty.png" "$OUT/cjk.png") -gt 40 ]] || fail "\"日本語\" typed: the field looks empty"
[[ $(differing_pixels "$OUT/empty.png" "$OUT/cyrillic-greek.png") -gt 20 ]] || fail "\"фλ\" typed: the field looks empty"
[[ $(differing_pixels "$OUT/cjk.png" "$OUT/cyrillic-greek.png") -gt 40 ]] || fail "\"日本語\" and \"фλ\" look the same"
[[ $(differing_pixels "$OUT/cjk.png" "$OUT/question-marks.png") -gt 40 ]] || fail "\"日本語\" is shown as \"???\""
pass "characters beyond Latin-1 typed into a field are kept and shown with their own glyphs"

# ---- the rest of the window is pixel for pixel as before, once glyphs beyond Latin-1 have been added
without_seed "$OUT/untouched.png" "$OUT/untouched-rest.png"
without_seed "$OUT/cjk-window.png" "$OUT/cjk-rest.png"
[[ $(differing_pixels "$OUT/untouched-rest.png" "$OUT/cjk-rest.png") -eq 0 ]] \
  || fail "adding glyphs beyond Latin-1 changed how the rest of the window looks"
pass "the rest of the window looks exactly as before"

# ---- order: "a", "日", "b" typed quickly show as the same text built up one key at a time
seed_shot "a日b" quick 30
seed_shot "a" slow
for key in 日 b; do
  click "${SEED_TEXT[@]}"; xdotool key End; settle 0.3
  xdotool type -- "$key"; settle 0.3
  xdotool key Return; settle 0.3
done
shot "$CTRL_WIN" "$OUT/slow-window.png"
crop "$OUT/slow-window.png" "$SEED_FIELD_AREA" "$OUT/slow.png"
seed_shot "日ab" other-order 30
[[ $(differing_pixels "$OUT/quick.png" "$OUT/slow.png") -eq 0 ]] || fail "\"a日b\" typed quickly shows otherwise"
[[ $(differing_pixels "$OUT/quick.png" "$OUT/other-order.png") -gt 20 ]] || fail "\"a日b\" and \"日ab\" look the same"
pass "a character beyond Latin-1 typed quickly between Latin-1 letters keeps its place"

echo "all unicode checks passed"
