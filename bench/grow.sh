#!/usr/bin/env bash
# orvandel-grow as a user runs it, several separate starts of each kind, alternating, in one run:
# - 100 variants of the default recipe at 7 iterations with leaves, written as PNG (600x600), OBJ and recipe,
#   on one worker with each --digest (none, xxh128, sha256) and on every core; with a YARDSTICK binary (an
#   older build, which knows no --digest and takes SHA-256) its one-worker starts alternate with them, and its
#   files are compared with this build's: models byte for byte, pictures pixel for pixel (the frame's order
#   may change a pixel where two lines meet at exactly one depth, so a few differing pixels are said, not
#   refused);
# - 120 variants of the default recipe as it is (small trees), OBJ and PNG, on one worker and on two.
# Prints trees per second of every start, the medians and the ratios; beside them the CPU seconds a tree costs
# and the cores a start kept busy, which other work on the machine (the load average, printed too) changes far
# less than the wall time. Usage: bench/grow.sh ORVANDEL_GROW_BINARY [ROUNDS] [YARDSTICK_BINARY]
set -euo pipefail
grow=$(realpath "$1")
rounds=${2:-3}
yardstick=${3:+$(realpath "$3")}
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
big=(--set iterations=7 --set show_leaves=1 --variants 100 --formats png,obj,tree --size 600x600)
small=(--variants 120 --formats obj,png)

# One start writing a batch into $scratch/OUT: "trees-per-second cpu-seconds-per-tree cores-busy".
# Usage: one_start BINARY OUT TREES ARGS...
one_start() {
  local binary=$1 out="$scratch/$2" trees=$3
  shift 3
  rm -rf "$out"
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" env -u DISPLAY "$binary" "$@" --quiet --out "$out"
  [[ $(ls "$out"/*.png | wc -l) -eq $trees ]] || { echo "not every tree was written" >&2; exit 1; }
  awk -v n="$trees" '{printf "%.2f %.4f %.2f\n", n / $1, ($2 + $3) / n, ($2 + $3) / $1}' "$scratch/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

declare -A rates cpus
# run KIND BINARY OUT TREES ARGS...: one start, said and kept under KIND.
run() {
  local kind=$1 rate cpu busy
  shift
  read -r rate cpu busy < <(one_start "$@")
  rates[$kind]+="$rate "
  cpus[$kind]+="$cpu "
  printf '  start %d: %-22s %7.2f trees/s, %.4f CPU s a tree, %.2f cores busy\n' "$round" "$kind" "$rate" "$cpu" "$busy"
}
med() { tr ' ' '\n' <<<"${rates[$1]}" | grep . | median; }
med_cpu() { tr ' ' '\n' <<<"${cpus[$1]}" | grep . | median; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
kinds=("none --jobs 1" "xxh128 --jobs 1" "sha256 --jobs 1")
[[ -n $yardstick ]] && kinds+=("yardstick --jobs 1")
kinds+=("none --jobs $cores" "small --jobs 1" "small --jobs 2")
for round in $(seq 1 "$rounds"); do
  for digest in none xxh128 sha256; do
    run "$digest --jobs 1" "$grow" "$digest" 100 "${big[@]}" --jobs 1 --digest "$digest"
  done
  [[ -n $yardstick ]] && run "yardstick --jobs 1" "$yardstick" old 100 "${big[@]}" --jobs 1
  run "none --jobs $cores" "$grow" all 100 "${big[@]}" --jobs "$cores" --digest none
  run "small --jobs 1" "$grow" small1 120 "${small[@]}" --jobs 1
  run "small --jobs 2" "$grow" small2 120 "${small[@]}" --jobs 2
done

echo
echo "median of $rounds starts:"
printf '  %-22s %10s %14s\n' "batch" "trees/s" "CPU s a tree"
for kind in "${kinds[@]}"; do printf '  %-22s %10.2f %14.4f\n' "$kind" "$(med "$kind")" "$(med_cpu "$kind")"; done
none=$(med "none --jobs 1")
echo "xxh128 / none $(ratio "$(med "xxh128 --jobs 1")" "$none") (target 0.95 at least);" \
     "sha256 / none $(ratio "$(med "sha256 --jobs 1")" "$none"): SHA-256 costs" \
     "$(awk -v a="$(med_cpu "sha256 --jobs 1")" -v b="$(med_cpu "none --jobs 1")" 'BEGIN {printf "%.1f ms", 1000 * (a - b)}') of CPU a tree"
echo "--jobs $cores / --jobs 1 (none) $(ratio "$(med "none --jobs $cores")" "$none");" \
     "small trees --jobs 2 / --jobs 1 $(ratio "$(med "small --jobs 2")" "$(med "small --jobs 1")") (target 1.8)"
if [[ -n $yardstick ]]; then
  echo "none --jobs 1 / yardstick --jobs 1 $(ratio "$none" "$(med "yardstick --jobs 1")") (target 2)"
  for f in "$scratch"/old/*.obj; do cmp -s "$f" "$scratch/none/$(basename "$f")" || echo "MODEL DIFFERS: $f"; done
  for k in 0000 0042 0099; do
    differing=$(compare -metric AE "$scratch/old/tree-$k.png" "$scratch/none/tree-$k.png" null: 2>&1 || true)
    echo "tree-$k.png: $differing pixels differ from the yardstick's"
  done
  echo "models compared byte for byte with the yardstick's"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
