#!/usr/bin/env bash
# The picture orvandel-grow draws without a window equals, pixel for pixel, the one the drawing window saves
# for the same recipe at the same size; the models are the same text. The window's side as a person does it:
# Generate with the default values (the first run after start-up starts from random state 1 and segment
# length 0, which is the default recipe), "Show leaves", S over the drawing window; then S after a turn, a
# tip, F and the wheel (the view a recipe keeps, its planes among it), with orvandel-grow growing the saved
# recipe (picture, model and mesh); then S again in a drawing window of another shape.
# Usage (under a display): window_png.sh ORVANDEL_BINARY ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
grow=$(realpath "$2")
begin_e2e "$1" "$3"

scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

start_app
click "${GENERATE[@]}"; settle
click "${SHOW_LEAVES[@]}"; settle
xdotool mousemove 450 350 sleep 0.2 key s
for _ in $(seq 1 100); do [[ -e orvandel-001.obj ]] && break; sleep 0.1; done
[[ -e orvandel-001.png ]] || fail "the window saved no picture"

# Turned and tipped by a left drag, fitted with F (which moves the planes) and a notch of the wheel nearer.
drag 1 250 250 290 298
drawing_key f
xdotool click 4; settle
drawing_key s
wait_for_file orvandel-002.tree
[[ -e orvandel-002.glb ]] || fail "the window saved no mesh"
grep -q '^view_tilt = 0.000$' orvandel-002.tree && fail "the drag did not tip the view"
grep -q '^view_near_scale = 1.000$' orvandel-002.tree && fail "F did not move the planes"

# The same tree in a drawing window of another shape.
xdotool windowsize "$DRAW_WIN" 500 380; settle
xdotool mousemove $(over_drawing 300 250) sleep 0.2 key s
wait_for_file orvandel-003.tree
[[ $(identify -format '%wx%h' orvandel-003.png) == 500x380 ]] || fail "the resized window saved no 500x380 picture"
stop_app

# No display for the batch program: it must not need one.
env -u DISPLAY "$grow" --set show_leaves=1 --out "$scratch/grown" --name default --quiet \
  || fail "orvandel-grow failed"
[[ $(non_white_pixels orvandel-001.png) -gt 1000 ]] || fail "the window's picture shows no tree"
differing=$(differing_pixels orvandel-001.png grown/default.png)
[[ "$differing" -eq 0 ]] || fail "$differing pixels differ between the window's PNG and orvandel-grow's"
pass "orvandel-grow's PNG of the default recipe with leaves equals the window's saved PNG, pixel for pixel"

cmp -s orvandel-001.obj grown/default.obj || fail "the models differ"
pass "and its OBJ is the window's, byte for byte"

env -u DISPLAY "$grow" orvandel-002.tree --formats png,obj,glb --out "$scratch/grown" --quiet \
  || fail "orvandel-grow failed on the saved recipe"
differing=$(differing_pixels orvandel-002.png grown/orvandel-002.png)
[[ "$differing" -eq 0 ]] || fail "$differing pixels differ for the saved recipe of a turned, tipped, fitted view"
cmp -s orvandel-002.obj grown/orvandel-002.obj || fail "the models of the saved recipe differ"
cmp -s orvandel-002.glb grown/orvandel-002.glb || fail "the meshes of the saved recipe differ"
pass "the window's recipe of a turned, tipped, fitted and zoomed view grows the same picture, model and mesh"

env -u DISPLAY "$grow" orvandel-003.tree --size 500x380 --out "$scratch/grown" --name wide --quiet \
  || fail "orvandel-grow failed at 500x380"
differing=$(differing_pixels orvandel-003.png grown/wide.png)
[[ "$differing" -eq 0 ]] || fail "$differing pixels differ at 500x380"
pass "and at 500x380, the picture of a drawing window of that size"
