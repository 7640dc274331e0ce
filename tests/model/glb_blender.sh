#!/bin/bash
# The GLB files as Blender imports them (tests/model/glb_blender.py, one Blender start for every file): the
# default tree with its level files, and quantized. Needs Blender (Debian's blender, with python3-numpy).
# Usage: glb_blender.sh ORVANDEL-GROW WORK-FOLDER
set -euo pipefail
grow=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
"$grow" --formats glb --glb-level-files --out "$work" --name tree --quiet
"$grow" --formats glb --glb-encoding quantized --out "$work" --name quantized --quiet
blender -b --factory-startup --python-exit-code 1 --python "$here/glb_blender.py" -- "$work" >"$work/blender.log" 2>&1 &&
  status=0 || status=$?
grep -E '^(ok|FAILED): |Error|Traceback' "$work/blender.log" || true
exit "$status"
