#!/usr/bin/env bash
# Keeping a tree, as a person does it: S (and Ctrl+S) with the pointer over the drawing window saves the
# picture and the model into the working directory. The PNG must equal a screenshot of the window, and the
# Open Asset Import Library's command-line tool must read the OBJ with the counts the status line showed.
# Usage (under a display): save.sh ORVANDEL_BINARY OUTPUT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"  # absolute paths: the script runs the program from a scratch directory

# The program writes into its working directory: a scratch directory of this run's own.
scratch="$OUT/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# Without a window manager the keyboard focus follows the pointer.
press_over_drawing() { xdotool mousemove 450 350 sleep 0.2 key "$1"; }

count_lines() { grep -c "^$1 " "$2" || true; }

# "Vertices:" and "Faces:" as assimp reports them, without post-processing (every element and vertex as written).
assimp_raw() { assimp info "$1" --raw | awk -v key="$2:" '$1 == key {print $2}'; }
# Faces of the meshes that hold one kind of primitive (assimp splits lines, points and triangles apart).
assimp_faces_of() {
  assimp info "$1" | awk -v kind="$2" '$NF == kind"]" {split($0, f, "/"); n += f[3] + 0} END {print n + 0}'
}

start_app

# ---- an empty drawing: the white picture and a model without elements
press_over_drawing s
wait_for_file orvandel-001.obj
shot "$DRAW_WIN" "$OUT/empty-window.png"
[[ $(non_white_pixels orvandel-001.png) -eq 0 ]] || fail "empty drawing not saved white"
[[ $(differing_pixels orvandel-001.png "$OUT/empty-window.png") -eq 0 ]] || fail "empty picture differs from the window"
[[ $(grep -cvE '^(#|$)' orvandel-001.obj || true) -eq 0 ]] || fail "model of an empty drawing has elements"
pass "S on an empty drawing saves the white picture and a model with no elements"

# ---- Generate, Show leaves, S
click "${GENERATE[@]}"; settle
click "${SHOW_LEAVES[@]}"; settle
shot "$CTRL_WIN" "$OUT/generated-controls.png"
crop "$OUT/generated-controls.png" "$STATUS_AREA" "$OUT/status-generated.png"

press_over_drawing s
wait_for_file orvandel-002.obj
shot "$DRAW_WIN" "$OUT/tree-window.png"
[[ $(differing_pixels orvandel-002.png "$OUT/tree-window.png") -eq 0 ]] || fail "saved picture differs from the window"
[[ $(non_white_pixels orvandel-002.png) -gt 1000 ]] || fail "saved picture shows no tree"
pass "the saved PNG equals a screenshot of the drawing window, pixel for pixel"

shot "$CTRL_WIN" "$OUT/saved-controls.png"
crop "$OUT/saved-controls.png" "$STATUS_AREA" "$OUT/status-saved.png"
[[ $(differing_pixels "$OUT/status-generated.png" "$OUT/status-saved.png") -gt 100 ]] \
  || fail "status line not changed by S"
pass "the status line tells of the save"

# The default tree of the first Generate after start-up is the same on every run; its status line reads
# "12,480 segments, 2,745 leaves", as the picture of that line kept beside this script shows (a changed status
# line layout means taking it anew from status-generated.png). With Show leaves on every leaf is a triangle.
segments=12480
leaves=2745
[[ $(differing_pixels "$E2E_DIR/status-default-tree-with-leaves.png" "$OUT/status-generated.png") -eq 0 ]] \
  || fail "the status line after Generate does not read \"12,480 segments, 2,745 leaves\""
obj=orvandel-002.obj
[[ $(count_lines l "$obj") -eq $segments && $(count_lines f "$obj") -eq $leaves ]] \
  || fail "model holds $(count_lines l "$obj") l and $(count_lines f "$obj") f elements"
grep -qx "# $segments segments (l), $leaves leaves (f), $((2 * segments + 3 * leaves)) vertices (v)" "$obj" \
  || fail "model header does not tell the counts"
assimp info "$obj" >"$OUT/assimp-info.txt" 2>&1 || fail "assimp cannot read the model"
[[ $(assimp_raw "$obj" Faces) -eq $((segments + leaves)) ]] || fail "assimp reads $(assimp_raw "$obj" Faces) faces"
[[ $(assimp_raw "$obj" Vertices) -eq $((2 * segments + 3 * leaves)) ]] || fail "assimp reads other vertices"
[[ $(assimp_faces_of "$obj" triangle) -eq $leaves ]] || fail "assimp reads $(assimp_faces_of "$obj" triangle) triangles"
# The very first segment has length zero; assimp takes that line for a point.
[[ $(( $(assimp_faces_of "$obj" line) + $(assimp_faces_of "$obj" point) )) -eq $segments ]] \
  || fail "assimp reads other lines"
pass "assimp reads the OBJ: $segments lines and $leaves triangles, as the status line counted"

# ---- Ctrl+S saves the next set; nothing was overwritten and no temporary file is left
press_over_drawing ctrl+s
wait_for_file orvandel-003.obj
wait_for_file orvandel-003.tree
cmp -s orvandel-002.obj orvandel-003.obj || fail "Ctrl+S saved another model"
expected="orvandel-001.glb orvandel-001.obj orvandel-001.png orvandel-001.tree orvandel-002.glb orvandel-002.obj "
expected+="orvandel-002.png orvandel-002.tree orvandel-003.glb orvandel-003.obj orvandel-003.png orvandel-003.tree "
[[ "$(ls -A | tr '\n' ' ')" == "$expected" ]] || fail "files in the working directory: $(ls -A | tr '\n' ' ')"
pass "Ctrl+S saves the next numbered set, and only the saved files are there"

# ---- ten presses 1 ms apart are ten saves, each a whole set of the same picture
xdotool mousemove 450 350 sleep 0.2 key --delay 1 s s s s s s s s s s
wait_for_file orvandel-013.obj
settle 1
[[ $(ls -A | wc -l) -eq 52 ]] || fail "after ten quick presses: $(ls -A | tr '\n' ' ')"
for n in 004 008 013; do
  cmp -s orvandel-002.obj orvandel-$n.obj || fail "orvandel-$n.obj differs"
  [[ $(differing_pixels orvandel-002.png orvandel-$n.png) -eq 0 ]] || fail "orvandel-$n.png differs"
done
pass "ten quick presses give ten saves, orvandel-004 to orvandel-013"

stop_app
echo "all save checks passed"
