#!/usr/bin/env bash
# The README's cluster steps, as written there (the blocks between its "cluster steps" marks), run by bash from
# the repository's folder: a one-node Slurm cluster from grow/cluster/slurm.conf, munged as the munge user, a
# `sbatch --wait --array` of four --shard parts, the parts' manifests joined and the set checked. The only
# changes made to the words: the build's folder is this test's, /srv/... are folders of this test's, and the
# configured ports are replaced by free ones after the configuration is written, so that it runs beside another
# cluster. Every daemon started is stopped by its pid file. Skipped (77) without the packages, as a user who
# cannot start them, or without Debian's munge key. Usage: cluster_readme.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$2"
mkdir -p "$2"
work=$(realpath "$2")
unset DISPLAY

skip() { echo "SKIP: $*"; exit 77; }
for tool in /usr/sbin/munged /usr/sbin/slurmctld /usr/sbin/slurmd sbatch sinfo runuser; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh)"
done
[[ $(id -u) -eq 0 ]] || skip "the README's cluster steps are run as root"
[[ -r /etc/munge/munge.key ]] && id munge >/dev/null 2>&1 || skip "no munge user or key"
[[ ! -e $work/cluster ]] || skip "the cluster folder is there already"

port=$((20000 + RANDOM % 20000))
steps=$(sed -n '/<!-- cluster steps/,/<!-- end of the cluster steps -->/p' "$root/README.md" | sed -n 's/^    //p')
[[ $(grep -c . <<<"$steps") -ge 10 ]] || { echo "FAIL: the README's cluster steps are not found"; exit 1; }
steps=${steps//'$PWD/build/grow'/$(dirname "$grow")}
steps=${steps//\/srv\/orvandel-cluster/$work/cluster}
steps=${steps//\/srv\/trees/$work/trees}
steps=$(sed "/^export SLURM_CONF=/a sed -i -e 's/=26817\$/=$port/' -e 's/=26818\$/=$((port + 1))/' \$SLURM_CONF" <<<"$steps")
printf '%s\n' "$steps" > "$work/steps.sh"

stop_daemons() {
  local file pid
  for file in "$work/cluster/slurmd.pid" "$work/cluster/slurmctld.pid" "$work/cluster/munge/munged.pid"; do
    [[ -s $file ]] || continue
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
trap stop_daemons EXIT

cd "$root"
if ! timeout 240 bash -euo pipefail "$work/steps.sh" > "$work/steps.out" 2>&1; then
  echo "FAIL: the README's cluster steps failed:" >&2
  cat "$work/steps.out" >&2
  for log in "$work"/cluster/*.log "$work"/trees/slurm-*.out; do [[ -e $log ]] && { echo "--- $log"; tail -5 "$log"; } >&2; done
  exit 1
fi
grep -q "^Submitted batch job" "$work/steps.out" || { echo "FAIL: no job was submitted: $(cat "$work/steps.out")"; exit 1; }
grep -q "^check-set: forest: 100 trees, 300 files" "$work/steps.out" || { echo "FAIL: $(cat "$work/steps.out")"; exit 1; }
! grep -l . "$work"/trees/slurm-*.out 2>/dev/null | grep -q . || { echo "FAIL: a job said: $(cat "$work"/trees/slurm-*.out)"; exit 1; }
node "$root/tests/grow/check_manifest.js" "$work/trees/forest" manifest.jsonl 0 100 >/dev/null
echo "ok - the README's cluster steps, word for word: a one-node Slurm cluster, a job array of four parts, the set checked"
