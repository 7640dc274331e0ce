#!/usr/bin/env bash
# Sets up, builds and starts Orvandel. The program needs an X display; without one this says so and fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "orvandel: no X display to open its windows on (DISPLAY is not set)" >&2
  exit 1
fi
exec "$root/build/app/orvandel"
