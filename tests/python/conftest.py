"""Shared fixtures: the example files and the runner built beside the module."""
import os
import pathlib
import signal
import subprocess

import numpy as np
import pytest

import glimmerline as gl

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
ARGON = EXAMPLES / "argon-I.csv"
# What the synthetic spectra are made of: the example's instrument.
TRUE_T = 8000.0
SHAPE = dict(gaussian=0.1, lorentzian=0.01, broadening=1.0, doppler_temp=300.0, doppler_mass=40.0)


@pytest.fixture(autouse=True)
def ctrl_c_raises_keyboard_interrupt():
    """A shell that starts the tests in the background leaves SIGINT ignored, and
    Python then never turns it into KeyboardInterrupt: give it Python's handler."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.fixture(scope="session")
def runner():
    """glimmerline-sim of the same build; GLIMMERLINE_SIM names it."""
    path = pathlib.Path(os.environ.get("GLIMMERLINE_SIM", ROOT / "build" / "sim" / "glimmerline-sim")).resolve()
    if not path.is_file():
        pytest.fail(f"glimmerline-sim not found at {path}: set GLIMMERLINE_SIM")
    return path


def run(runner, args, cwd):
    return subprocess.run([str(runner), *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=300)


@pytest.fixture(scope="session")
def synthetic():
    """A noisy spectrum of the argon lines 740-800 nm at TRUE_T: x, rows of y (three noise draws)."""
    x = np.arange(740.0, 800.0, 0.05)
    lines = gl.model(ARGON, x, TRUE_T, **SHAPE)
    clean = 5000.0 * lines / lines.max() + 100.0
    noise = np.random.default_rng(7).normal(0.0, 5.0, (3, x.size))
    return x, clean + noise
