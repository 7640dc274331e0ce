#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks, printing their figures: the generation core (Google Benchmark,
# median of 3), then the real program's spinning frames over separate starts beside their yardsticks, its
# frames and main-loop turns inside one process, and saving a tree, under a private Xvfb
# (no display needed); live regrowing while a spinner moves (regrows per second), to set beside the frames;
# the program at rest; writing GLB files (time, size, memory above the store); and orvandel-grow's batches
# on one core and on all.
# Usage: bench/run.sh [generation|frames|regrow|save|rest|stop|glb|grow]   (all when none is given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

if [[ "$what" == all || "$what" == generation ]]; then
  echo "== generation (rewriting beside memcpy of the same bytes) =="
  "$root/build/bench/bench_generation" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true 2>&1 | grep -E '^(Benchmark|-|[a-z_]+.*_median)'
fi
if [[ "$what" == all || "$what" == frames ]]; then
  echo "== spinning frames of the real program beside its yardsticks, 5 starts each (Mesa llvmpipe under Xvfb) =="
  bash "$root/tests/with_xvfb.sh" bash "$root/bench/frames.sh" "$root/build/app/orvandel" \
    "$root/build/bench/bench_frame_yardstick" "$root/build/bench/libswap_log.so" "$root/build/bench/libno_heap_tuning.so"
  echo "== frames and main-loop turns inside one process (Mesa llvmpipe under Xvfb) =="
  bash "$root/tests/with_xvfb.sh" "$root/build/bench/bench_frames"
fi
if [[ "$what" == all || "$what" == regrow ]]; then
  echo "== live regrowing (default tree, 7 iterations; compare regrows per second with frames per second) =="
  "$root/build/bench/bench_regrow" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true 2>&1 | grep -E '^(Benchmark|-|[a-z_]+.*_median)'
fi
if [[ "$what" == all || "$what" == rest ]]; then
  echo "== at rest (CPU use, and keystroke to field with a big tree) =="
  bash "$root/tests/with_xvfb.sh" bash "$root/bench/rest.sh" "$root/build/app/orvandel" "$root/build/bench/libswap_log.so"
fi
if [[ "$what" == all || "$what" == save ]]; then
  echo "== saving the default 7-iteration tree with leaves (Mesa llvmpipe under Xvfb) =="
  bash "$root/tests/with_xvfb.sh" "$root/build/bench/bench_save" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true 2>&1 \
    | grep -E '^(Benchmark|-|[a-z_]+.*_median)'
  echo "== saving the 11.7-million-segment tree in the real program: time and peak resident memory =="
  bash "$root/tests/with_xvfb.sh" bash "$root/bench/big_save.sh" "$root/build/app/orvandel" "$root/build/bench/big-save"
fi
if [[ "$what" == all || "$what" == stop ]]; then
  echo "== stopping long work on the 11.7-million-segment tree: Quit and Escape, 5 starts =="
  bash "$root/tests/with_xvfb.sh" bash "$root/bench/stop.sh" "$root/build/app/orvandel" "$root/build/bench/stop"
fi
if [[ "$what" == all || "$what" == glb ]]; then
  echo "== GLB files: the default 7-iteration tree with leaves, and the biggest tree under the 512 MiB budget =="
  "$root/build/bench/bench_glb" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true 2>&1 | grep -E '^(Benchmark|-|[a-z_]+.*_median)'
fi
if [[ "$what" == all || "$what" == grow ]]; then
  echo "== orvandel-grow: 100 variants, 7 iterations with leaves, PNG 600x600 and OBJ, one core and all =="
  bash "$root/bench/grow.sh" "$root/build/grow/orvandel-grow"
fi
