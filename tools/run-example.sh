#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the bundled
# example (the working directory is examples/, where default.spec lives).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target glimmerline glimmerline-sim
cd examples
exec ../build/app/glimmerline
