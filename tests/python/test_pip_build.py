"""pip install . without the build's Debian packages says which to install."""
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "pip"))
import glimmerline_build  # noqa: E402


def test_the_build_needs_the_debian_packages_of_install_deps():
    needed = glimmerline_build.build_packages()
    assert {"cmake", "g++", "qt6-base-dev", "libceres-dev", "pybind11-dev", "python3-dev", "python3-numpy",
            "python3-setuptools", "python3-wheel"} <= set(needed)
    # The test and fuzz tools are not needed for the module.
    assert not {"clang", "slurm-wlm", "python3-pytest"} & set(needed)


def test_a_build_without_its_packages_stops_naming_them(tmp_path):
    # A dpkg-query that knows no package: a Debian system without the build's packages.
    fake = tmp_path / "bin"
    fake.mkdir()
    (fake / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
    (fake / "dpkg-query").chmod(0o755)
    done = subprocess.run([sys.executable, "-c", "import glimmerline_build as b; b.build_wheel('wheels')"],
                          cwd=tmp_path, env={**os.environ, "PATH": f"{fake}:/usr/bin:/bin",
                                             "PYTHONPATH": str(ROOT / "tools" / "pip")},
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1
    assert "these are missing: cmake ninja-build g++ qt6-base-dev" in done.stderr
    assert "sudo apt-get install cmake ninja-build g++ qt6-base-dev" in done.stderr
    assert not (tmp_path / "wheels").exists()


def test_installed_packages_are_not_named():
    missing = glimmerline_build.missing_packages(["cmake", "qt6-base-dev", "pybind11-dev"],
                                                 lambda package: package != "pybind11-dev")
    assert missing == ["pybind11-dev"]
    # Off Debian nothing is known to be missing; CMake then says what it lacks.
    assert glimmerline_build.missing_packages(["cmake"], lambda package: None) == []
