#!/usr/bin/env bash
# The real program at rest, driven with xdotool under the current display: CPU time over a stretch with (a) an
# empty drawing and (b) the default tree at 7 iterations with leaves, and (c) with a tree of about 11.7 million
# segments on screen, the delay from a keystroke in a text field to the control window showing it.
# Usage (bench/run.sh brings the display): rest.sh ORVANDEL_BINARY SWAP_LOG_LIBRARY [seconds]
set -euo pipefail
ORVANDEL=$1
preload=$2
seconds=${3:-10}
OUT=$(mktemp -d)
trap 'stop_app; rm -rf "$OUT"' EXIT
source "$(dirname "$0")/../tests/e2e/lib.sh"
export ORVANDEL_SWAP_LOG="$OUT/swaps.log"
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }

# Percent of one core the program used over the stretch, and the drawing window's frames in it.
at_rest() {
  local label=$1
  settle 2
  local frames_before cpu_before cpu_after frames_after
  frames_before=$(grep -c "^1 " "$ORVANDEL_SWAP_LOG" || true)
  cpu_before=$(cpu_ticks)
  sleep "$seconds"
  cpu_after=$(cpu_ticks)
  frames_after=$(grep -c "^1 " "$ORVANDEL_SWAP_LOG" || true)
  awk -v l="$label" -v t=$((cpu_after - cpu_before)) -v hz="$ticks" -v s="$seconds" -v f=$((frames_after - frames_before)) \
    'BEGIN {printf "at rest, %-34s %6.2f%% of a core, %d frames in %d s\n", l ":", 100 * t / hz / s, f, s}'
}

LD_PRELOAD="$preload" start_app
at_rest "empty drawing"

type_into "${ITERATIONS_TEXT[@]}" 7 Return
click "${SHOW_LEAVES[@]}"
click "${GENERATE[@]}"
at_rest "default tree, 7 iterations, leaves"

type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
click "${GENERATE[@]}"
settle 8
at_rest "11.7 million segments"

# Keystroke to field: the first swap of the control window after each key (nothing else draws at rest).
control_id=$(awk '$1 != 1 {print $1; exit}' "$ORVANDEL_SWAP_LOG")
click "${SEED_TEXT[@]}"; settle 2
delays=()
for key in a b c d e f g h i; do
  sent=$(date +%s.%N)
  xdotool key "$key"
  sleep 1.5
  shown=$(awk -v id="$control_id" -v t="$sent" '$1 == id && $2 > t {print $2; exit}' "$ORVANDEL_SWAP_LOG")
  delays+=("$(awk -v a="$sent" -v b="${shown:-0}" 'BEGIN {printf "%.1f", (b > 0) ? (b - a) * 1000 : -1}')")
done
printf '%s\n' "${delays[@]}" | sort -n | awk '{d[NR] = $1} END {printf "keystroke to field, 11.7 million segments at rest: %.1f ms median (%.1f to %.1f ms over %d keys)\n", d[int((NR + 1) / 2)], d[1], d[NR], NR}'
