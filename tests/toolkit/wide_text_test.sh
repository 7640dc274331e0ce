#!/usr/bin/env bash
# Text with characters beyond Latin-1 set by the program shows with glyphs of their own: the probe's text
# field and status line set to "日本語" look unlike the same set to "???" (the fallback glyph) and unlike
# "фλ". Usage: wide_text_test.sh PROBE_PROGRAM
set -euo pipefail
probe=$1
dir=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT

# Runs the probe with TEXT set, and crops the text field and the status line into NAME-field.png, NAME-status.png.
shoot() {
  local text=$1 name=$2
  "$probe" --stay "--text=$text" >"$dir/$name.out" &
  pid=$!
  for _ in $(seq 1 100); do grep -q '^button ' "$dir/$name.out" && break; sleep 0.1; done
  grep -q '^button ' "$dir/$name.out" || { echo "the probe never laid out its window"; exit 1; }
  local wid
  wid=$(xdotool search --sync --name '^Probe options$' | head -1)
  sleep 0.5
  import -window "$wid" "$dir/$name.png"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
  read -r _ ex ey ew eh < <(grep '^edit ' "$dir/$name.out")
  read -r _ _ by _ bh < <(grep '^button ' "$dir/$name.out")
  /usr/bin/convert "$dir/$name.png" -crop "${ew}x${eh}+${ex}+${ey}" +repage "$dir/$name-field.png"
  /usr/bin/convert "$dir/$name.png" -crop "300x20+0+$((by + bh + 10))" +repage "$dir/$name-status.png"
}
differ() { /usr/bin/compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

shoot "日本語" cjk
shoot "???" fallback
shoot "фλ" other
for part in field status; do
  [[ $(differ "$dir/cjk-$part.png" "$dir/fallback-$part.png") -gt 40 ]] \
    || { echo "the $part set to \"日本語\" shows the fallback glyphs"; exit 1; }
  [[ $(differ "$dir/cjk-$part.png" "$dir/other-$part.png") -gt 40 ]] \
    || { echo "the $part set to \"日本語\" looks like \"фλ\""; exit 1; }
done
echo "text set by the program shows its characters beyond Latin-1"
