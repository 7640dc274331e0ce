#!/usr/bin/env bash
# Escape pressed over the drawing window during a Generate of the 11.7-million-segment tree, in each of its
# three phases (growing, filling the GL copy, drawing the first frame), PRESSES presses each, with the time from
# the press to the stop: the moment the program last used the CPU before resting (read from /proc every few
# ms, so no screenshot slows the reading). The phase is told from the status line just before the press, and
# the drawing window is read afterwards: a tree there means the press was not heeded.
# Usage: bench/escape.sh ORVANDEL_BINARY OUTPUT_DIR [PRESSES]  (starts its own Xvfb through tests/with_xvfb.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${ESCAPE_INSIDE_XVFB:-}" ]]; then
  ESCAPE_INSIDE_XVFB=1 exec "$root/tests/with_xvfb.sh" "$0" "$@"
fi
source "$root/tests/e2e/lib.sh"
begin_e2e "$1" "$2"
presses=${3:-20}
scratch=$(mktemp -d /dev/shm/orvandel-escape.XXXXXX)
trap 'stop_app; rm -rf "$scratch"' EXIT
cd "$scratch"

WORDS_AREA="110x20+8+366"   # the status line's first words: "Growing the tree" or "Drawing the tree"
mkfifo "$scratch/never"
exec {never}<>"$scratch/never"   # never written: read -t on it waits without starting a process
pause() { read -r -t "$1" -u "$never" _ || true; }
cpu_ticks() { local f; read -r -a f < "/proc/$APP_PID/stat"; echo $((f[13] + f[14])); }
# CPU ticks of Mesa's drawing threads: they work while a frame is drawn, not while the tree grows or its GL
# copy is filled (the main thread's work).
drawing_ticks() {
  local t f sum=0 name
  for t in /proc/$APP_PID/task/*; do
    read -r name < "$t/comm" || continue
    [[ $name == llvmpipe-* ]] || continue
    read -r -a f < "$t/stat" || continue
    sum=$((sum + f[13] + f[14]))
  done
  echo $sum
}
# Waits, reading /proc every few ms, until Mesa's threads draw (a frame of the big tree) or 60 s pass.
until_drawing() {
  local last now
  last=$(drawing_ticks)
  for _ in $(seq 1 2000); do
    pause 0.03
    now=$(drawing_ticks)
    [[ $((now - last)) -ge 2 ]] && return 0
    last=$now
  done
  return 1
}
# Seconds from $1 (an EPOCHREALTIME) to the last CPU tick before the program rested for `quiet` seconds.
stopped_after() {
  local pressed=$1 quiet=0.6 ticks last_ticks last_change now f
  read -r -a f < "/proc/$APP_PID/stat"; last_ticks=$((f[13] + f[14])); last_change=$EPOCHREALTIME
  while :; do
    pause 0.004
    read -r -a f < "/proc/$APP_PID/stat"; ticks=$((f[13] + f[14])); now=$EPOCHREALTIME
    if [[ $ticks -ne $last_ticks ]]; then last_ticks=$ticks; last_change=$now; continue; fi
    awk -v n="$now" -v c="$last_change" -v q="$quiet" 'BEGIN {exit !(n - c >= q)}' && break
  done
  awk -v a="$pressed" -v b="$last_change" 'BEGIN {printf "%.3f", b - a}'
}
rested() { stopped_after "$EPOCHREALTIME" >/dev/null; }

status_shot() {   # the status line as $OUT/$1-line.png and its first words as $OUT/$1-words.png
  import -window "$CTRL_WIN" -crop "$STATUS_AREA" +repage "$OUT/$1-line.png" 2>/dev/null || fail "screenshot"
  crop "$OUT/$1-line.png" "${WORDS_AREA%%+*}+0+0" "$OUT/$1-words.png"
}
same() { [[ $(differing_pixels "$1" "$2") -eq 0 ]]; }

start_app
set_big_tree
rested
shot "$DRAW_WIN" "$OUT/empty.png"
load_before=$(uptime)

# ---- Learning the status line's look in each phase from one whole Generate, polled.
click "${GENERATE[@]}"
declare -a seen=()
n=0
last_ticks=-1
while :; do
  status_shot "learn-$n"
  seen+=("$n")
  [[ $n -gt 0 ]] && same "$OUT/learn-$n-line.png" "$OUT/learn-$((n - 1))-line.png" &&
    [[ $(cpu_ticks) -eq $last_ticks ]] && break
  last_ticks=$(cpu_ticks)
  n=$((n + 1))
  pause 0.1
done
# The distinct first words in order: the hint, "Growing the tree", "Drawing the tree", the counts.
words=()
for i in "${seen[@]}"; do
  if [[ ${#words[@]} -eq 0 ]] || ! same "$OUT/learn-$i-words.png" "$OUT/learn-${words[-1]}-words.png"; then
    words+=("$i")
  fi
done
[[ ${#words[@]} -ge 4 ]] || fail "the status line showed ${#words[@]} kinds of first words, not the phases"
cp "$OUT/learn-${words[1]}-words.png" "$OUT/growing-words.png"
cp "$OUT/learn-${words[2]}-words.png" "$OUT/drawing-words.png"
last_drawing=${words[2]}
for i in "${seen[@]}"; do same "$OUT/learn-$i-words.png" "$OUT/drawing-words.png" && last_drawing=$i; done
cp "$OUT/learn-$last_drawing-line.png" "$OUT/first-frame-line.png"   # "Drawing the tree: 100% (Escape to stop)"
xdotool mousemove $(over_drawing 300 300) sleep 0.2 key ctrl+z
rested
shot "$DRAW_WIN" "$OUT/undone.png"
same "$OUT/undone.png" "$OUT/empty.png" || fail "Ctrl+Z did not empty the drawing again"

phase_now() {
  status_shot now
  if same "$OUT/now-words.png" "$OUT/growing-words.png"; then echo growing
  elif same "$OUT/now-line.png" "$OUT/first-frame-line.png"; then echo first-frame
  elif same "$OUT/now-words.png" "$OUT/drawing-words.png"; then echo filling
  else echo other; fi
}

declare -A times=() misses=() tries=()
for phase in growing filling first-frame; do times[$phase]=""; misses[$phase]=0; tries[$phase]=0; done
count() { local t=${times[$1]}; set -- $t; echo $#; }
attempts=0
late=0   # presses not made: the work had ended while the status line still showed its phase
for target in ${ESCAPE_PHASES:-growing filling first-frame}; do
  while [[ $(count "$target") -lt $presses ]]; do
    attempts=$((attempts + 1))
    [[ $attempts -le $((presses * 12)) ]] || fail "too many attempts to hit each phase"
    click "${GENERATE[@]}"
    xdotool mousemove $(over_drawing 300 300)
    phase=other
    ticks=-1
    for _ in $(seq 1 400); do   # until the phase shows, or the program rests (the Generate is done)
      phase=$(phase_now)
      [[ $phase == "$target" || ( $target == first-frame && $phase == filling ) ]] && break
      [[ $phase == other && $(cpu_ticks) -eq $ticks ]] && break
      ticks=$(cpu_ticks)
    done
    if [[ $phase == "$target" && $target != first-frame ]]; then
      # Somewhere within the phase, not only at its start.
      pause "$(awk -v r=$RANDOM 'BEGIN {srand(r); print rand() * 1.5}')"
      phase=$(phase_now)
    elif [[ $phase == filling && $target == first-frame ]]; then
      # The first frame of this tree lasts some 0.4 s, less than the status line takes to read: it is found
      # from the drawing threads' work, which starts with it, and pressed at a random point of its first part.
      if until_drawing; then
        pause "$(awk -v r=$RANDOM 'BEGIN {srand(r); print rand() * 0.2}')"
        phase=first-frame
      else
        phase=other
      fi
    fi
    [[ -z "${ESCAPE_VERBOSE:-}" ]] || echo "attempt $attempts for $target: $phase" >&2
    if [[ $phase == other ]]; then   # the phase passed before the press: no press this time
      rested; xdotool key ctrl+z; rested; continue
    fi
    # The status line is read a little before the press and may lag the work: the press counts only when the
    # program was still working just before it.
    before=$(cpu_ticks); pause 0.04
    [[ $(cpu_ticks) -ne $before ]] || { late=$((late + 1)); rested; xdotool key ctrl+z; rested; continue; }
    pressed=$EPOCHREALTIME
    xdotool key Escape
    took=$(stopped_after "$pressed")
    tries[$phase]=$((tries[$phase] + 1))
    shot "$DRAW_WIN" "$OUT/after.png"
    if same "$OUT/after.png" "$OUT/empty.png"; then
      times[$phase]+=" $took"
      echo "press in $phase: stopped $took s after it" >&2   # as it comes, so that a cut run keeps its figures
    else   # finished: the press was not heeded
      misses[$phase]=$((misses[$phase] + 1))
      echo "not heeded in $phase, the tree finished $took s after the press" >&2
      xdotool key ctrl+z; rested
    fi
  done
done
load_after=$(uptime)

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
over() { printf '%s\n' "$@" | awk '$1 > 0.5 {n++} END {print n + 0}'; }
printf '%-12s %7s %7s %7s %7s %8s   %s\n' phase presses median worst "> 0.5 s" "missed" "every press, seconds"
for phase in growing filling first-frame; do
  t=${times[$phase]}
  # shellcheck disable=SC2086
  printf '%-12s %7s %7s %7s %7s %8s   %s\n' "$phase" "$(count "$phase")" "$(median $t)" \
    "$(printf '%s\n' $t | sort -n | tail -1)" "$(over $t)" "${misses[$phase]}" "$t"
done
echo "presses not made because the work had already ended: $late"
echo "load before: $load_before"
echo "load after:  $load_after"
