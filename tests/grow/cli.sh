#!/usr/bin/env bash
# orvandel-grow as a script runs it, without any display: exit codes and nothing written for bad command
# lines; a variant made alone equals the same variant in a batch; batches split by --first give the files of
# one batch; a variant's recipe grows that variant again; an unwritable place names the file and leaves no
# partial file; trees over the memory budget are reported and skipped; the progress bar only on a terminal.
# Usage: cli.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
rm -rf "$2"
mkdir -p "$2"
cd "$2"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }
no_partial_files() { ! find "$@" -name '*.tmp*' | grep -q .; }

small=(--set iterations=4 --set show_leaves=1 --size 200x150)

# ---- usage and recipe errors: status 2, the problem named, nothing written (not even the folder)
printf 'orvandel-recipe 1\niterations = lots\n' > broken.tree
while IFS='|' read -r args names; do
  set +e
  # shellcheck disable=SC2086
  "$grow" $args --out never >out.txt 2>err.txt
  status=$?
  set -e
  [[ $status -eq 2 ]] || fail "'$args' gave status $status, not 2"
  grep -qF -- "$names" err.txt || fail "'$args' did not name '$names': $(cat err.txt)"
  [[ ! -e never ]] || fail "'$args' wrote something"
done <<'TABLE'
--variants 0|--variants
--first 3|--variants
--size 10|--size 10
--formats gif|gif
--jobs 0|--jobs
--set iterations=seven|iterations=seven
--set nothing=1|nothing=1
broken.tree|broken.tree: 
no-such.tree|no-such.tree: 
TABLE
pass "bad command lines and recipes: status 2, the problem named, nothing written"

# ---- a batch on two workers, and every variant made alone on one, in another order
"$grow" "${small[@]}" --variants 6 --jobs 2 --out batch >out.txt
[[ ! -s out.txt ]] || fail "output on stdout although it is not a terminal: $(cat out.txt)"
[[ $(ls batch | wc -l) -eq 18 ]] || fail "batch of 6 did not write 18 files: $(ls batch)"
for k in 5 2 0 4 1 3; do
  "$grow" "${small[@]}" --variants 1 --first "$k" --jobs 1 --out alone
done
diff -r batch alone >/dev/null || fail "variants made alone differ from the batch"
pass "each variant made alone equals the same variant of a batch (PNG, OBJ and recipe)"

