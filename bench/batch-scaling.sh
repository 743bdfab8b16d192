#!/usr/bin/env bash
# How the batch fit scales with threads: the wall-clock, user and system
# time of glimmerline-sim --fit ... --spectra all on long spectra (600 Ar I
# spectra of 3201 pixels, 690-860 nm) and short ones (COUNT Ar I spectra of
# 700 pixels, 740-800 nm), for each thread count (GLIMMERLINE_THREADS), with
# the speed-up and the parallel efficiency against one thread. Each figure is
# the median of RUNS runs; the tables of every thread count must be
# byte-identical, and the script stops when they are not.
#
#   bench/batch-scaling.sh [-n RUNS] [-s COUNT] BUILD-DIR [THREADS ...]
#
# BUILD-DIR was configured with -DGLIMMERLINE_BENCH=ON. THREADS defaults to
# 1 2 4 8 and the machine's cores. On a shared machine the other work takes
# cores from the many-thread runs: compare user + system time too.
set -euo pipefail
runs=3
short_count=2000
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -s) short_count=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [-n RUNS] [-s COUNT] BUILD-DIR [THREADS ...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8 "$(nproc)")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
data=$source_dir/../shared/data
sim=$build/sim/glimmerline-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/glimmerline-batch-series" ar long.csv long-truth.csv "$data" 600 690 860 3201
"$build/bench/glimmerline-batch-series" ar short.csv short-truth.csv "$data" "$short_count" 740 800 700
options=(--input "$data/argon-I.csv" --lorentzian 0.01 --gaussian 0.1 --square 0 --scale-factor 1
         --doppler-mass 40 --temperature 5000 --quiet --spectra all)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-6s %8s %8s %10s %9s %9s %8s %10s\n" series spectra threads "wall s" "user s" "sys s" speed-up efficiency
for series in long short; do
  count=$([ "$series" = long ] && echo 600 || echo "$short_count")
  base=""
  for t in "${threads[@]}"; do
    : > times
    for _ in $(seq "$runs"); do
      GLIMMERLINE_THREADS=$t /usr/bin/time -f "%e %U %S" -o time.txt "$sim" "${options[@]}" --fit "$series.csv" \
        --run-name "$series-$t" > /dev/null || true
      cat time.txt >> times
    done
    if [ -n "$base" ] && ! cmp -s "$series-${threads[0]}_batch.csv" "$series-${t}_batch.csv"; then
      echo "$series: the table on $t threads differs from the one on ${threads[0]}" >&2
      exit 1
    fi
    wall=$(cut -d' ' -f1 times | median)
    user=$(cut -d' ' -f2 times | median)
    sys=$(cut -d' ' -f3 times | median)
    [ -n "$base" ] || base=$wall
    printf "%-6s %8s %8s %10.2f %9.2f %9.2f %8.2f %10.2f\n" "$series" "$count" "$t" "$wall" "$user" "$sys" \
      "$(echo "$base / $wall" | bc -l)" "$(echo "$base / $wall / $t * ${threads[0]}" | bc -l)"
  done
done
