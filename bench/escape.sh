#!/usr/bin/env bash
# Escape pressed over the drawing window during a Generate of the 11.7-million-segment tree, in each of its
# three phases (growing, filling the GL copy, drawing the first frame), PRESSES presses each, with the time from
# the press to the stop. Each press is aimed by time: growing from the click on Generate, filling from the first
# vertex block sent to GL, the first frame from its first draw, at a random point of the phase's length as the
# Generates before measured it. Afterwards the phase the press fell in is read from the log that
# bench/phase_log.cpp, preloaded, keeps of the program's GL calls, so a press that missed its aim still counts
# for the phase it hit, and the press's moment is the one the X server stamped on it. Needs the build's
# bench/libphase_log.so (PHASE_LOG_LIBRARY to name another).
# Usage: bench/escape.sh ORVANDEL_BINARY OUTPUT_DIR [PRESSES]  (starts its own Xvfb through tests/with_xvfb.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z "${ESCAPE_INSIDE_XVFB:-}" ]]; then
  ESCAPE_INSIDE_XVFB=1 exec "$root/tests/with_xvfb.sh" "$0" "$@"
fi
source "$root/tests/e2e/lib.sh"
begin_e2e "$1" "$2"
presses=${3:-20}
preload=${PHASE_LOG_LIBRARY:-$(dirname "$ORVANDEL")/../bench/libphase_log.so}
[[ -f $preload ]] || fail "no $preload: build the phase_log target"
scratch=$(mktemp -d /dev/shm/orvandel-escape.XXXXXX)
trap 'stop_app; rm -rf "$scratch"' EXIT
cd "$scratch"

# Times are whole microseconds since 1970, as bash's EPOCHREALTIME and the phase log give them, so that no
# step between a phase's start and its press starts a process.
mkfifo "$scratch/never"
exec {never}<>"$scratch/never"   # never written: read -t on it waits without starting a process
now_us() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }
seconds() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }   # µs -> "s.ssssss", for waits
shown() {   # µs -> "s.sss"
  local us=$1 sign=""
  [[ $us -ge 0 ]] || { sign=-; us=$((-us)); }
  us=$((us + 500))
  printf '%s%d.%03d' "$sign" $((us / 1000000)) $((us % 1000000 / 1000))
}
pause_us() { [[ $1 -le 0 ]] || read -r -t "$(seconds "$1")" -u "$never" _ || true; }
until_us() { local left; left=$(($1 - $(now_us))); pause_us "$left"; }
random_in() { echo $(($1 + (RANDOM * 32768 + RANDOM) % ($2 - $1 + 1))); }   # µs, $1 <= $2
load() { local one _; read -r one _ < /proc/loadavg; echo "$one"; }

export ORVANDEL_PHASE_LOG=$OUT/phase.log
: >"$ORVANDEL_PHASE_LOG"
exec {phase_log}<"$ORVANDEL_PHASE_LOG"
events=()   # "what window µs", since the last forget_events
take_events() {
  local what window at
  while read -r what window at <&"$phase_log"; do events+=("$what $window $((10#${at/./}))"); done
}
forget_events() { take_events; events=(); }
# The time of the first event WHAT (in window WINDOW, any when empty) after µs AFTER in what has come so far;
# empty when there is none.
first_event() {
  local e what window at
  for e in "${events[@]}"; do
    read -r what window at <<<"$e"
    [[ $what == "$1" && ( -z $2 || $window == "$2" ) && $at -gt $3 ]] && { echo "$at"; return; }
  done
  echo ""
}
# Waits, reading the log every 2 ms, for the first event WHAT in WINDOW after AFTER: its time in `found`, empty
# after 60 s. Not in a subshell: the log's lines are read once, by this shell.
wait_event() {
  local give_up=$(($(now_us) + 60000000))
  while :; do
    take_events
    found=$(first_event "$1" "$2" "$3")
    if [[ -n $found || $(now_us) -gt $give_up ]]; then return 0; fi
    pause_us 2000
  done
}

cpu_ticks() { local f; read -r -a f <"/proc/$APP_PID/stat"; echo $((f[13] + f[14])); }
# µs of the program's last CPU use before it rested for 0.6 s, read from /proc every 4 ms.
rest_at() {
  local quiet=600000 ticks last_ticks last_change now
  last_ticks=$(cpu_ticks); last_change=$(now_us)
  while :; do
    pause_us 4000
    ticks=$(cpu_ticks); now=$(now_us)
    if [[ $ticks -ne $last_ticks ]]; then last_ticks=$ticks; last_change=$now; continue; fi
    [[ $((now - last_change)) -ge $quiet ]] && break
  done
  echo "$last_change"
}
same() { [[ $(differing_pixels "$1" "$2") -eq 0 ]]; }
drawing_empty() { shot "$DRAW_WIN" "$OUT/after.png"; same "$OUT/after.png" "$OUT/empty.png"; }
undo_tree() {
  xdotool mousemove $(over_drawing 300 300) sleep 0.1 key ctrl+z
  rest_at >/dev/null
  drawing_empty || fail "Ctrl+Z did not empty the drawing again"
}

