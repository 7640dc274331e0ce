#!/usr/bin/env bash
# Measures, on the 11.7-million-segment tree in the real program under Xvfb: how long an undo of a drag takes
# to show the picture again, the peak memory of a Generate that replaces the tree, and a save with the "Save"
# panel as it starts (GLB ticked): the time to its first progress line and its peak memory.
# Usage: bench/seams.sh ORVANDEL_BINARY OUTPUT_DIR (starts its own Xvfb through tests/with_xvfb.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${SEAMS_INSIDE_XVFB:-}" ]]; then
  SEAMS_INSIDE_XVFB=1 exec "$root/tests/with_xvfb.sh" "$0" "$@"
fi
source "$root/tests/e2e/lib.sh"
begin_e2e "$@"
scratch=$(mktemp -d /dev/shm/orvandel-seams.XXXXXX)
trap 'stop_app; rm -rf "$scratch"' EXIT
cd "$scratch"

mib() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
peak_kib() { awk '/^VmHWM/ {print $2}' "/proc/$APP_PID/status"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$APP_PID/status"; }
# Clears the peak so that the next action's own peak is read (Linux: 5 to clear_refs resets VmHWM).
reset_peak() { echo 5 > "/proc/$APP_PID/clear_refs"; }
# Seconds until the drawing window shows the picture $1 again, polled.
seconds_until_shown() {
  local start=$1 expected=$2
  for _ in $(seq 1 400); do
    shot "$DRAW_WIN" "$OUT/poll.png"
    if [[ $(differing_pixels "$OUT/poll.png" "$expected") -eq 0 ]]; then
      awk -v a="$start" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}'
      return
    fi
  done
  echo "never"
}

start_app
set_big_tree
click "${GENERATE[@]}"
steady_shot big
echo "after the first Generate: resident $(mib "$(rss_kib)") MiB, peak $(mib "$(peak_kib)") MiB"

reset_peak
before=$(rss_kib)
click "${GENERATE[@]}"
sleep 2
steady_shot big-again
echo "a Generate replacing it: resident before $(mib "$before") MiB, peak during $(mib "$(peak_kib)") MiB"

drag 1 200 300 280 340
shot "$DRAW_WIN" "$OUT/dragged.png"
poll_start=$(now); shot "$DRAW_WIN" "$OUT/poll.png"; differing_pixels "$OUT/poll.png" "$OUT/dragged.png" >/dev/null
poll=$(awk -v a="$poll_start" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}')
echo "one poll (a screenshot and its comparison) takes $poll s"
xdotool mousemove $(over_drawing 300 300) sleep 0.2
pressed=$(now)
xdotool key ctrl+z
echo "undo of a drag: the picture back after $(seconds_until_shown "$pressed" "$OUT/big-again.png") s (polled by screenshots)"

reset_peak
before=$(rss_kib)
shot "$CTRL_WIN" "$OUT/status-before.png"
crop "$OUT/status-before.png" "$STATUS_AREA" "$OUT/status-before-line.png"
xdotool mousemove $(over_drawing 300 300) sleep 0.2
pressed=$(now)
xdotool key s
first_change=never
for _ in $(seq 1 600); do
  shot "$CTRL_WIN" "$OUT/status.png"
  crop "$OUT/status.png" "$STATUS_AREA" "$OUT/status-line.png"
  if [[ $(differing_pixels "$OUT/status-before-line.png" "$OUT/status-line.png") -gt 0 ]]; then
    first_change=$(awk -v a="$pressed" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}')
    break
  fi
done
for _ in $(seq 1 600); do ls orvandel-001.tree >/dev/null 2>&1 && break; sleep 0.2; done
sleep 1
done_at=$(awk -v a="$pressed" -v b="$(now)" 'BEGIN {printf "%.1f", b - a}')
echo "S with the Save panel as it starts: the status line changed after $first_change s; files after about $done_at s:" \
     "$(ls | tr '\n' ' ')"
echo "  resident before $(mib "$before") MiB, peak during $(mib "$(peak_kib)") MiB"
shot "$CTRL_WIN" "$OUT/status-after.png"
crop "$OUT/status-after.png" "$STATUS_ROOM_AREA" "$OUT/status-after-line.png"
echo "  the status line after it: $OUT/status-after-line.png"
