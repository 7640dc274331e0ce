#!/usr/bin/env bash
# orvandel-grow and the folder it writes into, each case checked by node against the folder (every file a
# whole tree file some manifest lists, sizes and hashes right): two batches of other names into one folder at
# once (the second waits for the first, both end with their lines in the one manifest); the README's split
# over two machines, run at once; a rerun with fewer variants (says what it replaces, leaves no unlisted
# tree); a tree a second part would make again (refused); names that are not UTF-8, or hold control
# characters (escaped in the manifest and on the terminal); a recipe on standard input never rewritten; the
# progress bar not drawn again after Ctrl+C. Usage: folders.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
check="$(cd "$(dirname "$0")" && pwd)/check_manifest.js"
rm -rf "$2"
mkdir -p "$2"
cd "$2"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }
small=(--size 100x100 --jobs 2)

# ---- two batches of other names into one folder at once: both 0, one manifest of all their trees. The second
# starts once the first has written a tree (oak trees take a while: the first is still running then).
"$grow" --preset oak --variants 30 "${small[@]}" --out plants 2>oak.err & oak=$!
for _ in $(seq 1 100); do [[ -s plants/manifest.jsonl ]] && break; sleep 0.1; done
"$grow" --preset grass-tuft --variants 30 "${small[@]}" --out plants 2>grass.err & grass=$!
wait "$oak" || fail "the first batch: $(cat oak.err)"
wait "$grass" || fail "the second batch: $(cat grass.err)"
grep -qF "plants/manifest.jsonl is being written by another batch; this one starts when it ends" grass.err \
  || fail "the second batch did not say it waits: $(cat grass.err)"
grep -qF "keeping its lines of 30 other trees (oak-0000 to oak-0029)" grass.err \
  || fail "the second batch did not say what it keeps: $(cat grass.err)"
node "$check" plants manifest.jsonl >/dev/null || fail "the shared folder against its manifest"
[[ $(wc -l < plants/manifest.jsonl) -eq 60 && $(grep -c '"tree":"grass-tuft-' plants/manifest.jsonl) -eq 30 ]] \
  || fail "$(wc -l < plants/manifest.jsonl) lines for 60 trees"
pass "two batches into one folder at once: the second waits, both exit 0, one manifest of their 60 trees"

# ---- the README's split over two machines, at once into one folder, and its join
"$grow" --preset oak --variants 5 --first 0 "${small[@]}" --out forest 2>a.err & a=$!
"$grow" --preset oak --variants 5 --first 5 "${small[@]}" --out forest 2>b.err & b=$!
wait "$a" && wait "$b" || fail "the split: $(cat a.err b.err)"
cat forest/manifest-*.jsonl > forest/manifest.jsonl
node "$check" forest manifest.jsonl 0 10 >/dev/null || fail "the joined manifest of the split"
"$grow" --preset oak --variants 10 "${small[@]}" --out whole
diff -r -x 'manifest*' whole forest >/dev/null || fail "the split's files differ from one batch's"
without_seconds() { sed 's/,"seconds":[0-9.]*}$/}/' "$@"; }
cmp -s <(without_seconds whole/manifest.jsonl) <(without_seconds forest/manifest.jsonl) \
  || fail "the joined manifests differ from one batch's"
# A part made again while the joined manifest lists its trees: refused, that manifest named, nothing changed.
cp -r forest forest-before
set +e; "$grow" --preset oak --variants 5 --first 5 "${small[@]}" --out forest 2>again.err; status=$?; set -e
[[ $status -eq 2 ]] || fail "a part over the joined manifest gave status $status"
grep -qF "forest/manifest.jsonl lists oak-0005, which this batch would make again" again.err \
  || fail "the refusal does not name the manifest: $(cat again.err)"
set +e; "$grow" --preset oak --variants 3 --first 2 "${small[@]}" --out forest 2>again.err; status=$?; set -e
[[ $status -eq 2 && ! -e forest/manifest-0002-0004.jsonl ]] || fail "a new part over the joined manifest: status $status"
diff -r forest forest-before >/dev/null || fail "the refused parts changed the folder"
pass "the README's split at once: its own manifest each, joined they are one batch's; a part over the join refused"

# ---- a rerun with fewer variants: what it replaces and removes said, no unlisted tree left
"$grow" --preset oak --variants 8 "${small[@]}" --out rerun 2>/dev/null
touch rerun/oak-0002.obj.tmp999999999 rerun/notes.txt   # a dead run's temporary; a file of the user's
"$grow" --preset oak --variants 3 "${small[@]}" --out rerun 2>rerun.err
grep -qF "rerun/manifest.jsonl: replacing the 8 trees named oak of an earlier run: 3 made again, 5 removed, which this batch does not make (oak-0003 to oak-0007)" rerun.err \
  || fail "the rerun did not say what it replaces: $(cat rerun.err)"
