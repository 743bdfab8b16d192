#!/usr/bin/env bash
# Submits a batch fit to Slurm: a job array of PARTS tasks, task I fitting
# part I+1 of PARTS of the selected spectra, and a merge job that joins the
# parts into NAME_batch.csv once every task has succeeded (afterok).
#
#   tools/slurm/submit-fit-batch.sh PARTS FIT-OPTIONS...
#
# FIT-OPTIONS are glimmerline-sim's options for the batch fit, --run-name
# among them. The program is $GLIMMERLINE_SIM when set, else glimmerline-sim
# from PATH. Extra sbatch options come from $SBATCH_OPTIONS (split at blanks).
# The jobs run in the current directory. The last line printed is the merge
# job's id.
set -euo pipefail

usage() {
  echo "usage: $(basename "$0") PARTS FIT-OPTIONS... (with --run-name NAME)" >&2
  exit 2
}

[ $# -ge 2 ] || usage
parts=$1
shift
[[ $parts =~ ^[1-9][0-9]{0,5}$ ]] || { echo "$(basename "$0"): PARTS must be a number from 1, not '$parts'" >&2; exit 2; }

sim=${GLIMMERLINE_SIM:-$(command -v glimmerline-sim || true)}
if [ -z "$sim" ] || [ ! -x "$sim" ]; then
  echo "$(basename "$0"): glimmerline-sim not found; set GLIMMERLINE_SIM or put it on PATH" >&2
  exit 2
fi
# The tasks may start elsewhere: the program by its absolute path.
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")

run_name=
previous=
for option in "$@"; do
  case $option in
    --run-name=*) run_name=${option#--run-name=} ;;
    --part|--part=*) echo "$(basename "$0"): --part is added by this script" >&2; exit 2 ;;
  esac
  [ "$previous" = --run-name ] && run_name=$option
  previous=$option
done
[ -n "$run_name" ] || { echo "$(basename "$0"): the fit options need --run-name NAME" >&2; exit 2; }

read -r -a extra <<< "${SBATCH_OPTIONS:-}"
fit_command=$(printf '%q ' "$sim" "$@")
merge_command=$(printf '%q ' "$sim" --merge-batch "$run_name")

# Exit status 1 means the part was written with failed spectra in it: those
# are rows of the table, so the task counts as done and the merge still runs.
array_output=$(sbatch --parsable "${extra[@]}" --job-name=glimmerline-fit --array="0-$((parts - 1))" \
  --chdir="$PWD" --output="${run_name}_batch.part-%a.slurm.log" <<SCRIPT
#!/usr/bin/env bash
$fit_command--part \$((SLURM_ARRAY_TASK_ID + 1))/$parts
status=\$?
[ \$status -le 1 ] || exit \$status
SCRIPT
)
array_job=${array_output%%;*}
echo "Submitted the fit as job array $array_job ($parts parts)"

merge_output=$(sbatch --parsable "${extra[@]}" --job-name=glimmerline-merge --dependency="afterok:$array_job" \
  --chdir="$PWD" --output="${run_name}_batch.merge.slurm.log" <<SCRIPT
#!/usr/bin/env bash
$merge_command
SCRIPT
)
echo "${merge_output%%;*}"
