#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMMERLINE_PYTHON=ON
cmake --build build
ctest --test-dir build --output-on-failure
# The Python module's tests, with Debian's interpreter (the one it is built
# for); any failure, "no tests collected" included, stops the script.
PYTHONPATH=build/python GLIMMERLINE_SIM=build/sim/glimmerline-sim PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
