#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Glimmerline,
# skipping apt when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev libcerf-dev libceres-dev libhwy-dev libsqlite3-dev)
# help2man writes the runner's man page from its help at build time.
packages+=(help2man)
# The build compiles through ccache when it is there: a fresh checkout or a
# CI run of sources built before takes its objects from the cache.
packages+=(ccache)
# clang and its runtime build the fuzz targets (tools/fuzz.sh).
packages+=(clang libclang-rt-14-dev)
# A one-node Slurm cluster for the batch fit's cluster test.
packages+=(slurm-wlm munge)
# The Python module and its tests; matplotlib draws a result, pandas takes fit_many's table.
packages+=(pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-pandas)
if [ "${1:-}" = "--with-display" ]; then
  packages+=(xvfb xauth)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
