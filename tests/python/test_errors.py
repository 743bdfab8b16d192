"""Bad input raises the exception of its kind, with the command line's message, and never crashes."""
import numpy as np
import pytest

import glimmerline as gl
from conftest import ARGON, EXAMPLES, run

X = np.linspace(740, 800, 200)
Y = np.ones(200)
PANELS = dict(temperatures=[8000], begin=740, end=800, pixel_width=0.05, lorentzian=0.01, gaussian=0.1)


def test_command_line_refusals_raise_value_error_with_its_message(runner, tmp_path):
    measured = EXAMPLES / "argon-I-measured.csv"
    base = ["--fit", measured, "--input", ARGON, "--temperature", 5000, "--gaussian", 0.1, "--lorentzian", 0.01,
            "--square", 0, "--scale-factor", 1, "--run-name", "run"]
    x, y = gl.read_measured(measured)
    cases = [(["--vary", "temperature,colour"], dict(vary=["temperature", "colour"])),
             (["--end", 400.5], dict(end=400.5)),
             (["--species", f"{ARGON},colour=red"], dict(species=[f"{ARGON},colour=red"])),
             (["--species", f"{ARGON},colour=red"], dict(species=[{"file": ARGON, "colour": "red"}])),
             (["--species", f"{ARGON},name=a", "--species", f"{ARGON},name=a"],
              dict(species=[dict(file=ARGON, name="a")] * 2)),
             (["--weights", "poisson", "--gain", -1], dict(weights="poisson", gain=-1)),
             (["--exclude", "760-750"], dict(exclude=[(760, 750)])),
             (["--line-data-uncertainty", 1], dict(line_data_uncertainty=1))]
    for args, keywords in cases:
        completed = run(runner, base + args, cwd=tmp_path)
        assert completed.returncode != 0
        keywords = dict(dict(input=ARGON), **keywords)
        with pytest.raises(ValueError) as raised:
            gl.fit(x, y, temperature=5000, gaussian=0.1, lorentzian=0.01, broadening=1, **keywords)
        message = str(raised.value).replace("The fitted range of y", "The fitted range of argon-I-measured.csv")
        assert message in completed.stderr


@pytest.mark.parametrize("call, match", [
    (lambda: gl.fit(X, Y[:-1], ARGON, temperature=5000), "different lengths"),
    (lambda: gl.fit(X[::-1], Y, ARGON, temperature=5000), "strictly ascending"),
    (lambda: gl.fit(X, np.where(X > 760, np.nan, Y), ARGON, temperature=5000), r"y\[\d+\] is nan"),
    (lambda: gl.fit(X, Y, ARGON, temperature=5000, vary="temperature,doppler_temp,bogus"), "Unknown fit parameter"),
    (lambda: gl.fit(X, Y, ARGON, temperature=5000, bounds={"temperature": (9000, 1000)}), "leave no room"),
    (lambda: gl.fit(X, Y, ARGON, temperature=5000, bounds={"temperature": (0, 20000)}), "temperature must be above zero"),
    (lambda: gl.fit(X, Y, ARGON, temperature=5000, bounds={"colour": (0, 1)}), "unknown fit parameter"),
    (lambda: gl.fit(X, Y, ARGON, temperature=-5), "temperature, -5, lies outside its bounds"),
    (lambda: gl.fit(X, Y, ARGON, temperature=float("inf")), "finite"),
    (lambda: gl.fit(X, Y, ARGON, temperature=5000, threads=0), "threads must be 1 or more, not 0"),
    (lambda: gl.fit_many(X, np.ones((2, 199)), ARGON, temperature=5000), "rows of Y"),
    (lambda: gl.fit_many(X, Y, ARGON, temperature=5000), "2 dimensions"),
    (lambda: gl.model(ARGON, [750.0], temperature=5000), "at least 2"),
    (lambda: gl.model(ARGON, X, temperature=0), "temperature must be above 0"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, gaussian=0)), "Gaussian width must be greater than 0!"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, temperatures=[8000, -1])), r"temperatures\[1\]"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, begin=800, end=740)), "Could not generate the spectrum!"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, model="EXACT")), "model takes exact or classic, not 'EXACT'"),
    (lambda: gl.read_measured(EXAMPLES / "argon-I-measured.csv", column=1), "column"),
    (lambda: gl.model(ARGON, X, temperature=5000, broadening=1e100),
     r"broadening needs a broadening factor from 0 to 1000000, not 1e\+100"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, pixel_width=-1)),
     "pixel_width needs a width in nm above 0 and at most 1000000, not -1"),
    (lambda: gl.simulate(ARGON, **dict(PANELS, end=1e308)), "end needs a wavelength in nm"),
    (lambda: gl.fit(X, Y + 1j, ARGON, temperature=5000), r"y holds complex numbers"),
    (lambda: gl.model(ARGON, X.astype(complex), temperature=5000), r"x holds complex numbers"),
])
def test_bad_values_and_shapes_raise_value_error(call, match):
    with pytest.raises(ValueError, match=match) as raised:
        call()
    assert not isinstance(raised.value, OSError)


def test_threads_of_another_type_raise_type_error_naming_it():
    for threads in ("4", 2.5, True):
        with pytest.raises(TypeError, match=r"threads must be a whole number or None, not " + repr(threads)):
            gl.fit(X, Y, ARGON, temperature=5000, threads=threads)


def test_files_raise_os_error(tmp_path):
    missing = tmp_path / "missing.csv"
    broken = tmp_path / "broken.csv"
    broken.write_text("header\ncolumns\n750.0,100000,1,3\n")
    not_a_spectrum = tmp_path / "words.csv"
    not_a_spectrum.write_text("wavelength,counts\n400,1\n401\n402,3\n")
    for call, match in ((lambda: gl.read_measured(missing), "missing.csv"),
                        (lambda: gl.read_line_list(missing), "missing.csv"),
                        (lambda: gl.fit(X, Y, missing, temperature=5000), "missing.csv"),
                        (lambda: gl.model(missing, X, temperature=5000), "missing.csv"),
                        (lambda: gl.fit_many(X, [Y], missing, temperature=5000), "missing.csv"),
                        (lambda: gl.fit(X, Y, ARGON, temperature=5000, response=missing), "missing.csv"),
                        (lambda: gl.fit(X, Y, None, temperature=5000, species=[dict(file=missing)]), "missing.csv"),
                        (lambda: gl.simulate(missing, **PANELS), "Input file read failed!")):
        with pytest.raises(FileNotFoundError, match=match):
            call()
    for call, match in ((lambda: gl.read_line_list(broken), "Line 3"), (lambda: gl.fit(X, Y, broken, temperature=5000), "Line 3"),
                        (lambda: gl.simulate(broken, **PANELS), "Line 3"), (lambda: gl.read_measured(not_a_spectrum), "words.csv")):
        with pytest.raises(gl.FileFormatError, match=match) as raised:
            call()
        assert isinstance(raised.value, OSError) and isinstance(raised.value, ValueError)
    with pytest.raises(OSError):
        gl.read_measured(tmp_path)  # a directory
