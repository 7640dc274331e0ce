#!/usr/bin/env bash
# orvandel-grow as a user runs it: 100 variants of the default recipe at 7 iterations with leaves, written as
# PNG (600x600) and OBJ, with --jobs 1 and with every core, several separate starts of each, alternating, in
# one run. Prints trees per second of every start, the medians and the speed-up; beside them the CPU seconds
# a tree costs and the cores a start kept busy, which other work on the machine (the load average, printed
# too) changes far less than the wall time. Usage: bench/grow.sh ORVANDEL_GROW_BINARY [ROUNDS]
set -euo pipefail
grow=$(realpath "$1")
rounds=${2:-3}
trees=100
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One start writing the whole batch: "trees-per-second cpu-seconds-per-tree cores-busy".
one_start() {
  local jobs=$1 out="$scratch/out"
  rm -rf "$out"
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" env -u DISPLAY "$grow" --set iterations=7 --set show_leaves=1 \
    --variants "$trees" --formats png,obj --size 600x600 --jobs "$jobs" --quiet --out "$out"
  [[ $(ls "$out"/*.png | wc -l) -eq $trees ]] || { echo "not every tree was written" >&2; exit 1; }
  awk -v n="$trees" '{printf "%.2f %.3f %.2f\n", n / $1, ($2 + $3) / n, ($2 + $3) / $1}' "$scratch/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
one=() all=()
for round in $(seq 1 "$rounds"); do
  read -r rate cpu busy < <(one_start 1)
  one+=("$rate")
  echo "start $round: --jobs 1: $rate trees/s, $cpu CPU s a tree, $busy cores busy"
  read -r rate cpu busy < <(one_start "$cores")
  all+=("$rate")
  echo "start $round: --jobs $cores: $rate trees/s, $cpu CPU s a tree, $busy cores busy"
done
m1=$(printf '%s\n' "${one[@]}" | median)
mn=$(printf '%s\n' "${all[@]}" | median)
echo "median of $rounds starts, $trees trees each: --jobs 1 $m1 trees/s, --jobs $cores $mn trees/s," \
     "speed-up $(awk -v a="$m1" -v b="$mn" 'BEGIN {printf "%.2f", b / a}')x"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
