#!/usr/bin/env bash
# Saving the biggest tree the budget allows (Rule 1 "FFFFFFFFFFF", Iterations 7: 11.7 million segments) in the
# real program, as a user does it: the time from S to the model's final name, and the peak resident memory
# during the save beside the resident size right before it (the kernel's peak is reset just before S).
# Usage (under a display): big_save.sh ORVANDEL_BINARY SCRATCH_DIR
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/lib.sh"
begin_e2e "$@"
cd "$OUT"
rm -f orvandel-*

kib() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

start_app
type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
type_into "${ITERATIONS_TEXT[@]}" 7 Return
click "${GENERATE[@]}"
read -r cx cy cw _ < <(geometry "$CTRL_WIN")
xdotool mousemove $((cx + cw - 4)) $((cy + 4))
# Generation done when the program has rested for a while.
previous=-1
while :; do
  sleep 2
  ticks=$(awk '{print $14 + $15}' "/proc/$APP_PID/stat")
  [[ $ticks -eq $previous ]] && break
  previous=$ticks
done
xdotool mousemove 450 350; sleep 1
before=$(kib "$APP_PID" VmRSS)
echo 5 > "/proc/$APP_PID/clear_refs"
start=$(date +%s.%N)
xdotool key s
while [[ ! -e orvandel-001.obj ]]; do sleep 0.05; done
end=$(date +%s.%N)
peak=$(kib "$APP_PID" VmHWM)
size=$(stat -c %s orvandel-001.obj)
stop_app
echo "save of the 11.7-million-segment tree: $(echo "$end - $start" | bc) s, resident before $((before / 1024)) MiB," \
     "peak during the save $((peak / 1024)) MiB (growth $(((peak - before) / 1024)) MiB), OBJ $((size / 1048576)) MiB"
rm -f orvandel-*
