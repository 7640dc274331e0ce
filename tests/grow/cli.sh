#!/usr/bin/env bash
# orvandel-grow as a script runs it, without any display: exit codes and nothing written for bad command
# lines; a variant made alone equals the same variant in a batch; batches split by --first give the files of
# one batch; a variant's recipe grows that variant again; an unwritable place names the file and leaves no
# partial file; trees over the memory budget are reported and skipped; the manifest checked by node, and the
# parts of --shard against one batch; each --digest checked by its own tool (sha256sum, xxhsum); interrupts and a killed worker leave no process and no temporary file;
# other recipe sources; the progress bar only on a terminal, on stderr, at most ten redraws a second.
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
[[ $(ls batch | wc -l) -eq 19 ]] || fail "batch of 6 did not write 18 files and a manifest: $(ls batch)"
for k in 5 2 0 4 1 3; do
  "$grow" "${small[@]}" --variants 1 --first "$k" --jobs 1 --out alone
done
diff -r -x 'manifest*' batch alone >/dev/null || fail "variants made alone differ from the batch"
pass "each variant made alone equals the same variant of a batch (PNG, OBJ and recipe)"

[[ $(md5sum batch/*.png | awk '{print $1}' | sort -u | wc -l) -eq 6 ]] || fail "variants are not different trees"
pass "six variants are six different pictures"

"$grow" "${small[@]}" --variants 2 --out split --jobs 2
"$grow" "${small[@]}" --variants 3 --first 2 --out split --jobs 1
"$grow" "${small[@]}" --variants 1 --first 5 --out split
diff -r -x 'manifest*' batch split >/dev/null || fail "a batch split by --first differs from one batch"
pass "a batch split by --first ranges gives the files of one batch"

# ---- the manifest, read by node: a line a tree in their order, sizes and hashes by node's SHA-256; two
# workers give the lines of one (all but the seconds); the parts of --shard concatenate into the batch's
node "$(dirname "$0")/check_manifest.js" batch manifest.jsonl 0 6 >/dev/null || fail "the manifest of the batch"
without_seconds() { sed 's/,"seconds":[0-9.]*}$/}/' "$@"; }
"$grow" "${small[@]}" --variants 6 --jobs 1 --out one-worker
cmp -s <(without_seconds batch/manifest.jsonl) <(without_seconds one-worker/manifest.jsonl) \
  || fail "the manifests of one and two workers differ"
for part in 1 2 3 4; do "$grow" "${small[@]}" --variants 6 --shard "$part/4" --jobs 1 --out shards; done
cmp -s <(without_seconds batch/manifest.jsonl) <(cat shards/manifest-{1,2,3,4}-of-4.jsonl | without_seconds) \
  || fail "the parts' manifests do not concatenate into the batch's"
diff -r -x 'manifest*' batch shards >/dev/null || fail "the parts' files differ from the batch's"
pass "the manifest: a line a tree in order, sizes and hashes right (node), the parts' manifests concatenate"

# ---- --digest: the README's checks of a set, by coreutils' sha256sum and xxhash's own xxhsum; the same files
# whichever digest, and with none, no digest listed
"$grow" "${small[@]}" --variants 6 --jobs 2 --digest xxh128 --out fast
"$grow" "${small[@]}" --variants 6 --jobs 2 --digest none --out bare
diff -r -x 'manifest*' batch fast >/dev/null || fail "--digest xxh128 wrote other files"
diff -r -x 'manifest*' batch bare >/dev/null || fail "--digest none wrote other files"
(cd batch && jq -r '.files[] | "\(.sha256)  \(.name)"' manifest.jsonl | sha256sum --check --strict --quiet) \
  || fail "sha256sum does not check the set"
(cd fast && jq -r '.files[] | "\(.xxh128)  \(.name)"' manifest.jsonl | xxhsum -H2 --check --strict --quiet) \
  || fail "xxhsum -H2 does not check the set"
[[ $(jq -r '.files[] | .xxh128' fast/manifest.jsonl | grep -c '^[0-9a-f]\{32\}$') -eq 18 ]] \
  || fail "not 18 XXH3-128 digests of 32 hex digits"
[[ $(jq -c '.files[] | keys' bare/manifest.jsonl | sort -u) == '["bytes","name"]' ]] \
  || fail "--digest none lists more than names and sizes"
strip_digests() { without_seconds "$@" | sed -E 's/,"(sha256|xxh128)":"[0-9a-f]*"//g'; }
cmp -s <(strip_digests batch/manifest.jsonl) <(strip_digests fast/manifest.jsonl) \
  || fail "the manifests of sha256 and xxh128 differ but for the digests"
cmp -s <(strip_digests batch/manifest.jsonl) <(without_seconds bare/manifest.jsonl) \
  || fail "the manifest without digests is not the others less their digests"
printf 'x' >>fast/tree-0003.obj
if (cd fast && jq -r '.files[] | "\(.xxh128)  \(.name)"' manifest.jsonl | xxhsum -H2 --check --quiet) \
  >/dev/null 2>&1; then
  fail "xxhsum passed a changed file"
fi
pass "--digest sha256, xxh128 and none: the same files, checked by sha256sum -c and xxhsum -H2 -c"

# ---- a variant's recipe, grown as it is, gives that variant again
"$grow" batch/tree-0004.tree --size 200x150 --out again
for ext in png obj; do cmp -s batch/tree-0004.$ext again/tree-0004.$ext || fail "recipe of variant 4 grows another $ext"; done
pass "the recipe written beside a variant grows the same tree again"

# ---- no batch replaces the recipe it reads: a variant's recipe read into its own batch's folder
"$grow" --variants 5 --set iterations=4 --size 100x100 --out own
cp -r own own-before
set +e
"$grow" own/tree-0003.tree --variants 5 --out own --name tree --size 100x100 2>err.txt; status=$?
set -e
[[ $status -eq 2 ]] || fail "a batch over the recipe it read gave status $status"
grep -qF "own/tree-0003.tree: the batch would replace it with own/tree-0003.tree" err.txt \
  || fail "the file is not named: $(cat err.txt)"
diff -r own own-before >/dev/null || fail "the refused batch wrote something"
pass "a batch that would replace the recipe it reads: status 2, the file named, nothing written"

# ---- the recipe's own tree, and the recipe read is not rewritten
cp batch/tree-0002.tree mine.tree
echo "# my notes" >> mine.tree
"$grow" mine.tree --size 200x150
cmp -s mine.png batch/tree-0002.png || fail "the recipe's own tree is not the variant it came from"
grep -q "# my notes" mine.tree || fail "the recipe read was rewritten"
pass "without --variants the recipe's own tree is written, beside the recipe it was read from"

# ---- other sources: standard input, a bundled preset; an empty drawing; help that cannot be written
"$grow" - --size 200x150 --out from-stdin < batch/tree-0004.tree
cmp -s from-stdin/tree.png batch/tree-0004.png || fail "a recipe from standard input grows another tree"
"$grow" --preset "Weeping willow" --formats tree --out preset
[[ -e preset/weeping-willow.tree ]] || fail "--preset wrote $(ls preset)"
"$grow" --set grown=0 --size 50x50 --out empty 2>err.txt
grep -q "The drawing is empty" empty/tree.obj && grep -q "grown = 0" empty/tree.tree \
  || fail "a recipe with grown = 0 did not give the empty drawing: $(cat err.txt)"
grep -qF "empty drawing" err.txt || fail "an empty drawing is not said: $(cat err.txt)"
! "$grow" --help > /dev/full 2>/dev/null || fail "help written to a full disk gave status 0"
pass "a recipe from standard input, a preset, an empty drawing (grown = 0), help to a full disk fails"

# ---- --formats
"$grow" "${small[@]}" --formats obj --out only-obj
[[ "$(ls only-obj)" == $'manifest.jsonl\ntree.obj\ntree.tree' ]] || fail "--formats obj wrote $(ls only-obj)"
pass "--formats obj writes the model and the recipe only"

# ---- unwritable places: status 1, the file or folder named, no partial files, earlier files kept
printf 'not a folder' > plain-file
set +e
"$grow" "${small[@]}" --out plain-file/inside 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] || fail "an output folder under a file gave status $status"
grep -qF "plain-file/inside" err.txt || fail "the folder is not named: $(cat err.txt)"
ln -s nowhere dangling
set +e
"$grow" "${small[@]}" --out dangling 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] && grep -qF "Could not make the folder dangling: it is a link to nowhere, which does not exist" err.txt \
  || fail "--out at a dangling link: status $status: $(cat err.txt)"
pass "an output folder that cannot be made, or a dangling link: status 1, named"

mkdir -p blocked/tree-0001.obj   # a folder where a file must go
set +e
"$grow" "${small[@]}" --variants 3 --jobs 1 --out blocked 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] || fail "an unwritable file gave status $status"
grep -qF "blocked/tree-0001.obj" err.txt || fail "the file is not named: $(cat err.txt)"
no_partial_files blocked || fail "partial files left: $(ls blocked)"
cmp -s blocked/tree-0000.png batch/tree-0000.png && cmp -s blocked/tree-0000.obj batch/tree-0000.obj \
  || fail "the tree written before the failure is not kept whole"
[[ ! -e blocked/tree-0001.png && ! -e blocked/tree-0001.tree ]] || fail "a part of the failed tree is left: $(ls blocked)"
[[ ! -e blocked/tree-0002.png ]] || fail "the batch went on after a write failure"
grep -qF '"tree":"tree-0001"' blocked/manifest.jsonl && grep -qF '"status":"failed"' blocked/manifest.jsonl \
  || fail "the failed tree is not in the manifest: $(cat blocked/manifest.jsonl)"
pass "a file that cannot be written: status 1, named, no partial file or tree, earlier trees kept, no more trees"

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

# ---- interrupts: SIGINT, SIGTERM and SIGHUP, to the whole process group (Ctrl+C at a terminal) or to the
# parent alone (a scheduler, kill): every worker ends within a second, the trees in hand are abandoned with
# their temporary files, the parent waits for its workers and ends by the same signal; files written are whole
heavy=(--set 'rule1_successor="FFFFFFFF"' --set iterations=7 --formats obj --variants 4 --jobs 2)  # 320 MB OBJs
wait_for_temporaries() {  # until the workers are writing, at most 30 s
  for _ in $(seq 1 300); do find "$1" -name '*.tmp*' 2>/dev/null | grep -q . && return 0; sleep 0.1; done
  fail "no temporary file appeared in $1"
}
while read -r signal target; do
  out="interrupted-$signal-$target"
  set -m  # a process group of its own, and SIGINT not ignored, as for a command typed at a terminal
  "$grow" "${heavy[@]}" --out "$out" 2>"$out.err" &
  pid=$!
  set +m
  wait_for_temporaries "$out"
  if [[ $target == group ]]; then kill -s "$signal" -- -"$pid"; else kill -s "$signal" "$pid"; fi
  sleep 1
  ! kill -0 -- -"$pid" 2>/dev/null || fail "SIG$signal to the $target: a process of the batch still runs 1 s later"
  set +e; wait "$pid"; status=$?; set -e
  [[ $status -eq $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal to the $target: status $status"
  no_partial_files "$out" || fail "SIG$signal to the $target: temporary files left: $(ls "$out")"
  grep -qF "stopped by SIG$signal; not written" "$out.err" || fail "SIG$signal: trees not named: $(cat "$out.err")"
done <<'TABLE'
INT group
INT parent
TERM parent
HUP group
TABLE
pass "SIGINT, SIGTERM, SIGHUP: no process left 1 s later, no temporary file, the trees not written named"

# ---- a worker killed outright (the OOM killer): the parent removes its temporary file, names its tree, the
# other trees are still written, status 1
out=killed
"$grow" "${heavy[@]}" --out "$out" 2>killed.err &
pid=$!
wait_for_temporaries "$out"
victim=$(find "$out" -name '*.tmp*' | head -1)
kill -KILL "${victim##*.tmp}"
set +e; wait "$pid"; status=$?; set -e
[[ $status -eq 1 ]] || fail "a batch whose worker was killed gave status $status"
no_partial_files "$out" || fail "the killed worker's temporary file is left: $(ls "$out")"
tree=$(basename "${victim%.obj.tmp*}")
grep -qF "ended (Killed) while making $tree" killed.err || fail "the lost tree is not named: $(cat killed.err)"
grep -qF "not written: $tree" killed.err || fail "the lost tree is not listed: $(cat killed.err)"
grep -qF '"tree":"'"$tree"'"' "$out/manifest.jsonl" && grep -qF '"status":"not written","note":"its worker process ended (Killed)"' \
  "$out/manifest.jsonl" || fail "the lost tree is not in the manifest: $(cat "$out/manifest.jsonl")"
[[ ! -e "$out/$tree.obj" && $(ls "$out"/*.obj | wc -l) -eq 3 ]] || fail "the other trees were not written: $(ls "$out")"
pass "a worker killed outright: its temporary file removed, its tree named, the others written, status 1"

# ---- the progress bar: on a terminal only, and not with --quiet
if command -v script >/dev/null; then
  script -qec "$grow ${small[*]} --variants 3 --out tty" /dev/null > tty.txt
  grep -q "3/3 trees" tty.txt && grep -q "trees/s" tty.txt && grep -q "left" tty.txt \
    || fail "no progress bar on a terminal: $(cat tty.txt)"
  # On stderr only, and at most about ten redraws a second however small the trees.
  script -qec "$grow --set iterations=1 --size 10x10 --formats tree --variants 300 --out tty 2>/dev/null" \
    /dev/null > tty-stdout.txt
  [[ ! -s tty-stdout.txt ]] || fail "progress on stdout: $(head -c 200 tty-stdout.txt)"
  start=$(date +%s.%N)
  script -qec "$grow --set iterations=1 --size 10x10 --formats tree --variants 300 --out tty" /dev/null > tty.txt
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
  redraws=$(grep -o $'\r\[' tty.txt | wc -l)
  awk -v r="$redraws" -v s="$seconds" 'BEGIN {exit !(r <= 10 * s + 3)}' || fail "$redraws redraws in $seconds s"
  script -qec "$grow ${small[*]} --variants 3 --out tty --quiet" /dev/null > quiet.txt
  [[ ! -s quiet.txt ]] || fail "--quiet printed: $(cat quiet.txt)"
  pass "a progress bar on a terminal (trees done, trees per second, time left), none with --quiet"
fi
