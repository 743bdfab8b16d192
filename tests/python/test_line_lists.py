"""Line lists from Python: the molecular columns, SQLite databases, and a list read once handed to
the model and the fit in place of its file."""
import shutil

import numpy as np
import pytest

import glimmerline as gl
from conftest import ARGON, ROOT, SHAPE

DATA = ROOT.parent / "shared" / "data"
OH = DATA / "oh-A-X.csv"
OH_DB = DATA / "molecules" / "OHAX.db"


def need_data():
    if not OH_DB.is_file():
        pytest.skip("the shared data are not beside the project")


def oh_spectrum():
    """OH's 0-0 band near 309 nm, made by the model, with a baseline and seeded noise."""
    x = np.linspace(306.0, 312.0, 500)
    rng = np.random.default_rng(7)
    model = gl.model(OH, x, 3000, gaussian=0.05)
    return x, 1000 * model / model.max() + 50 + rng.normal(0, 2, x.size)


def test_molecular_columns_are_the_file_fields():
    need_data()
    lines = gl.read_line_list(OH)
    assert lines.molecular and len(lines["v"]) == 2160
    assert "grade" not in lines  # field 13 holds the vacuum wavelength
    with open(OH) as text:
        rows = [row.split(",") for row in text.read().splitlines()[2:]]
    # Fields 7 (v'), 9 (J'), 11 (branch), 12 (component), 16 (E_v) and 17 (E_J) as the file has them.
    np.testing.assert_array_equal(lines["v"], [int(row[6]) for row in rows])
    np.testing.assert_array_equal(lines["J"], [float(row[8]) for row in rows])
    assert list(lines["branch"]) == [row[10] for row in rows]
    np.testing.assert_array_equal(lines["component"], [int(row[11]) for row in rows])
    np.testing.assert_array_equal(lines["vibrational_energy"], [float(row[15]) for row in rows])
    np.testing.assert_array_equal(lines["rotational_energy"], [float(row[16]) for row in rows])
    assert lines["v"].dtype.kind == "i" and lines["component"].dtype.kind == "i"


def test_atomic_list_has_empty_molecular_columns():
    lines = gl.read_line_list(ARGON)
    assert not lines.molecular
    n = lines["wavelength"].size
    assert np.isnan(lines["vibrational_energy"]).all() and np.isnan(lines["rotational_energy"]).all()
    assert np.isnan(lines["J"]).all()
    np.testing.assert_array_equal(lines["v"], np.full(n, -1))
    np.testing.assert_array_equal(lines["component"], np.full(n, -1))
    assert list(lines["branch"]) == [""] * n


def test_database_reads_and_fits_as_its_converted_list():
    need_data()
    database = gl.read_line_list(OH_DB)
    assert database.species == "OH(A-X)" and database.duplicate_rows == 0
    order = np.lexsort((database["J"], database["wavelength"]))
    converted = gl.read_line_list(OH)
    order_list = np.lexsort((converted["J"], converted["wavelength"]))
    np.testing.assert_allclose(database["wavelength"][order], converted["wavelength"][order_list], atol=6e-7)
    np.testing.assert_allclose(database["energy"][order], converted["energy"][order_list], atol=1.5e-3)
    assert gl.read_line_list(DATA / "molecules" / "NOBX.db").duplicate_rows == 132

    x, y = oh_spectrum()
    by_list = gl.fit(x, y, OH, 2500, gaussian=0.05)
    by_database = gl.fit(x, y, OH_DB, 2500, gaussian=0.05)
    assert by_list.converged and by_database.converged
    rotational = by_list.parameters["rotational-temperature"]
    assert abs(rotational.value - 3000) < 4 * rotational.error
    # The converted list rounds wavelengths and energies: the same numbers to a hundredth of their errors.
    varied = [name for name, parameter in by_list.parameters.items() if parameter.varied]
    assert len(varied) >= 3
    for name in varied:
        a, b = by_list.parameters[name], by_database.parameters[name]
        assert abs(b.value - a.value) < 0.01 * a.error and b.error == pytest.approx(a.error, rel=1e-3)


def test_a_list_read_once_is_not_read_again(tmp_path):
    """The file is gone when the model and the fits run: they use the lines read before."""
    copy = tmp_path / "argon.csv"
    shutil.copy(ARGON, copy)
    lines = gl.read_line_list(copy)
    x = np.linspace(800.0, 815.0, 300)
    expected = gl.model(copy, x, 8000, **SHAPE)
    y = 3e3 * expected / expected.max() + 100
    by_file = gl.fit(x, y, copy, 6000, **SHAPE)
    copy.unlink()

    np.testing.assert_array_equal(gl.model(lines, x, 8000, **SHAPE), expected)
    by_lines = gl.fit(x, y, lines, 6000, **SHAPE)
    assert by_lines.parameters["temperature"].value == by_file.parameters["temperature"].value
    many = gl.fit_many(x, np.vstack([y, y]), lines, 6000, threads=2, **SHAPE)
    assert [r.parameters["temperature"].value for r in many] == [by_file.parameters["temperature"].value] * 2
    species = gl.fit(x, y, None, 6000, **SHAPE, species=[{"file": lines, "name": "ar"}],
                     vary="temperature,scale,baseline")
    assert species.parameters["ar.temperature"].value == pytest.approx(by_file.parameters["temperature"].value,
                                                                       rel=1e-9)
    with pytest.raises(FileNotFoundError):
        gl.fit(x, y, copy, 6000, **SHAPE)


def test_simulate_refuses_a_database():
    need_data()
    with pytest.raises(ValueError, match="OHAX.db is a line database"):
        gl.simulate(gl.read_line_list(OH_DB), 3000, 300, 320, 0.02, 0.01, 0.02)
