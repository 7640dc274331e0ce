#!/usr/bin/env bash
# Runs one command under a private Xvfb server of its own, then stops the server.
# Usage: with_xvfb.sh COMMAND [ARGS...]   The command sees DISPLAY set to the new server.
set -euo pipefail

# Pick the first display number with no lock file; the lock Xvfb itself creates settles races.
for n in $(seq 90 190); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if [[ -e /tmp/.X11-unix/X$n ]]; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]]; then
    trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    "$@"
    exit $?
  fi
done
echo "with_xvfb.sh: could not start an Xvfb server" >&2
exit 1
