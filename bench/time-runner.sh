#!/usr/bin/env bash
# Whole-process wall-clock time of glimmerline-sim on the N2+ four-panel run
# (340-480 nm, pixel 0.02 nm, scale factor 3) and on 100,000 synthetic lines
# (300-400 nm, pixel 0.01 nm), median of RUNS, log lines written to a file as
# a script would keep them. Given two programs it runs them in turn, A B A B,
# so that both meet the same machine, and prints how many times B is faster
# than A: the ratio of the medians, and of each pair.
#   bench/time-runner.sh [-n RUNS] SIM [OTHER_SIM]
set -euo pipefail
runs=9
pipe=false
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -p) pipe=true; shift ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [-n RUNS] [-p] SIM [OTHER_SIM]" >&2; exit 2; }
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
data=$(cd "$(dirname "$0")/../../shared/data" 2>/dev/null && pwd) || { echo "no ../shared/data beside the checkout" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same synthetic list every time: evenly spaced lines, seeded values.
awk 'BEGIN { srand(12345); print "synthetic line list"; print "columns";
  for (i = 0; i < 100000; i++)
    printf "%.6f,%.6g,%d,%d,%.6g\n", 300 + 100 * (i + 0.5) / 100000, 20000 + 40000 * rand(), i,
           1 + int(9 * rand()), 1e5 + (1e8 - 1e5) * rand() }' > "$work/synthetic.csv"

common=(--wavenumber 1 --lorentzian 0.01 --gaussian 0.02 --square 0 --doppler-temp 300
        --temperature 3000 --temperature 5000 --temperature 8000 --temperature 12000)
n2plus=(--input "$data/n2plus-first-negative.csv" --begin 340 --end 480 --pixel-width 0.02
        --scale-factor 3 --doppler-mass 28)
synthetic=(--input "$work/synthetic.csv" --begin 300 --end 400 --pixel-width 0.01
           --scale-factor 1 --doppler-mass 14)

seconds() { # program, case arguments...
  local program=$1; shift
  local start=$EPOCHREALTIME
  if $pipe; then
    "$program" "${common[@]}" "$@" --run-name run 2>&1 | cat > log.txt
  else
    "$program" "${common[@]}" "$@" --run-name run > log.txt 2>&1
  fi || { echo "$program failed:" >&2; tail -n 5 log.txt >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cd "$work" # the runs write their files here
labels=(A B)
for p in "${!programs[@]}"; do echo "${labels[$p]}: ${programs[$p]}"; done
for name in n2plus synthetic; do
  declare -n arguments=$name
  for p in "${!programs[@]}"; do : > "$work/times$p"; done
  seconds "${programs[0]}" "${arguments[@]}" > /dev/null # warm the file cache
  for ((r = 0; r < runs; r++)); do
    for p in "${!programs[@]}"; do
      seconds "${programs[$p]}" "${arguments[@]}" >> "$work/times$p"
    done
  done
  line="$name:"
  for p in "${!programs[@]}"; do
    m[$p]=$(median < "$work/times$p")
    line+=$(printf '  %s %.3f s' "${labels[$p]}" "${m[$p]}")
  done
  if [ ${#programs[@]} -eq 2 ]; then
    # A over B, as the ratio of the medians and pair by pair.
    line+=$(awk -v a="${m[0]}" -v b="${m[1]}" 'BEGIN { printf "  A/B %.1f", a / b }')
    line+=$(paste "$work/times0" "$work/times1" | awk '{ print $1 / $2 }' | sort -g |
            awk '{ v[NR] = $1 } END { printf " (pairs: min %.1f, median %.1f, max %.1f)", v[1], v[int((NR + 1) / 2)], v[NR] }')
  fi
  echo "$line (median of $runs)"
done
