#!/usr/bin/env bash
# Clicks a toolkit button with no pause between press and release while the drawing window takes 200 ms per
# frame, after typing into a text field without ending the edit: the callback must run, with the drawing
# window current and the typed text already in the bound string. Before that, a press on the background
# must end an open edit. Usage: click_test.sh PROBE_PROGRAM
set -euo pipefail
probe=$1
out=$(mktemp)
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT

"$probe" >"$out" &
pid=$!
for _ in $(seq 1 100); do grep -q '^button ' "$out" && break; sleep 0.1; done
grep -q '^button ' "$out" || { echo "the probe never laid out its window"; exit 1; }
wid=$(xdotool search --sync --name '^Probe options$' | head -1)
# The window opens small and takes its laid-out size after the first frame.
for _ in $(seq 1 100); do
  width=$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')
  [[ $width -gt 100 ]] && break
  sleep 0.1
done

read -r _ ex ey ew eh < <(grep '^edit ' "$out")
read -r _ bx by bw bh < <(grep '^button ' "$out")

# An open edit leaves the bound string alone; a press on the window's background ends it and writes it.
xdotool mousemove --window "$wid" $((ex + ew - 10)) $((ey + eh / 2)) mousedown 1 mouseup 1
xdotool key ctrl+a
xdotool type --delay 30 "open"
sleep 1
if grep -q '^now text=open' "$out"; then echo "the text was written while the edit was open"; exit 1; fi
xdotool mousemove --window "$wid" 2 2 mousedown 1 mouseup 1
for _ in $(seq 1 50); do grep -q '^now text=open' "$out" && break; sleep 0.1; done
grep -q '^now text=open' "$out" || { echo "a press on the background did not end the edit"; cat "$out"; exit 1; }

# Into the text field again: select all, type, and leave the edit open.
xdotool mousemove --window "$wid" $((ex + ew - 10)) $((ey + eh / 2)) mousedown 1 mouseup 1
xdotool key ctrl+a
xdotool type --delay 30 "typed"
# The click, press and release together.
xdotool mousemove --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) mousedown 1 mouseup 1

for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the button callback did not run; probe said:"; cat "$out"; exit 1
fi
wait "$pid" || { echo "probe failed"; exit 1; }
grep -q '^clicked 7 current=main text=typed count=3$' "$out" || { echo "unexpected:"; cat "$out"; exit 1; }
echo "click delivered: $(grep '^clicked' "$out")"
