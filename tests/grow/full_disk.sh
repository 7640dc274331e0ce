#!/usr/bin/env bash
# A batch into a small file system that fills up: status 1, the file that could not be written named, no
# partial file left, and the trees written before it whole. Mounts a 200 KiB tmpfs, so it needs root; it
# skips (status 77) where mounting is not possible.
# Usage: full_disk.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
rm -rf "$2"
mkdir -p "$2"
cd "$2"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir small-disk
if ! mount -t tmpfs -o size=200k tmpfs small-disk 2>/dev/null; then
  echo "skip: cannot mount a tmpfs here"
  exit 77
fi
trap 'umount small-disk' EXIT

trees=(--set iterations=4 --set show_leaves=1 --variants 40 --jobs 2)
"$grow" "${trees[@]}" --out reference
set +e
"$grow" "${trees[@]}" --out small-disk 2>err.txt; status=$?
set -e
[[ $status -eq 1 ]] || fail "a full file system gave status $status: $(cat err.txt)"
grep -qE "Could not write small-disk/(tree-[0-9]{4}\.(png|obj|tree)|manifest\.jsonl): No space left on device" err.txt \
  || fail "the file is not named with the reason: $(cat err.txt)"
! find small-disk -name '*.tmp*' | grep -q . || fail "partial files left: $(ls small-disk)"
written=$(ls small-disk | wc -l)
[[ $written -ge 1 ]] || fail "nothing was written before the disk filled"
for f in small-disk/*; do
  [[ $f == */manifest.jsonl ]] && continue  # its own lines: checked below
  cmp -s "$f" "reference/$(basename "$f")" || fail "$f is not whole"
done
# The manifest's lines are those of the batch, but for the tree that failed and the seconds.
without_seconds() { sed 's/,"seconds":[0-9.]*}$/}/' "$@"; }
while IFS= read -r line; do
  [[ $line == *'"status":"failed"'* ]] && continue
  grep -qxF -- "$line" <(without_seconds reference/manifest.jsonl) || fail "a manifest line not of the batch: $line"
done < <(without_seconds small-disk/manifest.jsonl)
echo "ok - a full file system: status 1, the file named, no partial file, the $written files before it whole"
