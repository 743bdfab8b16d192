"""The panels, the readers and the module's loading, checked against the runner and by hand."""
import math
import re
import subprocess
import sys

import numpy as np
import pytest

import glimmerline as gl
from conftest import ARGON, EXAMPLES, run

PANELS = dict(begin=690, end=860, pixel_width=0.02, lorentzian=0.01, gaussian=0.02, square=0, scale_factor=1,
              doppler_temp=300, doppler_mass=40)


@pytest.mark.parametrize("model", ["classic", "exact"])
def test_simulate_gives_the_runner_files_and_leaves_no_file(runner, tmp_path, monkeypatch, model):
    options = ["--model", model]
    for name, value in PANELS.items():
        options += ["--" + name.replace("_", "-"), value]
    result = run(runner, ["--input", ARGON, "--temperature", 5000, "--temperature", 10000, "--run-name", "run",
                          "--quiet", *options], cwd=tmp_path)
    assert result.returncode == 0, result.stderr

    python_dir = tmp_path / "python"
    python_dir.mkdir()
    monkeypatch.chdir(python_dir)
    panels = gl.simulate(ARGON, temperatures=[5000, 10000], model=model, **PANELS)
    if model == "exact":
        # The requested pixels, from begin, not a widened grid.
        np.testing.assert_allclose(np.diff(panels[0][0]), PANELS["pixel_width"], rtol=1e-9)
        assert panels[0][0][0] == pytest.approx(PANELS["begin"])

    assert len(panels) == 2
    for number, ((x, y), temperature) in enumerate(zip(panels, (5000, 10000)), start=1):
        written = np.loadtxt(tmp_path / f"run_panel{number}_{temperature}K.dat", skiprows=1)
        assert x.dtype == np.float64 and y.dtype == np.float64
        np.testing.assert_array_equal(x, written[:, 0])
        np.testing.assert_array_equal(y, written[:, 1])
    # The hotter panel is a different spectrum, not a copy of the first.
    assert not np.array_equal(panels[0][1], panels[1][1])
    assert list(python_dir.iterdir()) == []


def test_readers_give_the_file_columns(tmp_path):
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    assert (x[0], y[0], x[-1], y[-1]) == (400.0, 111.9, 860.0, 128.2)
    assert x.size == 4601 and np.all(np.diff(x) > 0)

    lines = gl.read_line_list(ARGON)
    molecular = ["J", "branch", "component", "rotational_energy", "v", "vibrational_energy"]
    assert sorted(lines) == sorted(["energy", "grade", "strength", "wavelength", "weight"] + molecular)
    assert lines["wavelength"].size == 325
    with open(ARGON) as text:
        rows = [row.split(",") for row in text.read().splitlines()[2:]]
    for column, field in (("wavelength", 0), ("energy", 1), ("weight", 3), ("strength", 4)):
        np.testing.assert_array_equal(lines[column], [float(row[field]) for row in rows])
    # "-" marks a line without an accuracy code.
    assert list(lines["grade"]) == [row[12] if row[12] != "-" else "" for row in rows]
    plain = tmp_path / "plain.csv"
    plain.write_text("header\ncolumns\n750.0,100000,1,3,2e7\n")
    assert sorted(gl.read_line_list(plain)) == sorted(["energy", "strength", "wavelength", "weight"] + molecular)


def test_model_is_the_pixel_average_of_the_gaussian_lines():
    """With no Lorentzian part each line is a Gaussian of the apparatus and Doppler widths: its
    average over a pixel is a difference of error functions."""
    x = np.arange(749.0, 752.0, 0.013)
    T, gaussian, dopplerT, mass = 9000.0, 0.05, 300.0, 40.0
    lines = gl.read_line_list(ARGON)
    bounds = np.concatenate(([x[0] - (x[1] - x[0]) / 2], (x[1:] + x[:-1]) / 2, [x[-1] + (x[-1] - x[-2]) / 2]))
    erf = np.vectorize(math.erf)
    expected = np.zeros(x.size)
    c2 = 1.438776877  # cm K
    for lam, E, g, A in zip(lines["wavelength"], lines["energy"], lines["weight"], lines["strength"]):
        if not 740 < lam < 760:
            continue
        doppler_fwhm = lam * 7.1623e-7 * math.sqrt(dopplerT / mass)
        sigma = math.hypot(doppler_fwhm, gaussian) / (2 * math.sqrt(2 * math.log(2)))
        cdf = 0.5 * erf((bounds - lam) / (sigma * math.sqrt(2)))
        expected += g * A * math.exp(-c2 * E / T) * np.diff(cdf) / np.diff(bounds)

    shape = dict(temperature=T, gaussian=gaussian, lorentzian=0, broadening=0, doppler_temp=dopplerT, doppler_mass=mass)
    assert expected.max() > 0
    reference = gl.model(ARGON, x, **shape, integration="reference")
    np.testing.assert_allclose(reference, expected, rtol=0, atol=1e-6 * expected.max())
    # The fast integration promises 1e-4 of the peak.
    np.testing.assert_allclose(gl.model(ARGON, x, **shape), expected, rtol=0, atol=1e-4 * expected.max())


