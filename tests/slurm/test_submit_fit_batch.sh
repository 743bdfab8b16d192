#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this host with a munge daemon, key,
# socket, state and configuration of its own in a temporary folder, submits
# a small batch fit through tools/slurm/submit-fit-batch.sh and checks that
# the merged table equals the table of the same batch run locally. Stops
# only the daemons it started, by their process ids.
#
#   test_submit_fit_batch.sh GLIMMERLINE-SIM SOURCE-DIR
#
# Exit status 77 (skipped) when not root or without slurm-wlm and munge.
set -euo pipefail

sim=$1
source_dir=$2
for tool in slurmctld slurmd munged mungekey sbatch sinfo scontrol; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: the daemons run as root"; exit 77; }

work=$(mktemp -d /tmp/glimmerline-slurm-XXXXXX)
chmod 700 "$work"
pids=()
stop_daemons() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
show_logs() {
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "== $log"; tail -n 30 "$log"; }
  done
}
trap 'status=$?; stop_daemons; [ $status -eq 0 ] || show_logs; rm -rf "$work"; exit $status' EXIT

# Munge with its own key and socket.
mungekey --create --keyfile="$work/munge.key" --bits=1024
chmod 600 "$work/munge.key"
munged --foreground --force --socket="$work/munge.socket" --key-file="$work/munge.key" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" > "$work/munged.out.log" 2>&1 &
pids+=($!)

# Ports of its own, so that a system cluster on this host is not disturbed.
base_port=$((20000 + RANDOM % 20000))
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=glimmerline-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$base_port
SlurmdPort=$((base_port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
PlugStackConfig=$work/plugstack.conf
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
: > "$work/plugstack.conf"

# Give munged a moment to create its socket.
for _ in $(seq 50); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" > "$work/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" > "$work/slurmd.out.log" 2>&1 &
pids+=($!)

for _ in $(seq 120); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
[ "$state" = idle ] || { echo "FAIL: the node did not become idle (state '$state')"; exit 1; }

# A small series: the example spectrum, twice its counts, and with 50 counts more.
cd "$work"
awk -F, '/^[0-9]/ { printf "%s,%s,%.1f,%.1f\n", $1, $2, 2 * $2, $2 + 50 }' \
  "$source_dir/examples/argon-I-measured.csv" > series.csv
fit_options=(--input "$source_dir/examples/argon-I.csv" --lorentzian 0.01 --gaussian 0.1 --square 0
             --scale-factor 1 --doppler-mass 40 --temperature 7000 --quiet
             --fit series.csv --spectra all --begin 795 --end 815)

submitted=$(GLIMMERLINE_SIM=$sim SBATCH_OPTIONS="--time=10" \
  "$source_dir/tools/slurm/submit-fit-batch.sh" 2 "${fit_options[@]}" --run-name cluster)
echo "$submitted"
merge_job=$(tail -n 1 <<< "$submitted")
[[ $merge_job =~ ^[0-9]+$ ]] || { echo "FAIL: the last line is not a job id: '$merge_job'"; exit 1; }

for _ in $(seq 600); do
  job_state=$(scontrol show job "$merge_job" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
  case $job_state in COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY) break ;; esac
  sleep 0.5
done
[ "$job_state" = COMPLETED ] || { echo "FAIL: the merge job ended as '$job_state'"; cat ./*.slurm.log 2>/dev/null; exit 1; }

"$sim" "${fit_options[@]}" --run-name local
[ -f cluster_batch.part-1-of-2.csv ] && [ -f cluster_batch.part-2-of-2.csv ] || { echo "FAIL: parts missing"; exit 1; }
[ "$(wc -l < local_batch.csv)" -eq 4 ] || { echo "FAIL: the local table has not 3 rows"; cat local_batch.csv; exit 1; }
if ! cmp -s cluster_batch.csv local_batch.csv; then
  echo "FAIL: the merged table differs from the local one"
  diff cluster_batch.csv local_batch.csv || true
  exit 1
fi
echo "PASS: the merged table of $(($(wc -l < cluster_batch.csv) - 1)) rows equals the local one"
