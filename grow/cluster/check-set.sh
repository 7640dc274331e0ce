#!/usr/bin/env bash
# Checks a finished data set against its manifest with coreutils alone: the manifest has COUNT lines, every
# tree is written, every file it lists has its SHA-256 (sha256sum), and every file of the folder is listed.
# Names are taken as the manifest writes plain ones (a name whose bytes are not UTF-8 needs a JSON reader).
# Usage: check-set.sh FOLDER COUNT [MANIFEST]   (MANIFEST: default manifest.jsonl)
set -euo pipefail
folder=$1 count=$2 manifest=${3:-manifest.jsonl}
cd "$folder"
fail() { echo "check-set: $folder: $*" >&2; exit 1; }
lines=$(wc -l < "$manifest")
[[ $lines -eq $count ]] || fail "$lines lines in $manifest for $count trees"
written=$(grep -c '"status":"written"' "$manifest" || true)
[[ $written -eq $count ]] || fail "$((count - written)) trees not written: $(grep -v '"status":"written"' "$manifest" | head -3)"
sums=$(grep -o '"name":"[^"]*","bytes":[0-9]*,"sha256":"[0-9a-f]*"' "$manifest" |
       sed -E 's/^"name":"([^"]*)","bytes":[0-9]*,"sha256":"([0-9a-f]*)"$/\2  \1/')
sha256sum --check --quiet --strict <<<"$sums" || fail "files differ from their manifest"
unlisted=$(comm -13 <(cut -c67- <<<"$sums" | sort) <(find . -maxdepth 1 -type f ! -name 'manifest*' -printf '%f\n' | sort))
[[ -z $unlisted ]] || fail "files no manifest line lists: $(head -3 <<<"$unlisted")"
echo "check-set: $folder: $count trees, $(wc -l <<<"$sums") files, every one listed with its SHA-256"
