#!/usr/bin/env bash
# What S writes, chosen in the "Save" panel as a person chooses it. The panel moved nothing: the window above it
# is the window before it, pixel for pixel. The panel as it starts writes the whole set (a plain GLB); then PNG
# only; then the GLB only, meshopt-compressed (its JSON chunk read back, and the same
# bytes as orvandel-grow's GLB of the saved recipe with that encoding); nothing ticked writes nothing and says
# so; the choice outlives Reset.
# Usage (under a display): save_choice.sh ORVANDEL_BINARY OUTPUT_DIR ORVANDEL_GROW_BINARY
set -euo pipefail
source "$(dirname "$0")/lib.sh"
grow=$(realpath "$3")
begin_e2e "$@"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

files() { ls -A | tr '\n' ' '; }
away() {  # to an empty corner of the control window: no tooltip, no lit control
  read -r ax ay aw _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((ax + aw - 4)) $((ay + 4)); settle
}
status_shot() {  # status_shot NAME: the status line's room, as $OUT/status-NAME.png
  away
  shot "$CTRL_WIN" "$OUT/controls-$1.png"
  crop "$OUT/controls-$1.png" "$STATUS_ROOM_AREA" "$OUT/status-$1.png"
}
# The GLB's JSON chunk as one line, read by the container's layout: a 12-byte header (magic, version, length),
# then the first chunk's length and type.
glb_json() {
  python3 - "$1" <<'PY'
import json, struct, sys
data = open(sys.argv[1], "rb").read()
magic, version, length = struct.unpack_from("<4sII", data, 0)
chunk_length, chunk_type = struct.unpack_from("<I4s", data, 12)
assert magic == b"glTF" and version == 2 and length == len(data) and chunk_type == b"JSON", "not a GLB"
print(json.dumps(json.loads(data[20:20 + chunk_length])))
PY
}
required_extensions() {
  glb_json "$1" | python3 -c 'import json, sys; print(" ".join(json.load(sys.stdin).get("extensionsRequired", [])))'
}
# Clicks an item of one of the GLB's lists, which open downwards from their box.
choose_item() {  # choose_item X Y INDEX
  click "$1" "$2"; settle
  click "$1" $(($2 + SAVE_LIST_FIRST_ITEM_BELOW + SAVE_LIST_ITEM_HEIGHT * $3)); settle
}

start_app
away
shot "$CTRL_WIN" "$OUT/controls-start.png"
before="$E2E_DIR/before-save-panel-controls.png"
crop "$OUT/controls-start.png" "$(identify -format '%wx%h' "$before")+0+0" "$OUT/controls-above-save.png"
[[ $(differing_pixels "$before" "$OUT/controls-above-save.png") -eq 0 ]] \
  || fail "the window above the Save panel is not the window before it"
pass "the Save panel moved nothing: the window above it is the window before it"

click "${GENERATE[@]}"; settle

# ---- the panel as it starts: the whole set, the GLB plain
drawing_key s
wait_for_file orvandel-001.glb
[[ "$(files)" == "orvandel-001.glb orvandel-001.obj orvandel-001.png orvandel-001.tree " ]] \
  || fail "the first save wrote: $(files)"
[[ -z "$(required_extensions orvandel-001.glb)" ]] || fail "the default GLB requires $(required_extensions orvandel-001.glb)"
status_shot all
pass "with the panel as it starts, S writes the four files, the GLB plain"

# ---- PNG only
click "${SAVE_OBJ[@]}"; click "${SAVE_RECIPE[@]}"; click "${SAVE_GLB[@]}"
drawing_key s
wait_for_file orvandel-002.png
settle 1
[[ "$(files)" == "orvandel-001.glb orvandel-001.obj orvandel-001.png orvandel-001.tree orvandel-002.png " ]] \
  || fail "PNG only wrote: $(files)"