# Clicks Generate (held across frames, as lib.sh's click does) and moves the pointer over the drawing window,
# where the key goes without a window manager; prints the µs of the release.
click_generate() {
  local wx wy at
  read -r wx wy _ _ < <(geometry "$CTRL_WIN")
  xdotool mousemove $((wx + GENERATE[0])) $((wy + GENERATE[1])) sleep 0.1 mousedown 1 sleep 0.15
  at=$(now_us)
  xdotool mouseup 1 sleep 0.1 mousemove $(over_drawing 300 300)
  echo "$at"
}

# One Generate's phases from the log: µs of the click, the first fill, the first frame's first draw and its
# swap (empty when the Generate did not get there).
phases_of() {
  local clicked=$1
  fill=$(first_event fill 1 "$clicked")
  draw=""; frame_end=""
  [[ -z $fill ]] || draw=$(first_event draw 1 "$fill")
  [[ -z $draw ]] || frame_end=$(first_event swap 1 "$draw")
}

LD_PRELOAD=$preload start_app
set_big_tree
rest_at >/dev/null
shot "$DRAW_WIN" "$OUT/empty.png"
load_before=$(uptime)
run_began=$(now_us)

# ---- One whole Generate, to learn the phases' lengths; each press's Generate renews them as far as it went.
forget_events
clicked=$(click_generate)
rest_at >/dev/null
take_events
phases_of "$clicked"
[[ -n $frame_end ]] || fail "the Generate showed no fill, first frame or swap in the phase log"
# The lengths seen last, newest first; a press is aimed within the shortest of them, so that most land in
# the phase aimed at although the lengths change with the machine's load.
declare -A seen_lengths=([growing]="" [filling]="" [first-frame]="")
saw_length() { local kept; read -r -a kept <<<"${seen_lengths[$1]}"; seen_lengths[$1]="$2 ${kept[*]:0:2}"; }
aim_length() { printf '%s\n' ${seen_lengths[$1]} | sort -n | head -1; }
saw_length growing $((fill - clicked)); saw_length filling $((draw - fill)); saw_length first-frame $((frame_end - draw))
echo "phases of the learning Generate: growing $(shown $((fill - clicked))) s, filling $(shown $((draw - fill))) s," \
  "first frame $(shown $((frame_end - draw))) s (load $(load))" >&2
shot "$DRAW_WIN" "$OUT/grown.png"
same "$OUT/grown.png" "$OUT/empty.png" && fail "the learning Generate drew no tree"
undo_tree

phase_names=(growing filling first-frame)
declare -A hits=() heeded=() to_seen=() to_shown=() to_rest=() unheeded=()
for p in "${phase_names[@]}"; do
  hits[$p]=0; heeded[$p]=0; to_seen[$p]=""; to_shown[$p]=""; to_rest[$p]=""; unheeded[$p]=""
done
targets=(${ESCAPE_PHASES:-${phase_names[*]}})
after_the_work=0   # presses that came after the Generate had ended: no phase's
attempts=0
# µs kept clear of a phase's end when aiming, for the press's own way to the program (xdotool takes some 10 ms)
declare -A margin=([growing]=100000 [filling]=100000 [first-frame]=50000)

# The phase of those asked for with the fewest presses so far; empty once each has PRESSES.
next_target() {
  local best="" p
  for p in "${targets[@]}"; do
    [[ ${hits[$p]} -lt $presses ]] || continue
    [[ -z $best || ${hits[$p]} -lt ${hits[$best]} ]] && best=$p
  done
  echo "$best"
}

