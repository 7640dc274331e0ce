#!/usr/bin/env bash
# Interrupted batches against their manifests: SIGINT, SIGTERM, SIGHUP and SIGKILL, each sent to the parent, to
# one worker and to the whole process group, RUNS times each at different moments of a batch of 200 trees (100
# when a worker is stopped) on two workers. Afterwards every file in the folder must be a whole tree file its
# manifest lists as written (node reads the manifest and hashes the files), and no temporary file may be left,
# but after SIGKILL of the whole group, which no process outlives: then the next run into the folder removes
# them. Prints one line a case: files on disk, manifest lines, trees written, temporaries left, exit status.
# Usage: signals.sh ORVANDEL_GROW OUTPUT_DIR [RUNS]
set -euo pipefail
grow=$(realpath "$1")
check="$(cd "$(dirname "$0")" && pwd)/check_manifest.js"
runs=${3:-1}
rm -rf "$2"
mkdir -p "$2"
cd "$2"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }
batch=(--preset oak --jobs 2 --size 200x200)
variants() { [[ $1 == worker ]] && echo 100 || echo 200; }  # a batch whose worker is stopped goes on to its end
delays=(0.4 0.8 1.2 1.6 2.0)  # seconds after the batch has started, one a run

gone_within() {  # the process group $1 has no process left within $2 seconds
  local tenths=$(($2 * 10))
  for _ in $(seq 1 "$tenths"); do kill -0 -- "-$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

printf '%-5s %-7s %3s %6s %6s %8s %12s  %s\n' signal target run files lines written temporaries status
for signal in INT TERM HUP KILL; do
  for target in parent worker group; do
    for run in $(seq 1 "$runs"); do
      out="$signal-$target-$run"
      # A process group of its own, led by the batch; its status kept by a subshell, so that the shell has no
      # job of it to report.
      rm -f "$out.pid"
      ( set +e; setsid sh -c 'echo $$ > "$0.pid"; exec "$@"' "$out" "$grow" "${batch[@]}" --variants "$(variants "$target")" \
          --out "$out" 2>"$out.err"
        echo $? > "$out.status" ) 2>/dev/null &
      keeper=$!
      until [[ -s $out.pid ]]; do sleep 0.01; done
      pid=$(cat "$out.pid")
      for _ in $(seq 1 300); do [[ -e $out/manifest.jsonl ]] && break; sleep 0.05; done  # the batch has started
      sleep "${delays[$(((run - 1) % ${#delays[@]}))]}"
      case $target in
        parent) kill -s "$signal" "$pid" ;;
        worker) worker=$(pgrep -P "$pid" | head -1); kill -s "$signal" "${worker:?the batch ended too soon}" ;;
        group) kill -s "$signal" -- "-$pid" ;;
      esac
      limit=30
      [[ $target != worker ]] || limit=240
      gone_within "$pid" "$limit" || fail "SIG$signal to the $target: a process of the batch still runs $limit s later"
      wait "$keeper"
      status=$(cat "$out.status")
      files=$(find "$out" -type f ! -name 'manifest*' ! -name '*.tmp*' | wc -l)
      temporaries=$(find "$out" -name '*.tmp*' | wc -l)
      lines=$(wc -l < "$out/manifest.jsonl")
      written=$(grep -c '"status":"written"' "$out/manifest.jsonl" || true)
      printf '%-5s %-7s %3s %6s %6s %8s %12s  %s\n' "$signal" "$target" "$run" "$files" "$lines" "$written" \
        "$temporaries" "$status"
      ALLOW_TEMPORARIES=1 node "$check" "$out" manifest.jsonl >/dev/null \
        || fail "SIG$signal to the $target, run $run: the folder and its manifest differ"
      [[ $files -eq $((written * 3)) ]] || fail "SIG$signal to the $target: $files files for $written trees written"
      if [[ $signal == KILL && $target == group ]]; then
        "$grow" "${batch[@]}" --variants 200 --out "$out" 2>"$out.again.err"
        [[ $(find "$out" -name '*.tmp*' | wc -l) -eq 0 ]] || fail "the next run left temporaries: $(ls "$out")"
        [[ $temporaries -eq 0 ]] || grep -qF "removed $temporaries temporary file" "$out.again.err" \
          || fail "the next run did not say what it removed: $(cat "$out.again.err")"
        node "$check" "$out" manifest.jsonl 0 200 >/dev/null || fail "the next run's manifest"
      else
        [[ $temporaries -eq 0 ]] || fail "SIG$signal to the $target: temporary files left: $(ls "$out")"
      fi
      if [[ $signal != KILL && $target != worker ]]; then
        [[ $status -eq $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal to the $target: status $status"
      fi
    done
  done
done
echo "ok - SIGINT, SIGTERM, SIGHUP and SIGKILL to the parent, a worker and the group: only whole trees the manifest lists, no temporary file left but after SIGKILL of the group, and the next run removes those"
