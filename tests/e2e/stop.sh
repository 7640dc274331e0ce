#!/usr/bin/env bash
# Long work stopped, as a person stops it: Escape in either window during a long Generate or save puts the
# program back as it was before (the picture, the random sequence, no file of the set), and Quit or closing a
# window during a long Generate or save ends the program at once, leaving no partial file.
# Usage (under a display): stop.sh ORVANDEL_BINARY OUTPUT_DIR, with SEND_CLOSE naming the send_close tool
set -euo pipefail
source "$(dirname "$0")/lib.sh"
begin_e2e "$@"
[[ -x "${SEND_CLOSE:-}" ]] || fail "SEND_CLOSE names no program"

# S saves into the working directory: one in memory, so that the disk's flushing (a save syncs every file it
# writes, which on a busy disk may take seconds and cannot be cut short) does not time the program's own stop.
scratch=$(mktemp -d /dev/shm/orvandel-stop.XXXXXX)
trap 'stop_app; rm -rf "$scratch"' EXIT
fresh_scratch() { cd /; rm -rf "$scratch"; mkdir -p "$scratch"; cd "$scratch"; }
# How long after the press the process may still be there, and the picture still be the new one. The
# target is half a second (bench/stop.sh measures it on the big tree); a loaded test machine gets more.
quit_limit=${STOP_LIMIT_SECONDS:-1.0}

pointer_to_drawing() {
  read -r dx dy dw dh < <(geometry "$DRAW_WIN")
  xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2))
}
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}'; }
# A process that has ended (a zombie until this script waits for it) or is gone.
ended() { local state; state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true); [[ -z "$state" || "$state" == Z ]]; }
wait_until_ended() {
  for _ in $(seq 1 500); do ended "$1" && return 0; sleep 0.01; done
  return 1
}
no_files_here() { [[ -z "$(ls -A .)" ]] || fail "files left behind: $(ls -A . | head -5 | tr '\n' ' ')"; }

wait_for_drawing() {   # until the drawing window shows more than a few pixels
  for _ in $(seq 1 200); do
    sleep 0.3
    shot "$DRAW_WIN" "$OUT/drawing.png"
    [[ $(non_white_pixels "$OUT/drawing.png") -gt 100 ]] && { settle; return 0; }
  done
  fail "no tree showed"
}
press_quit() {   # prints the time of the press
  read -r wx wy _ _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((wx + QUIT[0])) $((wy + QUIT[1])) sleep 0.1
  now
  xdotool mousedown 1 sleep 0.3 mouseup 1   # held as a person holds a click; the work looks every few ms
}

# The ways to end the program during a long Generate; each prints the time it acted.
quit_held() { press_quit; }
quit_instant() {   # pressed and let go at once, between two looks of the work: still found
  read -r wx wy _ _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((wx + QUIT[0])) $((wy + QUIT[1])) sleep 0.1
  now
  xdotool mousedown 1 mouseup 1
}
close_window() {   # as a window manager asks it
  now
  "$SEND_CLOSE" "$1" || fail "could not ask window $1 to close"
}
close_drawing() { close_window "$DRAW_WIN"; }
close_control() { close_window "$CTRL_WIN"; }

# ---- Each way during a long Generate: the program ends within the limit, status 0, no file
for way in "quit_held:Quit" "quit_instant:Quit clicked in an instant" "close_drawing:the drawing window closed" \
           "close_control:the control window closed"; do
  act=${way%%:*} what=${way#*:}
  fresh_scratch
  start_app
  set_big_tree
  click "${GENERATE[@]}"
  sleep 1.5
  pressed=$($act)
  wait_until_ended "$APP_PID" || fail "the program still runs after $what during the Generate"
  took=$(seconds_since "$pressed")
  awk -v t="$took" -v l="$quit_limit" 'BEGIN {exit !(t <= l)}' || fail "$what during the Generate: ended after $took s"
  wait "$APP_PID" || fail "exit status $? after $what"
  APP_PID=
  no_files_here
  pass "$what during a long Generate: the program ended $took s after, status 0"
done

# ---- Quit during a long save
fresh_scratch
start_app
set_line_tree
click "${GENERATE[@]}"
wait_for_drawing
pointer_to_drawing; sleep 0.2; xdotool key s
sleep 0.4
pressed=$(press_quit)
wait_until_ended "$APP_PID" || fail "the program still runs after Quit during the save"
took=$(seconds_since "$pressed")
awk -v t="$took" -v l="$quit_limit" 'BEGIN {exit !(t <= l)}' || fail "Quit during the save took $took s"
wait "$APP_PID" || true
APP_PID=
no_files_here
pass "Quit during a long save: the program ended $took s after the press, no file left"

# ---- Escape during a long Generate: the picture before it back, the random sequence as it stood
# The oracle: a fresh program's second default Generate.
fresh_scratch
start_app
click "${GENERATE[@]}"; steady_shot fresh-first
click "${GENERATE[@]}"; steady_shot second-default fresh-first
stop_app

start_app
click "${GENERATE[@]}"; steady_shot first-default
set_big_tree
click "${GENERATE[@]}"
sleep 1.5
pointer_to_drawing; sleep 0.05
pressed=$(now); xdotool key Escape
back=""
for _ in $(seq 1 100); do
  shot "$DRAW_WIN" "$OUT/after-escape.png"
  if [[ $(differing_pixels "$OUT/after-escape.png" "$OUT/first-default.png") -eq 0 ]]; then back=$(seconds_since "$pressed"); break; fi
  sleep 0.02
done
[[ -n "$back" ]] || fail "the picture before the Generate did not come back after Escape"
# The shot itself takes a while: the limit is checked with what it took, as an upper bound.
awk -v t="$back" -v l="$quit_limit" 'BEGIN {exit !(t <= l)}' || fail "the picture came back $back s after Escape"
type_into "${RULE1_SUCCESSOR_TEXT[@]}" FF Return   # the defaults again
type_into "${ITERATIONS_TEXT[@]}" 6 Return
click "${GENERATE[@]}"; steady_shot after-stopped-generate first-default
[[ $(differing_pixels "$OUT/after-stopped-generate.png" "$OUT/second-default.png") -eq 0 ]] \
  || fail "after the stopped Generate the next Generate grew another tree than a fresh program's second"
pass "Escape in the drawing window during a long Generate: the picture back within $back s, the random sequence as before"

# ---- Escape in the control window during a long save: no file of the set, the tree still there, S works
no_files_here
set_line_tree
click "${GENERATE[@]}"
wait_for_drawing
shot "$DRAW_WIN" "$OUT/line-before.png"
pointer_to_drawing; sleep 0.2; xdotool key s
sleep 0.4
read -r wx wy _ _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((wx + 200)) $((wy + 300)) sleep 0.05 key Escape
sleep 1
[[ -z "$(ls -A .)" ]] || fail "the stopped save left $(ls -A . | head -3 | tr '\n' ' ')"
shot "$DRAW_WIN" "$OUT/line-after.png"
[[ $(differing_pixels "$OUT/line-after.png" "$OUT/line-before.png") -eq 0 ]] || fail "the picture changed"
pointer_to_drawing; sleep 0.2; xdotool key s
for _ in $(seq 1 300); do [[ -e orvandel-001.obj ]] && break; sleep 0.1; done
[[ -e orvandel-001.png && -e orvandel-001.obj && -e orvandel-001.tree ]] || fail "S after the stopped save saved no set 001"
pass "Escape in the control window during a long save: no file, the same picture, and the next S saves set 001"
stop_app
