#!/usr/bin/env bash
# Builds the Debian package and the pip install, and uses each as a user
# would: the .deb unpacked into a temporary folder (dpkg -x, nothing
# installed on the machine), its runner fitting the bundled example and its
# module imported; the module pip-installed into a fresh virtual environment
# and imported there.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
# Object files are cached across clones of the source.
export CCACHE_BASEDIR="$source"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DGLIMMERLINE_PYTHON=ON
cmake --build build-deb --target glimmerline glimmerline-sim glimmerline-sim-fit glimmerline-sim-lines \
  glimmerline_python glimmerline-sim-man
rm -f build-deb/glimmerline_*.deb
(cd build-deb && cpack -G DEB)
package=$(ls build-deb/glimmerline_*.deb)
dpkg-deb -f "$package" Depends | grep -q libqt6core6
dpkg-deb -f "$package" Depends | grep -q python3-numpy
dpkg -x "$package" "$scratch/root"
for file in usr/bin/glimmerline usr/share/man/man1/glimmerline-sim.1 usr/share/applications/glimmerline.desktop \
            usr/share/bash-completion/completions/glimmerline-sim usr/share/doc/glimmerline/docs/fitting.md; do
  test -f "$scratch/root/$file" || { echo "the package lacks $file"; exit 1; }
done
examples=$scratch/root/usr/share/glimmerline/examples
mkdir "$scratch/run"
(cd "$scratch/run" && "$scratch/root/usr/bin/glimmerline-sim" fit "$examples/argon-I-measured.csv" \
  --input "$examples/argon-I.csv" --run-name argon --lorentzian 0.01 --gaussian 0.1 --square 0 \
  --scale-factor 1 --doppler-mass 40 --temperature 5000) | tee "$scratch/fit.txt"
grep -q "temperature  = 7952.46" "$scratch/fit.txt"
test -s "$scratch/run/argon_fit.json"
(cd "$scratch" && PYTHONPATH="$scratch/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
  "import glimmerline; assert glimmerline.__file__.startswith('$scratch'), glimmerline.__file__; print('import glimmerline from the package:', glimmerline.__version__)")

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet "$source"
(cd "$scratch" && "$scratch/venv/bin/python" -c \
  "import glimmerline; assert '/venv/' in glimmerline.__file__, glimmerline.__file__; print('import glimmerline from pip:', glimmerline.__version__)")
echo "packages: 2 passed, 0 failed"
