#!/usr/bin/env bash
# The real program spinning a tree, as a user gets it (Iterations 7, Show leaves, Generate, Play, clicked with
# xdotool under the current display), in CPU ms per drawn frame: user + system time of the whole process from
# /proc (llvmpipe's threads included) over a stretch of Play, against the frames a preloaded swap counter
# logs. Every start is a separate process; each round starts the program, the program without its heap
# tuning (mallopt made a no-op by a preload) and two yardsticks of the same tree (literal immediate mode; the
# cheapest frame: a GL copy filled by the program's own code, drawn in as few draws as its blocks allow, at one
# width) one after the other. Also the program's CPU use with the drawing window unmapped during Play. The
# table gives each frame's draws, width changes and vertices (of the last start), counted by the same preload.
# Usage (bench/run.sh brings the display):
#   frames.sh ORVANDEL YARDSTICK SWAP_LOG_LIBRARY NO_HEAP_TUNING_LIBRARY [starts] [seconds]
# FRAME_TREES="default big" and FRAME_KINDS="program untuned literal cheapest" (the defaults) choose what runs.
set -euo pipefail
ORVANDEL_PROGRAM=$(realpath "$1")
YARDSTICK=$(realpath "$2")
preload=$(realpath "$3")
untuned=$(realpath "$4")
starts=${5:-5}
seconds=${6:-5}
min_frames=3       # a stretch lasts until at least this many frames are drawn
warm_up=1          # seconds of Play before the stretch
OUT=$(mktemp -d)
trap 'stop_app; rm -rf "$OUT"' EXIT
source "$(dirname "$0")/../tests/e2e/lib.sh"
export ORVANDEL_SWAP_LOG="$OUT/swaps.log"
ticks=$(getconf CLK_TCK)
results="$OUT/results"
: >"$results"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
drawn_frames() { grep -c "^1 " "$ORVANDEL_SWAP_LOG" || true; }

# Waits until the drawing window has drawn a frame after time T (the run behind Generate is over).
wait_for_frame_after() {
  local t=$1
  for _ in $(seq 1 1200); do
    if awk -v t="$t" '$1 == 1 && $2 > t {found = 1} END {exit !found}' "$ORVANDEL_SWAP_LOG"; then return 0; fi
    sleep 0.1
  done
  fail "no frame after Generate"
}

# start_kind KIND TREE: starts the program (KIND program) or a yardstick, grows TREE and sets it spinning.
start_kind() {
  local kind=$1 tree=$2
  : >"$ORVANDEL_SWAP_LOG"
  if [[ "$kind" == program ]]; then ORVANDEL=$ORVANDEL_PROGRAM; LD_PRELOAD="$preload" start_app
  elif [[ "$kind" == untuned ]]; then ORVANDEL=$ORVANDEL_PROGRAM; LD_PRELOAD="$preload $untuned" start_app
  else ORVANDEL=$YARDSTICK; LD_PRELOAD="$preload" start_app "$kind"; fi
  type_into "${ITERATIONS_TEXT[@]}" 7 Return
  if [[ "$tree" == big ]]; then type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return; fi
  click "${SHOW_LEAVES[@]}"
  local clicked
  clicked=$(date +%s.%N)
  click "${GENERATE[@]}"
  wait_for_frame_after "$clicked"
  click "${PLAY[@]}"
  settle "$warm_up"
}

# CPU ms per drawn frame over at least `seconds` and `min_frames` frames; prints "ms frames".
per_frame() {
  local f0 c0 t0 f1 c1 t1
  f0=$(drawn_frames); c0=$(cpu_ticks); t0=$(date +%s.%N)
  sleep "$seconds"
  for _ in $(seq 1 600); do
    (( $(drawn_frames) - f0 >= min_frames )) && break
    sleep 0.1
  done
  f1=$(drawn_frames); c1=$(cpu_ticks); t1=$(date +%s.%N)
  # The stretch's frames of the drawing window: draws, width changes and vertices a frame, from the swap log.
  awk -v c=$((c1 - c0)) -v from="$f0" -v to="$f1" -v hz="$ticks" '
    $1 == 1 && ++k > from && k <= to {draws += $3; widths += $4; vertices += $5}
    END {f = to - from; printf "%.1f %d %.0f %.0f %.0f\n", (f > 0) ? 1000 * c / hz / f : -1, f,
         (f > 0) ? draws / f : 0, (f > 0) ? widths / f : 0, (f > 0) ? vertices / f : 0}' "$ORVANDEL_SWAP_LOG"
}

