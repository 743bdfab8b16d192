"""The fit from Python: what it recovers, that it equals the runner's and its own loop, and that it
leaves the interpreter free while it works."""
import json
import os
import signal
import threading
import time

import numpy as np
import pytest

import glimmerline as gl
from conftest import ARGON, EXAMPLES, SHAPE, TRUE_T, run


def fit_row(x, y, **extra):
    extra.setdefault("vary", ["temperature", "scale", "baseline"])
    return gl.fit(x, y, ARGON, temperature=5000, **SHAPE, **extra)


def test_fit_recovers_the_temperature_of_a_synthetic_spectrum(synthetic):
    x, Y = synthetic
    result = fit_row(x, Y[0])
    assert result.converged, result.message
    T = result.parameters["temperature"]
    assert T.unit == "K" and T.varied
    assert abs(T.value - TRUE_T) < 4 * T.error and T.error < 0.02 * TRUE_T
    assert abs(result.parameters["baseline"].value - 100) < 1
    # Fixed parameters are reported too, in either spelling.
    assert result.parameters["doppler_temp"] is result.parameters["doppler-temp"]
    assert result.parameters["doppler-temp"].value == 300 and not result.parameters["doppler-temp"].varied
    # The noise was 5 counts.
    assert 0.8 < result.reduced_chi2 / 25 < 1.2
    np.testing.assert_array_equal(result.residual, result.measured - result.model)
    assert result.correlation_names == ["temperature", "scale", "baseline"]
    assert result.correlation.shape == (3, 3) and np.allclose(np.diag(result.correlation), 1)


def test_fit_writes_what_the_runner_writes(runner, tmp_path, synthetic):
    x, Y = synthetic
    measured = tmp_path / "measured.csv"
    np.savetxt(measured, np.column_stack([x, Y[0]]), delimiter=",", fmt="%.17g")
    x_read, y_read = gl.read_measured(measured)
    result = fit_row(x_read, y_read)
    options = []
    for name, value in SHAPE.items():
        options += ["--" + ("scale-factor" if name == "broadening" else name.replace("_", "-")), value]
    completed = run(runner, ["--fit", measured, "--input", ARGON, "--temperature", 5000, "--square", 0,
                             "--run-name", "run", *options, "--wavenumber", 1], cwd=tmp_path)
    assert completed.returncode == 0, completed.stderr
    ours, theirs = json.loads(result.to_json()), json.loads((tmp_path / "run_fit.json").read_text())
    # Everything but the time taken and the name of the file the arrays came from.
    for report in ours, theirs:
        del report["seconds"], report["inputs"]["measured"]
    assert ours == theirs
    assert result.to_table() == (tmp_path / "run_fit.dat").read_text()


def test_a_species_fit_with_the_lab_options_writes_what_the_runner_writes(runner, tmp_path):
    measured = EXAMPLES / "argon-I-measured.csv"
    response = tmp_path / "response.csv"
    # Falls from 1 to 0.6 over the range.
    wavelengths = np.arange(680.0, 871.0, 10.0)
    np.savetxt(response, np.column_stack([wavelengths, 1 - 0.4 * (wavelengths - 680) / 190]), delimiter=",")
    x, y = gl.read_measured(measured)
    result = gl.fit(x, y, None, temperature=5000, gaussian=0.1, lorentzian=0.01, broadening=1,
                    species=[dict(file=ARGON, name="ar", temperature=7000, doppler_mass=40)],
                    vary=["temperature", "scale", "baseline", "ar.doppler_temp"], begin=690, end=860,
                    response=response, exclude=[(750.3, 751.0), "763-764"], line_data_uncertainty=3, seed=5)
    completed = run(runner, ["--fit", measured, "--species", f"{ARGON},name=ar,temperature=7000,doppler-mass=40",
                             "--temperature", 5000, "--gaussian", 0.1, "--lorentzian", 0.01, "--scale-factor", 1,
                             "--square", 0, "--vary", "temperature,scale,baseline,ar.doppler-temp",
                             "--begin", 690, "--end", 860, "--response", response, "--exclude", "750.3-751",
                             "--exclude", "763-764", "--line-data-uncertainty", 3, "--seed", 5, "--run-name", "run"],
                    cwd=tmp_path)
    # Under a 0.1 nm instrument the Doppler width is too small to fix its
    # temperature: the runner writes the report and exits 1 saying so.
    assert completed.returncode == 1, completed.stderr
    assert "Not determined by the data: ar.doppler-temp" in completed.stderr
    assert result.undetermined == ["ar.doppler-temp"]
    ours, theirs = json.loads(result.to_json()), json.loads((tmp_path / "run_fit.json").read_text())
    for report in ours, theirs:
        del report["seconds"], report["inputs"]["measured"]
    assert ours == theirs
    assert [s["name"] for s in result.species] == ["ar"] and result.species[0]["doppler_mass"] == 40
    T = result.parameters["ar.temperature"]
    assert T.varied and T.error_line_data > 0
    assert result.parameters["ar.doppler_temp"].varied
    assert theirs["parameters"]["ar.temperature"]["error_line_data"] == T.error_line_data
    assert result.adequate == theirs["adequate"]


