"""Two temperatures of a molecular band from Python: the keywords reach the fit, and a band made
at one temperature gives both temperatures equal to it."""
import numpy as np
import pytest

import glimmerline as gl
from conftest import ROOT, run

N2PLUS = ROOT.parent / "shared" / "data" / "n2plus-first-negative.csv"


@pytest.fixture(scope="module")
def band():
    """An N2+ B-X window with v' = 0 to 4, made by the one-temperature model at 2500 K."""
    if not N2PLUS.is_file():
        pytest.skip("the shared line lists are not there")
    x = np.linspace(381, 392, 700)
    y = gl.model(N2PLUS, x, temperature=2500, gaussian=0.03, doppler_mass=28)
    y = 1e4 * y / y.max() + 200
    rng = np.random.default_rng(4)
    return x, y + rng.normal(0, 20, x.size)


def test_both_temperatures_of_a_band_in_equilibrium(band):
    x, y = band
    result = gl.fit(x, y, N2PLUS, temperature=4000, gaussian=0.05, doppler_mass=28,
                    vary="temperature,scale,baseline,gaussian", rotational_temperature=1500)
    assert result.converged, result.message
    assert "temperature" not in result.parameters
    rotational = result.parameters["rotational_temperature"]
    vibrational = result.parameters["vibrational-temperature"]
    assert rotational.varied and vibrational.varied and rotational.unit == "K"
    for T in rotational, vibrational:
        assert abs(T.value - 2500) < max(0.03 * 2500, 2 * T.error), (T.value, T.error)
    assert abs(rotational.value - vibrational.value) < 2 * np.hypot(rotational.error, vibrational.error)


@pytest.mark.parametrize("tie", [dict(vibrational_temperature="@rotational"),
                                 dict(input=None, species=[{"file": str(N2PLUS), "name": "n2p",
                                                            "vibrational_temperature": "@rotational"}])])
def test_a_tied_vibrational_temperature_follows_the_rotational_one(band, tie):
    x, y = band
    arguments = dict(input=N2PLUS, temperature=3000, gaussian=0.03, doppler_mass=28,
                     vary="temperature,scale,baseline")
    arguments.update(tie)
    result = gl.fit(x, y, **arguments)
    prefix = "n2p." if "species" in tie else ""
    rotational = result.parameters[prefix + "rotational-temperature"]
    vibrational = result.parameters[prefix + "vibrational-temperature"]
    assert not vibrational.varied and vibrational.value == rotational.value
    assert sorted(result.correlation_names) == sorted([prefix + "rotational-temperature", prefix + "scale", "baseline"])
    assert abs(rotational.value - 2500) < 3 * rotational.error


def test_a_vibrational_temperature_on_an_atomic_list_is_refused():
    x = np.linspace(690, 700, 200)
    with pytest.raises(ValueError, match="--vibrational-temperature"):
        gl.fit(x, np.ones_like(x), ROOT / "examples" / "argon-I.csv", temperature=5000,
               vibrational_temperature=3000)


def test_free_populations_come_back_as_arrays_that_follow_the_equilibrium(band):
    """Made at one temperature, the populations follow exp(-c2 (E_v - E_v0) / 2500 K)."""
    x, y = band
    result = gl.fit(x, y, N2PLUS, temperature=2000, gaussian=0.03, doppler_mass=28,
                    vary="temperature,baseline", vibrational_populations="free")
    assert result.converged, result.message
    populations = result.vibrational_populations
    v, energy = populations["v"], populations["vibrational_energy"]
    ratio, error = populations["relative_population"], populations["error"]
    assert list(v[:3]) == [0, 1, 2] and ratio[0] == 1
    seen = np.isfinite(error) & (error < 0.3 * ratio) & (v > 0)
    assert seen.sum() >= 2
    expected = np.exp(-1.438776877 * (energy - energy[0]) / 2500)
    assert np.all(np.abs(ratio[seen] - expected[seen]) < 3 * error[seen]), (ratio, expected, error)
    (temperature,) = result.population_temperatures
    assert abs(temperature["value"] - 2500) < max(0.05 * 2500, 2 * temperature["error"])
    assert "population-v0" in result.parameters and "scale" not in result.parameters


def test_fit_many_takes_the_molecular_keywords(band):
    x, y = band
    keywords = dict(temperature=3000, gaussian=0.03, doppler_mass=28, vary="temperature,baseline",
                    vibrational_populations="free")
    (many,) = gl.fit_many(x, y[np.newaxis, :], N2PLUS, threads=1, **keywords)
    one = gl.fit(x, y, N2PLUS, threads=1, **keywords)
    assert "population-v1" in many.parameters and "scale" not in many.parameters
    np.testing.assert_array_equal(many.vibrational_populations["relative_population"],
                                  one.vibrational_populations["relative_population"])


def test_the_batch_table_has_a_column_per_free_population(band, runner, tmp_path):
    x, y = band
    series = tmp_path / "series.csv"
    np.savetxt(series, np.column_stack([x, y, y + 1]), delimiter=",", fmt="%.6f", header="wavelength_nm,a,b")
    done = run(runner, ["batch", series, "--spectra", "all", "--input", N2PLUS, "--run-name", "b", "--lorentzian", 0,
                        "--gaussian", 0.03, "--square", 0, "--scale-factor", 0, "--doppler-mass", 28,
                        "--temperature", 3000, "--vibrational-populations", "free", "--vary", "temperature,baseline"],
               cwd=tmp_path)
    assert done.returncode in (0, 1), done.stderr
    header, *rows = (tmp_path / "b_batch.csv").read_text().splitlines()
    columns = header.split(",")
    assert {"population-v0", "population-v1", "population-v1_error"} <= set(columns)
    assert len(rows) == 2 and all(row.split(",")[columns.index("population-v1")] for row in rows)
