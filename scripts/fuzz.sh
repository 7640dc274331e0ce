#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs them for a bounded time between them: the
# generation core for two thirds of it, the recipe reader for the rest.
# Usage: scripts/fuzz.sh [seconds]   (default 60). Exits non-zero on any crash or broken invariant.
set -euo pipefail

seconds=${1:-60}
recipe_seconds=$((seconds / 3 > 0 ? seconds / 3 : 1))
generation_seconds=$((seconds - recipe_seconds > 0 ? seconds - recipe_seconds : 1))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANDEL_FUZZ=ON -DORVANDEL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_generation fuzz_recipe -j2

cd "$build"
mkdir -p fuzz-corpus fuzz-recipe-corpus
# Inputs that once broke the target are read first, every run, as seeds of the corpus.
./fuzz/fuzz_generation fuzz-corpus "$root/fuzz/seeds/generation" -max_total_time="$generation_seconds" -rss_limit_mb=2048 -timeout=60 \
  -print_final_stats=1
./fuzz/fuzz_recipe fuzz-recipe-corpus -max_total_time="$recipe_seconds" -rss_limit_mb=2048 -timeout=10 \
  -max_len=4096 -print_final_stats=1
