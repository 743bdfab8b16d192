"""A fit's result in a notebook: its table, its text, its plot, and fit_many's
results as a table."""
import html.parser

import matplotlib
import numpy as np
import pytest

import glimmerline as gl
from conftest import ARGON, EXAMPLES, SHAPE

matplotlib.use("Agg")
HYDROGEN = EXAMPLES / "hydrogen-I.csv"


class _Cells(html.parser.HTMLParser):
    """The rows of an HTML table as lists of cell texts, and the text outside it."""

    def __init__(self):
        super().__init__()
        self.rows, self.text, self._cell = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self._cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        else:
            self.text.append(data)


def cells(markup):
    parser = _Cells()
    parser.feed(markup)
    return parser


@pytest.fixture(scope="module")
def argon_fit(synthetic):
    x, Y = synthetic
    return gl.fit(x, Y[0], ARGON, temperature=5000, **SHAPE, vary="temperature,scale,baseline,gaussian")


def test_result_table_gives_each_parameter_its_value_error_and_unit_and_the_verdict(argon_fit):
    table = cells(argon_fit._repr_html_())
    assert table.rows[0] == ["parameter", "value", "error", "unit"]
    shown = {row[0]: row[1:] for row in table.rows[1:]}
    assert list(shown) == list(argon_fit.parameters)
    for name, parameter in argon_fit.parameters.items():
        value, error, unit = shown[name]
        assert float(value) == pytest.approx(parameter.value, rel=1e-7)
        assert unit == parameter.unit
        if parameter.varied:
            assert float(error) == pytest.approx(parameter.error, rel=1e-2)
        else:
            assert error == "fixed"
    words = " ".join(table.text)
    assert "converged, adequate (noise ratio" in words
    assert f"reduced χ² {argon_fit.reduced_chi2:.6g} over {argon_fit.dof} degrees of freedom" in words


def test_result_text_lists_the_parameters_and_says_what_is_wrong(synthetic):
    x, Y = synthetic
    # The apparatus three times too wide and held there: the model cannot follow the lines.
    wrong = gl.fit(x, Y[0], ARGON, temperature=5000, **dict(SHAPE, gaussian=0.3))
    text = repr(wrong)
    assert text.splitlines()[0].startswith("FitResult: converged, not adequate (noise ratio")
    T = wrong.parameters["temperature"]
    assert f"  temperature  = {T.value:.8g} ± {T.error:.3g} K" in text.splitlines()
    assert "  gaussian     = 0.3 nm (fixed)" in text.splitlines()
    assert text.splitlines()[-1] == wrong.adequacy_message != ""
    assert "not adequate" in " ".join(cells(wrong._repr_html_()).text)


def test_plot_draws_measured_model_each_species_and_residual():
    x = np.arange(640.0, 760.0, 0.05)
    argon = gl.model(ARGON, x, 9000, **SHAPE)
    hydrogen = gl.model(HYDROGEN, x, 12000, **dict(SHAPE, doppler_mass=1))
    y = 4000 * argon / argon.max() + 3000 * hydrogen / hydrogen.max() + 100
    y = y + np.random.default_rng(3).normal(0, 5, x.size)
    result = gl.fit(x, y, None, temperature=5000, **{k: v for k, v in SHAPE.items() if k != "doppler_mass"},
                    species=[dict(file=ARGON, name="ar", temperature=7000, doppler_mass=40),
                             dict(file=HYDROGEN, name="h", temperature=10000, doppler_mass=1)])
    assert list(result.species_models) == ["ar", "h"]
    # The shares and the baseline make up the whole model.
    together = result.species_models["ar"] + result.species_models["h"] + result.parameters["baseline"].value
    assert together == pytest.approx(result.model, rel=1e-9, abs=1e-6)

    top, bottom = result.plot()
    drawn = {line.get_label(): line.get_ydata() for line in top.get_lines()}
    assert list(drawn) == ["measured", "model", "model, ar", "model, h"]
    assert np.array_equal(drawn["measured"], y)
    assert np.array_equal(drawn["model, h"], result.species_models["h"])
    residual = bottom.get_lines()[0]
    assert residual.get_ydata() == pytest.approx(y - result.model)
    assert np.array_equal(residual.get_xdata(), x)
    matplotlib.pyplot.close("all")


def test_fit_many_gives_a_list_of_results_that_is_also_a_table(synthetic):
    x, Y = synthetic
    results = gl.fit_many(x, Y, ARGON, temperature=5000, **SHAPE, threads=2, line_data_uncertainty=4)
    assert isinstance(results, list) and len(results) == len(Y)
    assert all(isinstance(result, gl.FitResult) for result in results)
    records = results.to_records()
    assert records.dtype.names[:4] == ("converged", "adequate", "noise_ratio", "reduced_chi2")
    assert {"temperature", "temperature_error", "temperature_error_line_data", "message"} <= set(records.dtype.names)
    for row, result in zip(records, results):
        T = result.parameters["temperature"]
        assert (row["temperature"], row["temperature_error"], row["temperature_error_line_data"]) == \
            (T.value, T.error, T.error_line_data)
        assert row["converged"] == result.converged and row["reduced_chi2"] == result.reduced_chi2
    assert records["converged"].dtype == bool
    shown = cells(results._repr_html_()).rows
    assert len(shown) == 1 + len(Y)
    assert shown[0][:2] == ["row", "converged"] and "temperature" in shown[0] and "slope" not in shown[0]
    assert repr(results) == f"<FitResults: {len(Y)} fits, {len(Y)} converged, {len(Y)} adequate>"

    pandas = pytest.importorskip("pandas")
    frame = results.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(records.dtype.names)
    assert frame["temperature"].tolist() == records["temperature"].tolist()


def test_a_table_without_line_data_has_no_line_data_columns(synthetic):
    x, Y = synthetic
    records = gl.fit_many(x, Y[:2], ARGON, temperature=5000, **SHAPE).to_records()
    assert len(records) == 2
    assert not any(name.endswith("_error_line_data") for name in records.dtype.names)
