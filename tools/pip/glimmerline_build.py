"""The build backend of `pip install .`: Debian's setuptools, driving CMake.

pip builds in an environment of its own, filled from the package index, and
the index is not always there (offline machines, laboratories). Everything
the build needs is a Debian package, so this backend asks for nothing from
the index: it takes setuptools and wheel where Debian installs them, checks
that the Debian packages of the build are installed, and lets setuptools
build the wheel, whose one extension CMake builds (see setup.py)."""
import os
import pathlib
import re
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]
DEBIAN_PYTHON = "/usr/lib/python3/dist-packages"


def build_packages(install_script=SOURCE / "tools" / "install-deps.sh"):
    """The Debian packages the module needs to build: the build's and the
    Python module's lines of tools/install-deps.sh."""
    text = install_script.read_text(encoding="utf-8")
    lines = re.findall(r"^packages\+?=\(([^)]*)\)", text, re.M)
    wanted = lines[0].split()
    # Of the module's line, what building it needs (not its tests' tools).
    module = next(line.split() for line in lines if "pybind11-dev" in line)
    wanted += [package for package in module if package.endswith("-dev") or package == "python3-numpy"]
    return wanted + ["python3-setuptools", "python3-wheel"]


def installed(package):
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    except FileNotFoundError:
        return None  # not a Debian system: CMake will say what is missing
    return "install ok installed" in done.stdout


def missing_packages(packages=None, is_installed=installed):
    packages = build_packages() if packages is None else packages
    return [package for package in packages if is_installed(package) is False]


def refusal(missing):
    return ("Glimmerline's Python module is built from source with Debian's packages, and these are missing: "
            + " ".join(missing) + ".\nInstall them with\n    sudo apt-get install " + " ".join(missing)
            + "\n(or run: sudo bash tools/install-deps.sh), then run pip again.")


def _setuptools_backend():
    missing = missing_packages()
    if missing:
        raise SystemExit(refusal(missing))
    if DEBIAN_PYTHON not in sys.path:
        sys.path.append(DEBIAN_PYTHON)
    from setuptools import build_meta
    return build_meta


def get_requires_for_build_wheel(config_settings=None):
    return []  # all from Debian: nothing to fetch from the index


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _setuptools_backend().build_wheel(wheel_directory, config_settings, metadata_directory)


def build_sdist(sdist_directory, config_settings=None):
    return _setuptools_backend().build_sdist(sdist_directory, config_settings)


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _setuptools_backend().prepare_metadata_for_build_wheel(metadata_directory, config_settings)


def cmake_build(build_directory):
    """Configures and builds the module; returns the folder that holds it."""
    build_directory = pathlib.Path(build_directory)
    configure = ["cmake", "-S", str(SOURCE), "-B", str(build_directory), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=Release", "-DGLIMMERLINE_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
    build = ["cmake", "--build", str(build_directory), "--target", "glimmerline_python", "-j", jobs]
    for command in (configure, build):
        if subprocess.run(command).returncode != 0:
            raise SystemExit(f"{' '.join(command[:2])} failed for Glimmerline's module; the build needs "
                             "these Debian packages: " + " ".join(build_packages()))
    return build_directory / "python"
