#!/usr/bin/env bash
# Fits per second of the batch fit against a loop of one process per
# spectrum, on 60-spectrum series of Ar I and N2+ (glimmerline-batch-series),
# and how far each fitted temperature lies from its truth.
#
#   bench/batch-bench.sh BUILD-DIR [LOOP-SPECTRA]
#
# The loop fits the first LOOP-SPECTRA spectra (default 60) one process each
# and is scaled to the series. BUILD-DIR was configured with
# -DGLIMMERLINE_BENCH=ON.
set -euo pipefail
build=$(cd "$1" && pwd)
loop_count=${2:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
data=$source_dir/../shared/data
sim=$build/sim/glimmerline-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }

run_series() {
  local kind=$1 line_list=$2 mass=$3 gaussian=$4 lorentzian=$5 broadening=$6 start=$7
  "$build/bench/glimmerline-batch-series" "$kind" "$kind.csv" "$kind-truth.csv" "$data"
  # The series' own instrument and broadening: the fit's model is then the one that made them.
  local options=(--input "$data/$line_list" --lorentzian "$lorentzian" --gaussian "$gaussian" --square 0
                 --scale-factor "$broadening" --doppler-mass "$mass" --temperature "$start" --quiet)
  local begin end
  begin=$(now)
  "$sim" "${options[@]}" --fit "$kind.csv" --spectra all --run-name "$kind" || true
  end=$(now)
  local batch_seconds
  batch_seconds=$(echo "$end - $begin" | bc -l)
  begin=$(now)
  for column in $(seq 2 $((loop_count + 1))); do
    "$sim" "${options[@]}" --fit "$kind.csv" --column "$column" --run-name "$kind-loop" > /dev/null || true
  done
  end=$(now)
  local loop_seconds
  loop_seconds=$(echo "($end - $begin) * 60 / $loop_count" | bc -l)
  # The fitted temperature against its truth: within 3 % or 2 standard errors.
  local outside
  outside=$(awk -F, 'NR == FNR { if (FNR > 1) truth[$1] = $2; next }
    FNR == 1 { for (i = 1; i <= NF; ++i) column[$i] = i; next }
    { t = $column["temperature"]; e = $column["temperature_error"]; want = truth[$2]
      d = t - want; if (d < 0) d = -d
      if ($3 != "true" || (d > 0.03 * want && d > 2 * e)) bad++ }
    END { print bad + 0 }' "$kind-truth.csv" "${kind}_batch.csv")
  printf "%-6s 60 spectra: batch %6.2f s (%6.1f fits/s), loop of processes %6.2f s (%5.2f fits/s), %5.1fx; %s outside 3%% or 2 sigma\n" \
    "$kind" "$batch_seconds" "$(echo "60 / $batch_seconds" | bc -l)" "$loop_seconds" \
    "$(echo "60 / $loop_seconds" | bc -l)" "$(echo "$loop_seconds / $batch_seconds" | bc -l)" "$outside"
}

run_series ar argon-I.csv 40 0.1 0.01 1 5000
run_series n2 n2plus-first-negative.csv 28 0.05 0.005 0 2000
