#!/usr/bin/env bash
# orvandel-grow on a real Slurm cluster of one node: Debian's munged, slurmctld and slurmd started from a
# configuration written into a temporary folder (their own socket, ports, state and logs: nothing of the
# machine's is used or changed), one `sbatch --array` job of four --shard parts; the union of the parts' files
# must be byte for byte one single-process batch's, and their manifests, in order, its manifest (all but the
# seconds). Every daemon started is stopped by its pid. Skipped (77) without the Slurm packages or as a
# user who cannot start them. Usage: slurm.sh ORVANDEL_GROW_BINARY OUTPUT_DIR
set -euo pipefail
grow=$(realpath "$1")
rm -rf "$2"
mkdir -p "$2"
work=$(realpath "$2")
unset DISPLAY

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; for log in "$work"/*.log; do echo "--- $log" >&2; tail -5 "$log" >&2; done; exit 1; }
for tool in munged slurmctld slurmd sbatch squeue sinfo; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || skip "$tool is not installed (scripts/setup.sh)"
done
[[ $(id -u) -eq 0 ]] || skip "the daemons of a one-node cluster are started as root here"
[[ -r /etc/munge/munge.key ]] || skip "no munge key (/etc/munge/munge.key)"
PATH=$PATH:/usr/sbin

pids=()
stop_daemons() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
trap stop_daemons EXIT

# munged on a socket of its own, with the machine's key.
munged --socket="$work/munge.socket" --pid-file="$work/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munge.seed" --key-file=/etc/munge/munge.key --force
pids+=("$(cat "$work/munged.pid")")

node=$(hostname -s)
port=$((20000 + RANDOM % 20000))  # away from the defaults and from another run of this test
mkdir -p "$work/state" "$work/spool" "$work/out"
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=orvandel-test
SlurmctldHost=$node
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$node CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES State=UP MaxTime=INFINITE
CONF

slurmctld -f "$SLURM_CONF"
for _ in $(seq 1 100); do [[ -s $work/slurmctld.pid ]] && break; sleep 0.1; done
pids+=("$(cat "$work/slurmctld.pid")")
slurmd -f "$SLURM_CONF"
for _ in $(seq 1 100); do [[ -s $work/slurmd.pid ]] && break; sleep 0.1; done
pids+=("$(cat "$work/slurmd.pid")")
for _ in $(seq 1 300); do
  sinfo -h -o %t 2>/dev/null | grep -q idle && break
  sleep 0.1
done
sinfo -h -o %t | grep -q idle || fail "the node did not become idle: $(sinfo 2>&1)"

small=(--set iterations=4 --set show_leaves=1 --size 160x120 --variants 10)
cat > "$work/job.sh" <<JOB
#!/usr/bin/env bash
exec "$grow" ${small[*]} --jobs 1 --shard "\$SLURM_ARRAY_TASK_ID/4" --out "$work/out"
JOB
timeout 120 sbatch --wait --quiet --array=1-4 --output="$work/job-%a.log" --chdir="$work" "$work/job.sh" \
  || fail "the job array failed"
[[ -z $(squeue -h 2>/dev/null) ]] || fail "jobs left in the queue: $(squeue)"

"$grow" "${small[@]}" --jobs 1 --out "$work/one"
diff -r -x 'manifest*' "$work/one" "$work/out" >/dev/null || fail "the parts' files differ from one batch's"
without_seconds() { sed 's/,"seconds":[0-9.]*}$/}/' "$@"; }
cmp -s <(without_seconds "$work/one/manifest.jsonl") <(cat "$work"/out/manifest-?-of-4.jsonl | without_seconds) \
  || fail "the parts' manifests do not concatenate into the batch's"
echo "ok - a Slurm job array of four --shard parts gives one batch's files and manifest"
