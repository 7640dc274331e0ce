#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and window tests (those that need a display start their own
# Xvfb), the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzz run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

bash "$root/scripts/setup.sh"

# Runs ctest in a build folder, keeping its output to count the results at the end.
run_ctest() {
  local build=$1 log=$2
  shift 2
  (cd "$build" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
run_ctest "$root/build" "$logs/main.log"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVANDEL_SANITIZE=ON -DORVANDEL_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
run_ctest "$root/build-asan" "$logs/asan.log" -LE "display|outside"

echo "== fuzzing the generation core and the recipe reader"
bash "$root/scripts/fuzz.sh" "${ORVANDEL_FUZZ_SECONDS:-60}"

total=$(cat "$logs/main.log" "$logs/asan.log" | sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' |
        awk '{s += $1} END {print s + 0}')
echo "all: $((total + 1)) passed, 0 failed"