while target=$(next_target) && [[ -n $target ]]; do
  attempts=$((attempts + 1))
  [[ $attempts -le $((presses * ${#targets[@]} * 3)) ]] || fail "too many Generates for the presses asked"
  forget_events
  clicked=$(click_generate)
  # The pointer reaches the drawing window some 0.15 s after the release: growing is aimed at after that.
  case $target in
    growing) start=$clicked; from=250000 ;;
    filling) wait_event fill 1 "$clicked"; start=$found; from=20000 ;;
    first-frame)
      wait_event fill 1 "$clicked"
      start=""; [[ -z $found ]] || { wait_event draw 1 "$found"; start=$found; }
      from=0 ;;
  esac
  to=$(($(aim_length "$target") - ${margin[$target]}))
  [[ -n $start ]] || fail "no $target phase in the log of Generate $attempts"
  [[ $to -gt $from ]] || to=$from
  aim=$((start + $(random_in "$from" "$to")))
  until_us "$aim"
  before=$(now_us)
  xdotool key Escape
  after=$(now_us)
  rested=$(rest_at)
  take_events
  # The press's moment as the X server stamped it (to some 4 ms), whoever read it; xdotool takes 10 to 50 ms
  # to send it, so `before` would make every stop look later and some presses fall in the wrong phase.
  pressed=$(first_event key "" $((before - 10000)))
  [[ -n $pressed ]] || fail "the phase log has no Escape press after press $attempts"
  [[ $pressed -le $((after + 10000)) ]] || fail "the X server's stamps are not on CLOCK_MONOTONIC"
  phases_of "$clicked"
  seen=$(first_event seen "" $((before - 10000)))
  if drawing_empty; then was_heeded=1; else was_heeded=0; fi
  # The stop is shown once both windows have drawn after the program took the press: the status line's
  # message and the drawing as it was.
  stop_shown=""
  if [[ -n $seen ]]; then
    a=$(first_event swap 1 "$seen"); b=$(first_event swap 2 "$seen")
    if [[ -n $a && -n $b ]]; then stop_shown=$((a > b ? a : b)); fi
  fi
  if [[ -z $fill || $pressed -lt $fill ]]; then phase=growing; begun=$clicked
  elif [[ -z $draw || $pressed -lt $draw ]]; then phase=filling; begun=$fill
  elif [[ $was_heeded -eq 1 || -z $frame_end || $pressed -lt $frame_end ]]; then phase=first-frame; begun=$draw
  else phase=after; fi
  # The phases' lengths as this Generate had them, as far as it went.
  [[ -z $fill ]] || saw_length growing $((fill - clicked))
  [[ -z $draw ]] || saw_length filling $((draw - fill))
  [[ -z $frame_end || $was_heeded -eq 1 ]] || saw_length first-frame $((frame_end - draw))

  if [[ $phase == after ]]; then
    after_the_work=$((after_the_work + 1))
    echo "press $attempts (aimed at $target) came $(shown $((pressed - frame_end))) s after the first frame" \
      "was shown: no long work left to stop (load $(load))" >&2
    undo_tree
    continue
  fi
  hits[$phase]=$((hits[$phase] + 1))
  line="press $attempts in $phase (aimed at $target), $(shown $((pressed - begun))) s into it, xdotool sent it"
  line+=" after $(shown $((pressed > before ? pressed - before : 0))) s:"
  if [[ $was_heeded -eq 1 ]]; then
    [[ -n $seen && -n $stop_shown ]] || fail "press $attempts stopped the Generate without the log showing how"
    heeded[$phase]=$((heeded[$phase] + 1))
    to_seen[$phase]+=" $(shown $((seen - pressed)))"
    to_shown[$phase]+=" $(shown $((stop_shown - pressed)))"
    to_rest[$phase]+=" $(shown $((rested - pressed)))"
    echo "$line taken $(shown $((seen - pressed))) s after it, stop shown after $(shown $((stop_shown - pressed))) s," \
      "at rest after $(shown $((rested - pressed))) s (load $(load))" >&2
  else
    unheeded[$phase]+=" $(shown $((frame_end - pressed)))"
    echo "$line NOT HEEDED, the tree shown $(shown $((frame_end - pressed))) s after it (load $(load))" >&2
    undo_tree
  fi
done
load_after=$(uptime)

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
worst() { printf '%s\n' "$@" | sort -n | awk 'END {print NR ? $1 : "-"}'; }
over() { printf '%s\n' "$@" | awk '$1 > 0.5 {n++} END {print n + 0}'; }
echo
echo "Escape during a Generate of the 11.7-million-segment tree: seconds from the press (the X server's stamp) to"
echo "the program taking it from X's queue, to both windows showing the stop, and to the program's rest; heeded"
echo "presses only. A press not heeded came after the work's last look for a stop: the tree was shown instead."
printf '%-12s %7s %7s %9s %11s %10s %11s %10s %9s\n' phase presses heeded "taken med" "shown med" "shown max" \
  "> 0.5 s" "rest max" "rest > 0.5"
for p in "${phase_names[@]}"; do
  # shellcheck disable=SC2086
  printf '%-12s %7s %7s %9s %11s %10s %11s %10s %9s\n' "$p" "${hits[$p]}" "${heeded[$p]}" "$(median ${to_seen[$p]})" \
    "$(median ${to_shown[$p]})" "$(worst ${to_shown[$p]})" "$(over ${to_shown[$p]})" "$(worst ${to_rest[$p]})" \
    "$(over ${to_rest[$p]})"
done
for p in "${phase_names[@]}"; do
  echo "$p, stop shown after:${to_shown[$p]}"
  [[ -z ${unheeded[$p]} ]] || echo "$p, not heeded, the tree shown after:${unheeded[$p]}"
done
echo "Generates: $attempts; presses after the work had ended (not counted in any phase): $after_the_work"
for p in "${phase_names[@]}"; do
  lengths=""; for l in ${seen_lengths[$p]}; do lengths+=" $(shown "$l")"; done
  echo "$p lasted, in the last Generates that showed it:$lengths s"
done
echo "whole run: $(shown $(($(now_us) - run_began))) s"
echo "load before: $load_before"
echo "load after:  $load_after"