def test_fit_many_equals_a_loop_of_fit(synthetic):
    x, Y = synthetic
    together = gl.fit_many(x, Y, ARGON, temperature=5000, **SHAPE, threads=2)
    alone = [fit_row(x, y) for y in Y]
    assert len(together) == len(alone) == 3
    for many, one in zip(together, alone):
        for name in one.parameters:
            assert many.parameters[name].value == one.parameters[name].value
            assert many.parameters[name].error == pytest.approx(one.parameters[name].error, rel=0, nan_ok=True)
        np.testing.assert_array_equal(many.model, one.model)
    temperatures = [r.parameters["temperature"].value for r in together]
    assert len(set(temperatures)) == 3  # each row its own fit, in order


def test_fit_leaves_the_interpreter_free_while_it_works():
    """Python code runs in another thread while a fit works: it could not if the fit held the GIL."""
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    ticks = []
    inside = []

    def work():
        inside.append(time.perf_counter())
        fit_row(x, y, vary="temperature,scale,baseline,gaussian,lorentzian,shift")
        inside.append(time.perf_counter())

    worker = threading.Thread(target=work)
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
        time.sleep(0.0005)
    worker.join()
    during = [t for t in ticks if inside[0] < t < inside[1]]
    # Held, it leaves the other thread the moments before and after the call: 2 ticks.
    assert len(during) >= 20, f"{len(during)} ticks in the {inside[1] - inside[0]:.2f} s of the fit"


def test_two_fits_in_two_threads_take_about_the_time_of_one():
    """Two Python threads fitting at once gain what two threads of the library itself gain
    (fit_many on two threads), measured side by side, best of three: a shared machine that
    gives no second core right now cannot show it. Each fit runs on one thread, as each of
    fit_many's does, and the Gaussian is varied: with a fixed shape fit_many would carry its
    models from row to row, which separate calls cannot."""
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    rounds = 3
    varied = ["temperature", "scale", "baseline", "gaussian"]

    def fits():
        for _ in range(rounds):
            fit_row(x, y, vary=varied, threads=1)

    def timed(work):
        start = time.perf_counter()
        work()
        return time.perf_counter() - start

    def in_two_threads():
        threads = [threading.Thread(target=fits) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    Y = np.tile(y, (2 * rounds, 1))
    library = lambda: gl.fit_many(x, Y, ARGON, temperature=5000, **SHAPE, vary=varied, threads=2)
    times = [(timed(lambda: (fits(), fits())), timed(library), timed(in_two_threads)) for _ in range(3)]
    serial, library_two, python_two = (min(t[k] for t in times) for k in range(3))
    possible = serial / library_two
    if possible < 1.5:
        pytest.skip(f"no second core free now: two library threads gain only {possible:.2f}x")
    gained = serial / python_two
    print(f"two library threads {possible:.2f}x, two Python threads {gained:.2f}x")
    assert gained > 1 + 0.4 * (possible - 1), times


def test_ctrl_c_stops_the_fit_at_its_next_iteration():
    """A Ctrl-C while the solver works. The progress callback is a builtin, which runs no Python
    code that could notice the signal itself: only the fit's own check can stop it."""
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    seen = {}
    done = threading.Event()

    def press_ctrl_c():
        while 0 not in seen and not done.is_set():
            time.sleep(0.001)
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=press_ctrl_c)
    helper.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            gl.fit(x, y, ARGON, temperature=5000, gaussian=0.3, lorentzian=0.05, broadening=1, doppler_mass=40,
                   vary="temperature,scale,baseline,gaussian,lorentzian,shift", progress=seen.__setitem__)
    finally:
        done.set()
        helper.join()
    # Uninterrupted this fit takes 8 iterations.
    assert 0 in seen and len(seen) <= 3, sorted(seen)


def test_an_error_in_the_progress_callback_stops_the_fit():
    x = np.linspace(740, 800, 400)
    y = gl.model(ARGON, x, TRUE_T, **SHAPE)

    def progress(iteration, chi2):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        gl.fit(x, y, ARGON, temperature=5000, progress=progress)


