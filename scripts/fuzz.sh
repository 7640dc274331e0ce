#!/usr/bin/env bash
# Builds the generation fuzz target with clang in build-fuzz and runs it for a bounded time.
# Usage: scripts/fuzz.sh [seconds]   (default 60). Exits non-zero on any crash or broken invariant.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANDEL_FUZZ=ON -DORVANDEL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_generation -j2

corpus=$build/fuzz-corpus
mkdir -p "$corpus"
cd "$build"
./fuzz/fuzz_generation "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1
