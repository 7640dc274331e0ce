#!/usr/bin/env bash
# Stopping long work in the real program on the 11.7-million-segment tree (Rule 1 "FFFFFFFFFFF", Iterations 7),
# as a user does it, over several separate starts: the time from the press of Quit to the process's end during
# the Generate and during its save, and from Escape in the drawing window during the Generate to the picture
# before it (the empty drawing) being back; beside the yardstick of the same run, Quit with nothing running.
# Usage (under a display): stop.sh ORVANDEL_BINARY SCRATCH_DIR [STARTS]
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/lib.sh"
begin_e2e "$1" "$2"
starts=${3:-5}
cd "$OUT"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}'; }
ended() { local s; s=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true); [[ -z "$s" || "$s" == Z ]]; }
press_quit() {
  read -r wx wy _ _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((wx + QUIT[0])) $((wy + QUIT[1])) sleep 0.1
  local at; at=$(now)
  xdotool mousedown 1 sleep 0.15 mouseup 1   # a click; at rest Quit acts on the release
  until ended "$APP_PID"; do sleep 0.005; done
  since "$at"
  wait "$APP_PID" || true
  APP_PID=
}
big_tree() {
  type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
  type_into "${ITERATIONS_TEXT[@]}" 7 Return
}
rested() {   # until the program has used no CPU for a second
  local previous=-1 ticks
  while :; do
    sleep 1
    ticks=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
    [[ $ticks -eq $previous ]] && return
    previous=$ticks
  done
}

declare -a at_rest generate save escape
for run in $(seq 1 "$starts"); do
  rm -rf "$OUT"/orvandel-* "$OUT"/.orvandel* 2>/dev/null || true
  start_app; at_rest+=("$(press_quit)")

  start_app; big_tree; click "${GENERATE[@]}"; sleep 2
  generate+=("$(press_quit)")

  start_app; big_tree; click "${GENERATE[@]}"; rested
  xdotool mousemove 450 350 sleep 0.3 key s; sleep 3
  save+=("$(press_quit)")
  left=$(ls -A "$OUT" | grep -c orvandel || true)
  [[ $left -eq 0 ]] || echo "run $run: $left files left by the stopped save" >&2

  start_app; shot "$DRAW_WIN" "$OUT/empty.png"; big_tree; click "${GENERATE[@]}"; sleep 2
  xdotool mousemove 450 350 sleep 0.05
  at=$(now); xdotool key Escape
  while :; do
    shot "$DRAW_WIN" "$OUT/after.png"
    [[ $(differing_pixels "$OUT/after.png" "$OUT/empty.png") -eq 0 ]] && break
  done
  escape+=("$(since "$at")")
  stop_app
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
worst() { printf '%s\n' "$@" | sort -n | tail -1; }
printf '%-46s %8s %8s   %s\n' "seconds, $starts starts" median worst "every start"
printf '%-46s %8s %8s   %s\n' "Quit at rest (yardstick)" "$(median "${at_rest[@]}")" "$(worst "${at_rest[@]}")" "${at_rest[*]}"
printf '%-46s %8s %8s   %s\n' "Quit 2 s into the Generate" "$(median "${generate[@]}")" "$(worst "${generate[@]}")" "${generate[*]}"
printf '%-46s %8s %8s   %s\n' "Quit 3 s into its save" "$(median "${save[@]}")" "$(worst "${save[@]}")" "${save[*]}"
printf '%-46s %8s %8s   %s\n' "Escape 2 s into the Generate: picture back" "$(median "${escape[@]}")" "$(worst "${escape[@]}")" "${escape[*]}"
echo "(target: 0.5 s each; the Escape figure includes the screenshots that watch for the picture)"