@pytest.mark.parametrize("delay", [0.05, 0.2, 0.4])
def test_ctrl_c_stops_fit_many(delay):
    """Forty slow fits would take many seconds; a Ctrl-C stops the rows in hand at their next
    iteration and the rest before they start. Pressed at different moments, so that it also
    falls into a fit's temperature scan."""
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    Y = np.tile(y, (40, 1))
    helper = threading.Timer(delay, lambda: os.kill(os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    helper.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            gl.fit_many(x, Y, ARGON, temperature=5000, gaussian=0.3, lorentzian=0.05, broadening=1, doppler_mass=40,
                        vary="temperature,scale,baseline,gaussian,lorentzian,shift", threads=2)
    finally:
        helper.cancel()
    # Uninterrupted, forty fits take about 20 times one fit: a minute here.
    assert time.perf_counter() - start < 15


def test_ctrl_c_stops_the_line_data_refits():
    """Twenty thousand refits on one thread report no progress for minutes; a Ctrl-C pressed
    during them must still stop the call at once."""
    x, y = gl.read_measured(EXAMPLES / "argon-I-measured.csv")
    fitted = threading.Event()

    def progress(iteration, chi2):
        fitted.set()

    def press_ctrl_c():
        fitted.wait(30)
        time.sleep(0.5)  # the nominal fit is over: the refits are running
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=press_ctrl_c)
    helper.start()
    start = time.perf_counter()
    try:
        with pytest.raises(KeyboardInterrupt):
            gl.fit(x, y, ARGON, temperature=5000, **SHAPE, line_data_uncertainty=20000, threads=1, progress=progress)
    finally:
        helper.join()
    assert fitted.is_set()
    assert time.perf_counter() - start < 10


def test_the_keywords_reach_the_fit(tmp_path):
    """shift= holds the axis where it is given, column= reads that column, and the Python
    spellings with underscores name the same parameters as the command line's dashes."""
    x = np.arange(740.0, 800.0, 0.05)
    shifted = 5000.0 * gl.model(ARGON, x, TRUE_T, **SHAPE, shift=0.04) + 100.0
    # A noiseless spectrum made 0.04 nm off: only the same shift fits it.
    result = fit_row(x, shifted, shift=0.04)
    assert result.parameters["shift"].value == 0.04 and not result.parameters["shift"].varied
    assert result.parameters["temperature"].value == pytest.approx(TRUE_T, rel=1e-4)
    unshifted = fit_row(x, shifted)
    assert unshifted.reduced_chi2 > 1e3 * result.reduced_chi2

    table = tmp_path / "three.csv"
    np.savetxt(table, np.column_stack([x, np.full(x.size, 7.0), shifted]), delimiter=",", fmt="%.17g")
    x_read, third = gl.read_measured(table, column=3)
    np.testing.assert_array_equal(x_read, x)
    np.testing.assert_allclose(third, shifted, rtol=1e-15)

    underscored = gl.fit(x, shifted, ARGON, temperature=5000, **dict(SHAPE, doppler_temp=255.0), shift=0.04,
                         vary=["temperature", "scale", "baseline", "doppler_temp"], bounds={"doppler_temp": (250.0, 260.0)})
    doppler = underscored.parameters["doppler-temp"]
    assert doppler.varied and 250.0 <= doppler.value <= 260.0


def test_electron_density_is_fitted_from_the_balmer_lines_and_refused_when_negative(tmp_path):
    hydrogen = EXAMPLES / "hydrogen-I.csv"
    shape = dict(gaussian=0.05, doppler_temp=3000, doppler_mass=1.008)
    x = np.linspace(480, 665, 3000)
    y = gl.model(hydrogen, x, 11000, electron_density=5e21, **shape)
    y = 1000 * y / y.max() + 5 + np.random.default_rng(4).normal(0, 2, x.size)
    result = gl.fit(x, y, hydrogen, temperature=8000, vary="temperature,scale,baseline,electron-density", **shape)
    density = result.parameters["electron-density"]
    assert density.unit == "m^-3"
    assert abs(density.value - 5e21) < max(0.05 * 5e21, 2 * density.error)
    # A density held far from the truth does not explain the spectrum.
    held = gl.fit(x, y, hydrogen, temperature=8000, electron_density=1e21, **shape)
    assert not held.adequate
    with pytest.raises(ValueError, match="electron.density"):
        gl.fit(x, y, hydrogen, temperature=8000, electron_density=-1, **shape)
    table = tmp_path / "stark.csv"
    table.write_text("wavelength,species,width,shift,n_ref,T_ref\n656.28,H I,1,0,1e23,1e4\n")
    with pytest.raises(ValueError, match="exponent"):
        gl.fit(x, y, hydrogen, temperature=8000, stark_table=table, **shape)
