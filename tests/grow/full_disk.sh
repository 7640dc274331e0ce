#!/usr/bin/env bash
# A batch into a small file system that fills up, at several fill levels: status 1, the file that could not be
# written named, no partial file left, the trees written before it whole, and every file there listed in the
# manifest (none left unlisted, the manifest never empty while trees are there). Mounts tmpfs file systems of
# 100 to 540 KiB, so it needs root; it skips (status 77) where mounting is not possible.
# Usage: full_disk.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
check="$(cd "$(dirname "$0")" && pwd)/check_manifest.js"
rm -rf "$2"
mkdir -p "$2"
cd "$2"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }

# Several fill levels: the disk fills in a tree's picture, its model, its recipe or the manifest's line.
trees=(--set iterations=4 --set show_leaves=1 --variants 40 --jobs 2)
"$grow" "${trees[@]}" --out reference
without_seconds() { sed 's/,"seconds":[0-9.]*}$/}/' "$@"; }
mounted=""
trap '[[ -z $mounted ]] || umount "$mounted"' EXIT
all_written=0
for size in 100k 150k 200k 270k 330k 400k 470k 540k; do  # a tree is about 135 KiB: none fits in the first
  disk="disk-$size"
  mkdir "$disk"
  if ! mount -t tmpfs -o size=$size tmpfs "$disk" 2>/dev/null; then
    echo "skip: cannot mount a tmpfs here"
    exit 77
  fi
  mounted=$disk
  set +e
  "$grow" "${trees[@]}" --out "$disk" 2>err.txt; status=$?
  set -e
  [[ $status -eq 1 ]] || fail "$size: a full file system gave status $status: $(cat err.txt)"
  grep -qE "Could not write $disk/(tree-[0-9]{4}\.(png|obj|tree)|manifest\.jsonl): No space left on device" err.txt \
    || fail "$size: the file is not named with the reason: $(cat err.txt)"
  ! find "$disk" -name '*.tmp*' | grep -q . || fail "$size: partial files left: $(ls "$disk")"
  written=$(find "$disk" -type f ! -name manifest.jsonl | wc -l)
  all_written=$((all_written + written))
  for f in "$disk"/*; do
    [[ $f == */manifest.jsonl ]] && continue  # its own lines: checked below
    cmp -s "$f" "reference/$(basename "$f")" || fail "$f is not whole"
  done
  # Every file there is one the manifest lists as written, with its size and hash (node), and the manifest's
  # lines are those of the batch, but for the tree that failed and the seconds.
  node "$check" "$disk" manifest.jsonl >/dev/null \
    || fail "$size: the folder and its manifest differ: $(ls "$disk")"
  while IFS= read -r line; do
    [[ $line == *'"status":"failed"'* ]] && continue
    grep -qxF -- "$line" <(without_seconds reference/manifest.jsonl) || fail "$size: a manifest line not of the batch: $line"
  done < <(without_seconds "$disk/manifest.jsonl")
  umount "$disk"
  mounted=""
  echo "ok - $size: status 1, the file named, no partial file, $written files whole and listed in the manifest"
done
# How many trees come through whole depends on how the two workers' files race for the last space; some must.
[[ $all_written -gt 0 ]] || fail "no file was written whole before the disks filled, at any level"
