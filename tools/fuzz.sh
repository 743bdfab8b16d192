#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) in build-fuzz/ and
# runs each for SECONDS seconds (default 60). Seeds: the committed corpus in
# fuzz/corpus/, the files in examples/ and, where it exists, ../shared/data
# (data from outside the project is read from there, never committed).
# Exit status 1 when any target met a crash, a sanitizer report, a timeout or
# a failed output check; the input that caused it is kept in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
# Absolute paths: the targets change into a working directory of their own.
build=$PWD/build-fuzz
shared=$PWD/../shared/data

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERLINE_FUZZ=ON >/dev/null
targets=(fuzz_line_list fuzz_config_file fuzz_spectrum_file fuzz_engine_run)
[ -d measured ] && targets+=(fuzz_measured_spectrum fuzz_camera_file)
[ -d nist ] && targets+=(fuzz_nist_export)
cmake --build "$build" --target "${targets[@]}"

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_line_list,fuzz_config_file,fuzz_spectrum_file,fuzz_engine_run,fuzz_measured_spectrum,fuzz_camera_file,fuzz_nist_export} "$build/artifacts"
line_lists=(examples/*.csv)
[ -d "$shared" ] && line_lists+=("$shared"/*.csv)
# Settings for the engine runs, in the order fuzz_engine_run reads them.
engine_settings='1\n0.01\n0.02\n300\n400\n0.02\n0.02\n3000\n1\n300\n14\n'
for list in "${line_lists[@]}"; do
  name=$(basename "$list")
  cp "$list" "$seeds/fuzz_line_list/$name"
  { printf "$engine_settings"; cat "$list"; } > "$seeds/fuzz_engine_run/$name"
done
cp examples/*.spec "$seeds/fuzz_config_file/"
if [ -d examples/measured ]; then cp examples/measured/* "$seeds/fuzz_measured_spectrum/"; fi
# Camera files as acquisition software wrote them, where present.
for camera in "$shared"/camera-files/*.sif "$shared"/camera-files/*.spe; do
  [ -f "$camera" ] && cp "$camera" "$seeds/fuzz_camera_file/"
done
# Exports of the atomic spectra database, where present: each whole, and from
# the argon one a short head, the same as comma-separated text, and a head
# with a carriage return inside a quoted cell (once a split row).
for export in "$shared"/nist-asd/*.tsv; do
  [ -f "$export" ] && cp "$export" "$seeds/fuzz_nist_export/"
done
argon_export=$shared/nist-asd/ar-I-II.tsv
if [ -f "$argon_export" ]; then
  head -n 13 "$argon_export" > "$seeds/fuzz_nist_export/ar-I-head.tsv"
  head -n 8 "$argon_export" | tr '\t' ',' > "$seeds/fuzz_nist_export/ar-I-comma.csv"
  head -n 20 "$argon_export" | sed '3s/\.3p/.\r3p/' > "$seeds/fuzz_nist_export/carriage-return-in-a-cell.tsv"
fi

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  inputs=("$corpus" "$seeds/$target")
  [ -d "$PWD/fuzz/corpus/$target" ] && inputs+=("$PWD/fuzz/corpus/$target")
  echo "== $target: $seconds s"
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=(-dict="$PWD/fuzz/$target.dict")
  if ! "$build/fuzz/$target" "${dictionary[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "${inputs[@]}" \
      2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log"
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+ *DONE" "$build/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "fuzz: every target ran clean"