grep -qF "removed 1 temporary file an interrupted run left: oak-0002.obj.tmp999999999" rerun.err \
  || fail "the temporary is not said: $(cat rerun.err)"
rm rerun/notes.txt
node "$check" rerun manifest.jsonl 0 3 >/dev/null || fail "the rerun's folder against its manifest"
pass "a rerun with fewer variants: replaced and removed trees said, a dead run's temporary removed, nothing unlisted"

# ---- names: bytes that are not UTF-8, control characters; a table of --name and recipe file names
while IFS= read -r name; do
  name=$(printf '%b' "$name")
  out="names-$RANDOM"
  "$grow" --set iterations=2 "${small[@]}" --variants 2 --name "$name" --out "$out" 2>/dev/null
  node "$check" "$out" manifest.jsonl 0 2 >/dev/null || fail "the manifest of --name $(printf %q "$name")"
  cp "$out/$name-0001.tree" "$name.tree"
  "$grow" "$name.tree" --size 50x50 --out "$out-file" --jobs 1 2>/dev/null
  node "$check" "$out-file" manifest.jsonl >/dev/null || fail "the manifest of the recipe $(printf %q "$name").tree"
  set +e; "$grow" "$name-missing.tree" 2>err.txt; set -e
  ! LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' err.txt || fail "a control character reached the terminal: $(od -c err.txt)"
  LC_ALL=C grep -qax '.*' err.txt && iconv -f UTF-8 -t UTF-8 err.txt >/dev/null \
    || fail "bytes that are not UTF-8 reached the terminal: $(od -c err.txt)"
done <<'TABLE'
x\xff\xfey
bad\033[31mred
tab\there
c1\xc2\x9bcontrol
\xe2\x82
ok-ünïcødé
TABLE
"$grow" $'bad\033[31mred-missing.tree' 2>err.txt || true
grep -qF 'bad\x1b[31mred-missing.tree: ' err.txt || fail "the escape is not shown as \\x1b: $(cat err.txt)"
pass "names that are not UTF-8 or hold control characters: UTF-8 JSON manifests (node), escaped on the terminal"

# ---- standard input is never rewritten: a table of command lines, status and whether it runs
"$grow" --set iterations=3 --formats tree --name oak --out stdin 2>/dev/null
cp stdin/oak.tree before.tree
while IFS='|' read -r args expected; do
  set +e
  # shellcheck disable=SC2086
  "$grow" - $args --out stdin < stdin/oak.tree 2>err.txt; status=$?
  set -e
  [[ $status -eq $expected ]] || fail "- $args < oak.tree: status $status: $(cat err.txt)"
  cmp -s stdin/oak.tree before.tree || fail "- $args < oak.tree rewrote oak.tree"
  [[ $expected -eq 0 ]] || grep -qF "standard input: the batch would replace it with stdin/oak.tree" err.txt \
    || fail "the file is not named: $(cat err.txt)"
done <<'TABLE'
--name oak --set iterations=2|2
--name oak --formats tree --set iterations=2|2
--name oak|0
--name oak --formats png|0
--name other --set iterations=2|0
--name oak --variants 2|0
TABLE
for input in '' $'\xef\xbb\xbf'; do
  set +e; printf '%s' "$input" | "$grow" - --out never 2>err.txt; status=$?; set -e
  [[ $status -eq 2 ]] && grep -qE "standard input: empty" err.txt \
    || fail "standard input $(printf %q "$input"): status $status: $(cat err.txt)"
done
pass "a recipe on standard input: never rewritten, a batch that would replace it refused, naming it; empty (or but for a byte order mark) said"

# ---- Ctrl+C at a terminal: the bar is not drawn again after the stop message
if command -v script >/dev/null; then
  script -qec "timeout -s INT 1 $grow --preset oak --variants 400 ${small[*]} --out tty-int" /dev/null > int.txt || true
  grep -qa "stopped by SIGINT" int.txt || fail "no stop message: $(cat -v int.txt)"
  after=$(sed -n '/stopped by SIGINT/,$p' int.txt | sed '1s/.*stopped by SIGINT//')
  [[ $after != *'trees/s'* && $after != *'] '* ]] || fail "the bar drawn after the stop message: $(cat -v int.txt)"
  pass "Ctrl+C at a terminal: the stop message is the last thing drawn"
fi
