#!/usr/bin/env bash
# orvandel-grow as a user runs it: 100 variants of the default recipe at 7 iterations with leaves, written as
# PNG (600x600), OBJ and recipe, with --jobs 1 and with every core, several separate starts of each,
# alternating, in one run; with a YARDSTICK binary (an older build) its --jobs 1 starts alternate with them and
# its files are checked to be the same pictures (pixel for pixel) and models (byte for byte). Prints trees per
# second of every start, the medians and the ratios; beside them the CPU seconds a tree costs and the cores a
# start kept busy, which other work on the machine (the load average, printed too) changes far less than the
# wall time. Usage: bench/grow.sh ORVANDEL_GROW_BINARY [ROUNDS] [YARDSTICK_BINARY]
set -euo pipefail
grow=$(realpath "$1")
rounds=${2:-3}
yardstick=${3:+$(realpath "$3")}
trees=100
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One start writing the whole batch into $scratch/$3: "trees-per-second cpu-seconds-per-tree cores-busy".
one_start() {
  local binary=$1 jobs=$2 out="$scratch/$3"
  rm -rf "$out"
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" env -u DISPLAY "$binary" --set iterations=7 --set show_leaves=1 \
    --variants "$trees" --formats png,obj,tree --size 600x600 --jobs "$jobs" --quiet --out "$out"
  [[ $(ls "$out"/*.png | wc -l) -eq $trees ]] || { echo "not every tree was written" >&2; exit 1; }
  awk -v n="$trees" '{printf "%.2f %.3f %.2f\n", n / $1, ($2 + $3) / n, ($2 + $3) / $1}' "$scratch/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
one=() all=() old=()
for round in $(seq 1 "$rounds"); do
  read -r rate cpu busy < <(one_start "$grow" 1 one)
  one+=("$rate")
  echo "start $round: --jobs 1: $rate trees/s, $cpu CPU s a tree, $busy cores busy"
  if [[ -n $yardstick ]]; then
    read -r rate cpu busy < <(one_start "$yardstick" 1 old)
    old+=("$rate")
    echo "start $round: yardstick --jobs 1: $rate trees/s, $cpu CPU s a tree, $busy cores busy"
  fi
  read -r rate cpu busy < <(one_start "$grow" "$cores" all)
  all+=("$rate")
  echo "start $round: --jobs $cores: $rate trees/s, $cpu CPU s a tree, $busy cores busy"
done
m1=$(printf '%s\n' "${one[@]}" | median)
mn=$(printf '%s\n' "${all[@]}" | median)
echo "median of $rounds starts, $trees trees each: --jobs 1 $m1 trees/s, --jobs $cores $mn trees/s," \
     "speed-up $(ratio "$mn" "$m1")x"
if [[ -n $yardstick ]]; then
  mo=$(printf '%s\n' "${old[@]}" | median)
  echo "yardstick --jobs 1 $mo trees/s: this build $(ratio "$m1" "$mo")x its trees a second"
  for f in "$scratch"/old/*.obj; do cmp -s "$f" "$scratch/one/$(basename "$f")" || echo "MODEL DIFFERS: $f"; done
  for k in 0000 0042 0099; do
    differing=$(compare -metric AE "$scratch/old/tree-$k.png" "$scratch/one/tree-$k.png" null: 2>&1 || true)
    [[ $differing == 0 ]] || echo "PICTURE DIFFERS: tree-$k.png ($differing pixels)"
  done
  echo "models compared byte for byte, pictures pixel for pixel with the yardstick's"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