[[ $(md5sum batch/*.png | awk '{print $1}' | sort -u | wc -l) -eq 6 ]] || fail "variants are not different trees"
pass "six variants are six different pictures"

"$grow" "${small[@]}" --variants 2 --out split --jobs 2
"$grow" "${small[@]}" --variants 3 --first 2 --out split --jobs 1
"$grow" "${small[@]}" --variants 1 --first 5 --out split
diff -r batch split >/dev/null || fail "a batch split by --first differs from one batch"
pass "a batch split by --first ranges gives the files of one batch"

# ---- a variant's recipe, grown as it is, gives that variant again
"$grow" batch/tree-0004.tree --size 200x150 --out again
for ext in png obj; do cmp -s batch/tree-0004.$ext again/tree-0004.$ext || fail "recipe of variant 4 grows another $ext"; done
pass "the recipe written beside a variant grows the same tree again"

# ---- the recipe's own tree, and the recipe read is not rewritten
cp batch/tree-0002.tree mine.tree
echo "# my notes" >> mine.tree
"$grow" mine.tree --size 200x150
cmp -s mine.png batch/tree-0002.png || fail "the recipe's own tree is not the variant it came from"
grep -q "# my notes" mine.tree || fail "the recipe read was rewritten"
pass "without --variants the recipe's own tree is written, beside the recipe it was read from"

# ---- --formats
"$grow" "${small[@]}" --formats obj --out only-obj
[[ "$(ls only-obj)" == $'tree.obj\ntree.tree' ]] || fail "--formats obj wrote $(ls only-obj)"
pass "--formats obj writes the model and the recipe only"

# ---- unwritable places: status 1, the file or folder named, no partial files, earlier files kept
printf 'not a folder' > plain-file
set +e
"$grow" "${small[@]}" --out plain-file/inside 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] || fail "an output folder under a file gave status $status"
grep -qF "plain-file/inside" err.txt || fail "the folder is not named: $(cat err.txt)"
pass "an output folder that cannot be made: status 1, named"

mkdir -p blocked/tree-0001.obj   # a folder where a file must go
set +e
"$grow" "${small[@]}" --variants 3 --jobs 1 --out blocked 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] || fail "an unwritable file gave status $status"
grep -qF "blocked/tree-0001.obj" err.txt || fail "the file is not named: $(cat err.txt)"
no_partial_files blocked || fail "partial files left: $(ls blocked)"
cmp -s blocked/tree-0000.png batch/tree-0000.png && cmp -s blocked/tree-0001.png batch/tree-0001.png \
  || fail "files written before the failure are not kept whole"
[[ ! -e blocked/tree-0002.png ]] || fail "the batch went on after a write failure"
pass "a file that cannot be written: status 1, named, no partial file, earlier files kept, no more trees"

# ---- trees over the memory budget: reported and skipped, the rest written, status 3
# Half of the first steps pick the long successor and grow past 512 MiB; the others stay small.
big=(--set iterations=7 --set 'rule2_successor="XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"'
     --set 'rule3_successor="F"' --size 100x100)
set +e
"$grow" "${big[@]}" --variants 8 --jobs 2 --out budget 2>err.txt; status=$?
set -e
[[ $status -eq 3 ]] || fail "a batch with trees over the budget gave status $status: $(cat err.txt)"
skipped=$(grep -c "skipped: Tree too large" err.txt || true)
written=$(ls budget/*.tree 2>/dev/null | wc -l)
[[ $skipped -ge 1 && $written -ge 1 && $((skipped + written)) -eq 8 ]] \
  || fail "$skipped skipped and $written written of 8: $(cat err.txt)"
pass "trees over the memory budget are reported and skipped ($skipped of 8), the batch goes on, status 3"

# ---- a batch stopped as Ctrl+C stops it (SIGINT to its process group): the trees in hand are finished,
# then every process ends; no partial file
slow=(--set iterations=4 --size 1500x1500 --variants 12)
"$grow" "${slow[@]}" --jobs 2 --out whole
set -m  # a process group of its own, and SIGINT not ignored, as for a command typed at a terminal
"$grow" "${slow[@]}" --jobs 2 --out stopped &
stopped_pid=$!
set +m
sleep 1
kill -INT -- -"$stopped_pid"
wait "$stopped_pid" && fail "a batch stopped by SIGINT reported success"
for _ in $(seq 1 100); do kill -0 -- -"$stopped_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 -- -"$stopped_pid" 2>/dev/null || fail "workers still running 10 s after SIGINT"
no_partial_files stopped || fail "partial files left by a stopped batch: $(ls stopped)"
for f in stopped/*; do
  [[ -e "$f" ]] || continue
  cmp -s "$f" "whole/$(basename "$f")" || fail "$f is not whole after the stop"
done
pass "a stopped batch leaves whole files only ($(ls stopped | wc -l) of 36 written)"

# ---- the progress bar: on a terminal only, and not with --quiet
if command -v script >/dev/null; then
  script -qec "$grow ${small[*]} --variants 3 --out tty" /dev/null > tty.txt
  grep -q "3/3 trees" tty.txt && grep -q "trees/s" tty.txt && grep -q "left" tty.txt \
    || fail "no progress bar on a terminal: $(cat tty.txt)"
  script -qec "$grow ${small[*]} --variants 3 --out tty --quiet" /dev/null > quiet.txt
  [[ ! -s quiet.txt ]] || fail "--quiet printed: $(cat quiet.txt)"
  pass "a progress bar on a terminal (trees done, trees per second, time left), none with --quiet"
fi