for tree in ${FRAME_TREES:-default big}; do
  for round in $(seq 1 "$starts"); do
    for kind in ${FRAME_KINDS:-program untuned literal cheapest}; do
      start_kind "$kind" "$tree"
      read -r ms frames draws widths vertices < <(per_frame)
      echo "$tree $kind $round $ms $frames $draws $widths $vertices" >>"$results"
      printf '  %-7s %-9s start %d: %7.1f ms of CPU per frame (%d frames; %d draws, %d width changes, %d vertices a frame)\n' \
        "$tree" "$kind" "$round" "$ms" "$frames" "$draws" "$widths" "$vertices"
      if [[ "$tree" == default && "$kind" == program && "$round" == 1 ]]; then
        xdotool windowunmap "$DRAW_WIN"; settle 1
        f0=$(drawn_frames); c0=$(cpu_ticks); sleep "$seconds"; c1=$(cpu_ticks); f1=$(drawn_frames)
        xdotool windowmap "$DRAW_WIN"; settle 1
        f2=$(drawn_frames)
        awk -v c=$((c1 - c0)) -v hz="$ticks" -v s="$seconds" -v f=$((f1 - f0)) -v g=$((f2 - f1)) \
          'BEGIN {printf "unmapped during Play: %.1f%% of a core, %d frames in %d s; shown again: %d frames in 1 s\n", 100 * c / hz / s, f, s, g}' \
          | tee "$OUT/unmapped"
      fi
      stop_app
    done
  done
done

echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
awk '
  { ms[$1, $2, ++n[$1, $2]] = $4; draws[$1, $2] = $6; widths[$1, $2] = $7; vertices[$1, $2] = $8 }
  function sorted_at(t, k, q,    i, j, m, v, a) {
    m = n[t, k]; for (i = 1; i <= m; i++) a[i] = ms[t, k, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { v = a[i]; a[i] = a[j]; a[j] = v }
    return q == "median" ? a[int((m + 1) / 2)] : a[m]
  }
  END {
    printf "%-8s %-9s %10s %10s %7s %7s %10s   %s\n", "tree", "frame", "median ms", "worst ms", "draws", "widths",
      "vertices", "every start"
    split("default big", trees, " "); split("program untuned literal cheapest", kinds, " ")
    for (ti = 1; ti <= 2; ti++) for (ki = 1; ki <= 4; ki++) {
      t = trees[ti]; k = kinds[ki]; line = ""
      if (n[t, k] == 0) continue
      for (i = 1; i <= n[t, k]; i++) line = line " " ms[t, k, i]
      printf "%-8s %-9s %10.1f %10.1f %7d %7d %10d  %s\n", t, k, sorted_at(t, k, "median"), sorted_at(t, k, "worst"),
        draws[t, k], widths[t, k], vertices[t, k], line
      med[t, k] = sorted_at(t, k, "median"); worst[t, k] = sorted_at(t, k, "worst")
    }
    printf "default: worst program start / literal median %.2f (target 0.9 at most); program median / cheapest median %.2f (target 1.15)\n",
      worst["default", "program"] / med["default", "literal"], med["default", "program"] / med["default", "cheapest"]
    printf "default without heap tuning: worst / literal median %.2f; median / cheapest median %.2f\n",
      worst["default", "untuned"] / med["default", "literal"], med["default", "untuned"] / med["default", "cheapest"]
    if (n["big", "program"] == 0) exit
    printf "big:     program median / cheapest median %.2f, worst / cheapest median %.2f (target 1.15)\n",
      med["big", "program"] / med["big", "cheapest"], worst["big", "program"] / med["big", "cheapest"]
  }' "$results"
if [[ -f "$OUT/unmapped" ]]; then cat "$OUT/unmapped"; fi
