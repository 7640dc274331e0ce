# Helpers for driving the real orvandel windows with xdotool and reading screenshots with ImageMagick.
# Sourced by the end-to-end scripts, which start with `begin_e2e "$@"`; needs DISPLAY (with_xvfb.sh sets it).

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/layout.sh"

# The script's arguments, ORVANDEL_BINARY OUTPUT_DIR: sets ORVANDEL and OUT (both absolute, OUT made), and
# stops the program whenever the script ends.
begin_e2e() {
  ORVANDEL=$(realpath "$1")
  mkdir -p "$2"
  OUT=$(cd "$2" && pwd)
  trap stop_app EXIT
}

convert_bin=/usr/bin/convert   # ImageMagick's, not any stand-in earlier on PATH
compare_bin=/usr/bin/compare

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok - $*"; }

# Starts the program in the background and waits for both windows; sets APP_PID, DRAW_WIN, CTRL_WIN.
start_app() {
  "$ORVANDEL" "$@" >"$OUT/app.stdout" 2>"$OUT/app.stderr" &
  APP_PID=$!
  DRAW_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvandel$' | head -1) || fail "no drawing window"
  CTRL_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvandel options$' | head -1) || fail "no control window"
  settle
}

stop_app() {
  if [[ -n "${APP_PID:-}" ]] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  APP_PID=
}

# Lets a few frames pass.
settle() { sleep "${1:-0.5}"; }

# Waits for a file the program writes, then lets the frame after it pass.
wait_for_file() {
  for _ in $(seq 1 100); do [[ -e "$1" ]] && { settle; return 0; }; sleep 0.1; done
  fail "no $1 after the key"
}

# Window geometry as "x y width height" (absolute upper-left corner).
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                          /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# Clicks at (x, y) relative to the control window, holding the button across several frames.
click() {
  local x=$1 y=$2
  read -r wx wy _ _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((wx + x)) $((wy + y)) sleep 0.1 mousedown 1 sleep 0.15 mouseup 1 sleep 0.1
}

# Clicks into a field at (x, y), selects its whole text and types a new one; ends the edit only if asked.
type_into() {
  local x=$1 y=$2 text=$3 finish=${4:-}
  click "$x" "$y"
  xdotool key --delay 80 ctrl+a sleep 0.1
  xdotool type --delay 60 -- "$text"
  sleep 0.2
  if [[ -n "$finish" ]]; then xdotool key --delay 80 "$finish"; sleep 0.3; fi
}

# Screenshot of a window to a PNG file.
shot() { import -window "$1" "$2" 2>/dev/null || fail "screenshot of $1"; }

# Part of a screenshot: crop FILE GEOMETRY OUT  (GEOMETRY as WxH+X+Y)
crop() { "$convert_bin" "$1" -crop "$2" +repage "$3"; }

# Number of pixels that differ between two images of the same size. A missing picture counts as every pixel
# differing (a huge number), never as none.
differing_pixels() {
  if [[ ! -f "$1" || ! -f "$2" ]]; then
    echo "missing picture: $1 or $2" >&2
    echo 999999999
    return
  fi
  "$compare_bin" -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Number of pixels whose colour lies within FUZZ percent of COLOUR (e.g. "rgb(134,81,21)").
pixels_near() {
  local file=$1 colour=$2 fuzz=${3:-3}
  "$convert_bin" "$file" -alpha off -fuzz "$fuzz%" -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Number of pixels that are not pure white.
non_white_pixels() {
  "$convert_bin" "$1" -alpha off -fill black +opaque white -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Width and height of the bounding box of the non-white pixels, as "W H".
drawing_extent() {
  "$convert_bin" "$1" -alpha off -fuzz 1% -trim -format '%w %h\n' info: 2>/dev/null
}

# Screen position of a point of the drawing window given in window pixels.
over_drawing() {
  read -r wx wy _ _ < <(geometry "$DRAW_WIN")
  echo $((wx + $1)) $((wy + $2))
}

# Holds BUTTON down at (x1, y1) of the drawing window and moves it to (x2, y2) in four steps, then lets go.
drag() {
  local button=$1 x1=$2 y1=$3 x2=$4 y2=$5
  xdotool mousemove $(over_drawing "$x1" "$y1") sleep 0.1 mousedown "$button" sleep 0.1
  for step in 1 2 3 4; do
    xdotool mousemove $(over_drawing $((x1 + (x2 - x1) * step / 4)) $((y1 + (y2 - y1) * step / 4))) sleep 0.05
  done
  xdotool mouseup "$button"
  settle
}

# Sends a key to the drawing window: without a window manager the keyboard follows the pointer.
drawing_key() { xdotool mousemove $(over_drawing 300 300) sleep 0.1 key "$1"; settle; }

now() { date +%s.%N; }

# Every F becomes eleven: from the default seed, 7 iterations give the 11.7-million-segment tree; from seed F,
# 6 iterations the 1.77-million-segment vertical line, whose save takes seconds.
set_big_tree() {
  type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
  type_into "${ITERATIONS_TEXT[@]}" 7 Return
}
set_line_tree() {
  type_into "${SEED_TEXT[@]}" F Return
  type_into "${RULE1_SUCCESSOR_TEXT[@]}" FFFFFFFFFFF Return
  type_into "${ITERATIONS_TEXT[@]}" 6 Return
}
# steady_shot NAME [OTHER]: the drawing window's picture once it shows a tree, differs from the picture OTHER
# (when given) and has stopped changing, as $OUT/NAME.png: a loaded machine may take a while to show a Generate.
steady_shot() {
  local name=$1 other=${2:-}
  rm -f "$OUT/$name.png"
  for _ in $(seq 1 100); do
    shot "$DRAW_WIN" "$OUT/steady.png"
    if [[ $(non_white_pixels "$OUT/steady.png") -gt 100 ]] &&
       [[ -z "$other" || $(differing_pixels "$OUT/steady.png" "$OUT/$other.png") -ne 0 ]] &&
       [[ -f "$OUT/$name.png" && $(differing_pixels "$OUT/steady.png" "$OUT/$name.png") -eq 0 ]]; then
      return 0
    fi
    cp "$OUT/steady.png" "$OUT/$name.png"
    sleep 0.2
  done
  fail "the drawing window showed no steady new picture for $name"
}