def test_module_loads_no_widget_library_and_reports_the_program_version(runner):
    code = "import glimmerline, sys; sys.stdout.write(glimmerline.__version__ + '\\n' + open('/proc/self/maps').read())"
    loaded = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    version, maps = loaded.split("\n", 1)
    assert "libQt6Core" in maps
    assert "libQt6Widgets" not in maps and "libQt6Gui" not in maps
    runner_version = subprocess.run([str(runner), "--version"], capture_output=True, text=True).stdout
    assert re.search(r"\b" + re.escape(version) + r"\b", runner_version), runner_version


def test_read_spectra_gives_one_row_per_column_for_fit_many(tmp_path):
    x = np.arange(4000.0, 4010.0, 0.5)  # Ångström
    columns = np.column_stack([x, x * 2, x * 3])
    path = tmp_path / "series.csv"
    np.savetxt(path, columns, delimiter=",", header="wavelength,a,b", fmt="%.6f")
    axis, Y, labels = gl.read_spectra(path, axis_unit="angstrom")
    np.testing.assert_allclose(axis, x / 10, rtol=1e-15)
    np.testing.assert_array_equal(Y, columns[:, 1:].T)
    assert labels == ["2", "3"]
    with pytest.raises(ValueError, match="axis_unit"):
        gl.read_spectra(path, axis_unit="furlong")


def test_a_widened_pixel_is_a_warning_as_on_the_runners_standard_error(runner, tmp_path):
    panels = dict(PANELS, pixel_width=1e-5)
    options = []
    for name, value in panels.items():
        options += ["--" + name.replace("_", "-"), value]
    completed = run(runner, ["--input", ARGON, "--temperature", 5000, "--run-name", "run", "--quiet", *options],
                    cwd=tmp_path)
    with pytest.warns(RuntimeWarning) as warned:
        (x, y), = gl.simulate(ARGON, temperatures=5000, **panels)
    assert len(warned) == 1 and str(warned[0].message) in completed.stderr
    assert np.diff(x).min() > 1e-5


def test_model_integrations_agree_and_a_stretch_moves_lines_about_the_middle():
    x = np.arange(800.0, 820.0, 0.02)
    shape = dict(temperature=8000, gaussian=0.1, lorentzian=0.02, broadening=1, doppler_mass=40)
    fast = gl.model(ARGON, x, **shape)
    reference = gl.model(ARGON, x, **shape, integration="reference")
    assert np.max(np.abs(fast - reference)) < 1e-4 * fast.max()

    # Near the strong line at 811.53 nm, 1.5 nm above the middle, a stretch of 1e-2 is a shift
    # of 0.015 nm (and a 1 % wider line): a tenth of the peak moves, a hundredth stays.
    near = np.abs(x - 811.53) < 1
    stretched = gl.model(ARGON, x, **shape, stretch=1e-2)
    shifted = gl.model(ARGON, x, **shape, shift=1e-2 * (811.5311 - (x[0] + x[-1]) / 2))
    assert np.max(np.abs(stretched - shifted)[near]) < 0.02 * fast.max()
    assert np.max(np.abs(stretched - fast)[near]) > 0.05 * fast.max()
    with pytest.raises(ValueError, match="integration"):
        gl.model(ARGON, x, **shape, integration="slow")


def test_read_measured_takes_the_axis_unit_and_a_column_of_a_series(tmp_path):
    x = np.arange(4000.0, 4010.0, 0.5)  # Ångström
    path = tmp_path / "series.csv"
    np.savetxt(path, np.column_stack([x, x * 2, x * 3]), delimiter=",", fmt="%.6f")
    axis, y = gl.read_measured(path, column=3, axis_unit="angstrom")
    np.testing.assert_allclose(axis, x / 10, rtol=1e-15)
    np.testing.assert_array_equal(y, x * 3)