cmp -s orvandel-001.png orvandel-002.png || fail "the PNG alone differs from the whole set's"
status_shot png
[[ $(differing_pixels "$OUT/status-all.png" "$OUT/status-png.png") -gt 50 ]] || fail "the status line names the same files"
pass "PNG only: S writes orvandel-002.png alone"

# ---- the GLB only, meshopt
click "${SAVE_GLB[@]}"; click "${SAVE_PNG[@]}"
choose_item "${GLB_ENCODING_LIST[@]}" 2
drawing_key s
wait_for_file orvandel-003.glb
settle 1
[[ "$(files)" == "orvandel-001.glb orvandel-001.obj orvandel-001.png orvandel-001.tree orvandel-002.png orvandel-003.glb " ]] \
  || fail "GLB only wrote: $(files)"
[[ " $(required_extensions orvandel-003.glb) " == *" EXT_meshopt_compression "* ]] \
  || fail "the meshopt GLB requires: $(required_extensions orvandel-003.glb)"
# orvandel-grow, asked for the same encoding, writes the same mesh of the recipe saved with the same tree and view.
"$grow" orvandel-001.tree --formats glb --glb-encoding meshopt --name grown --out "$OUT/grown" --quiet
cmp -s orvandel-003.glb "$OUT/grown/grown.glb" || fail "the meshopt GLB differs from orvandel-grow's"
cmp -s orvandel-001.glb orvandel-003.glb && fail "the meshopt GLB is the plain one"
pass "GLB only with meshopt: orvandel-003.glb alone, requiring EXT_meshopt_compression, as orvandel-grow writes it"

# ---- nothing ticked: nothing written, and the status line says so
status_shot glb
click "${SAVE_GLB[@]}"
drawing_key s
settle 1
[[ "$(files)" == "orvandel-001.glb orvandel-001.obj orvandel-001.png orvandel-001.tree orvandel-002.png orvandel-003.glb " ]] \
  || fail "with nothing ticked S wrote: $(files)"
status_shot nothing
[[ $(differing_pixels "$OUT/status-glb.png" "$OUT/status-nothing.png") -gt 50 ]] || fail "no word of a save refused"
pass "with nothing ticked S writes nothing and says so"

# ---- "GLB mesh" clear: the GLB's options are greyed, and a click on them changes nothing
glb_options_area="200x92+245+634"   # the right column of the "Save" panel
crop "$OUT/controls-glb.png" "$glb_options_area" "$OUT/glb-options-ticked.png"
crop "$OUT/controls-nothing.png" "$glb_options_area" "$OUT/glb-options-clear.png"
[[ $(differing_pixels "$OUT/glb-options-ticked.png" "$OUT/glb-options-clear.png") -gt 200 ]] \
  || fail "the GLB options look the same with GLB mesh clear"
click $((GLB_SIDES_TEXT[0] + 36)) $((GLB_SIDES_TEXT[1] - 5))   # the tube sides' up arrow
click "${GLB_LEVELS[@]}"
away; shot "$CTRL_WIN" "$OUT/controls-clicked.png"
crop "$OUT/controls-clicked.png" "$glb_options_area" "$OUT/glb-options-clicked.png"
[[ $(differing_pixels "$OUT/glb-options-clear.png" "$OUT/glb-options-clicked.png") -eq 0 ]] \
  || fail "a click on a greyed GLB option changed it"
pass "with GLB mesh clear its options are greyed and take no clicks"

# ---- Reset keeps the choice: PNG and the meshopt GLB
click "${SAVE_PNG[@]}"; click "${SAVE_GLB[@]}"
click "${RESET[@]}"; settle
click "${GENERATE[@]}"; settle
drawing_key s
wait_for_file orvandel-004.glb
settle 1
[[ "$(files)" == *" orvandel-003.glb orvandel-004.glb orvandel-004.png " ]] || fail "after Reset S wrote: $(files)"
[[ " $(required_extensions orvandel-004.glb) " == *" EXT_meshopt_compression "* ]] || fail "Reset put the encoding back"
pass "Reset keeps the choice: PNG and the meshopt GLB"

stop_app
echo "all save choice checks passed"
