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

# xdotool types a character the keymap lacks by binding it to a spare key for that one press and taking the
# binding back at once. A program reads a key's character from the keymap when it handles the press, so on a
# loaded machine the press may come to it after the binding is gone, with no character: the test's typing
# loses it, as no keyboard layout would. Such a shot is typed again (it shows as LOST), at most `tries` times.
tries=3
# seed_shot_again TEXT NAME DELAY LOST: as seed_shot, again while the field shows the picture LOST.
seed_shot_again() {
  local text=$1 name=$2 delay=$3 lost=$4
  for _ in $(seq 1 "$tries"); do
    seed_shot "$text" "$name" "$delay"
    [[ $(differing_pixels "$OUT/$name.png" "$lost") -ne 0 ]] && return 0
  done
}

start_app
seed_shot "" empty
seed_shot_again "日本語" cjk 60 "$OUT/empty.png"
seed_shot_again "фλ" cyrillic-greek 60 "$OUT/empty.png"
seed_shot "???" question-marks

# ---- kept and shown: each text shows, differently from the others and from the fallback glyphs
[[ $(differing_pixels "$OUT/empty.png" "$OUT/cjk.png") -gt 40 ]] || fail "\"日本語\" typed: the field looks empty"
[[ $(differing_pixels "$OUT/empty.png" "$OUT/cyrillic-greek.png") -gt 20 ]] || fail "\"фλ\" typed: the field looks empty"
[[ $(differing_pixels "$OUT/cjk.png" "$OUT/cyrillic-greek.png") -gt 40 ]] || fail "\"日本語\" and \"фλ\" look the same"
[[ $(differing_pixels "$OUT/cjk.png" "$OUT/question-marks.png") -gt 40 ]] || fail "\"日本語\" is shown as \"???\""
pass "characters beyond Latin-1 typed into a field are kept and shown with their own glyphs"

# ---- the rest of the window is pixel for pixel as before, once glyphs beyond Latin-1 have been added
# (against the window after the first edit, which already offers Ctrl+Z in the hint below the panels)
without_seed "$OUT/empty-window.png" "$OUT/edited-rest.png"
without_seed "$OUT/cjk-window.png" "$OUT/cjk-rest.png"
[[ $(differing_pixels "$OUT/edited-rest.png" "$OUT/cjk-rest.png") -eq 0 ]] \
  || fail "adding glyphs beyond Latin-1 changed how the rest of the window looks"
pass "the rest of the window looks exactly as before"

# ---- order: "a", "日", "b" typed quickly show as the same text built up one key at a time
seed_shot "ab" without-wide
seed_shot_again "a日b" quick 30 "$OUT/without-wide.png"
seed_shot "a" slow
# One key added at the end of the field's text: the field as it then shows is `slow.png`.
add_key() {
  click "${SEED_TEXT[@]}"; xdotool key End; settle 0.3
  xdotool type -- "$1"; settle 0.3
  xdotool key Return; settle 0.3
  shot "$CTRL_WIN" "$OUT/slow-window.png"
  crop "$OUT/slow-window.png" "$SEED_FIELD_AREA" "$OUT/slow.png"
}
cp "$OUT/slow.png" "$OUT/slow-a.png"
for _ in $(seq 1 "$tries"); do
  add_key 日
  [[ $(differing_pixels "$OUT/slow.png" "$OUT/slow-a.png") -ne 0 ]] && break
done
add_key b
seed_shot_again "日ab" other-order 30 "$OUT/without-wide.png"
[[ $(differing_pixels "$OUT/quick.png" "$OUT/slow.png") -eq 0 ]] || fail "\"a日b\" typed quickly shows otherwise"
[[ $(differing_pixels "$OUT/quick.png" "$OUT/other-order.png") -gt 20 ]] || fail "\"a日b\" and \"日ab\" look the same"
pass "a character beyond Latin-1 typed quickly between Latin-1 letters keeps its place"

echo "all unicode checks passed"
