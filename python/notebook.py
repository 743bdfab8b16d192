# How a fit's result shows itself in a notebook and a terminal, and the table
# of results that fit_many returns. Run inside the module when it loads: the
# names FitResult and numpy are given.
import html as _html
import math as _math


def _number(value, digits):
    return "nan" if value is None or _math.isnan(value) else f"{value:.{digits}g}"


def _verdict(result):
    if result.cancelled:
        return "cancelled"
    words = ["converged" if result.converged else "not converged"]
    if result.converged:
        if result.adequate:
            words.append(f"adequate (noise ratio {_number(result.noise_ratio, 3)})")
        else:
            words.append(f"not adequate (noise ratio {_number(result.noise_ratio, 3)})")
    if result.undetermined:
        words.append("not determined: " + ", ".join(result.undetermined))
    return ", ".join(words)


def _has_line_data(result):
    return any(not _math.isnan(p.error_line_data) for p in result.parameters.values())


def _value_cells(parameter, line_data):
    """Value, error(s) and unit of a parameter as texts."""
    value = _number(parameter.value, 8)
    if not parameter.varied:
        error = "fixed"
    elif _math.isnan(parameter.error):
        error = "not determined"
    else:
        error = _number(parameter.error, 3)
    cells = [value, error]
    if line_data:
        cells.append("" if _math.isnan(parameter.error_line_data) else _number(parameter.error_line_data, 3))
    cells.append(parameter.unit)
    return cells


def _shown_parameters(self):
    # A plasma without electrons is the model of every fit that does not ask for them.
    return {name: parameter for name, parameter in self.parameters.items()
            if not (name == "electron-density" and not parameter.varied and parameter.value == 0)}


def _fit_result_repr(self):
    line_data = _has_line_data(self)
    lines = [f"FitResult: {_verdict(self)}; reduced chi2 {_number(self.reduced_chi2, 6)}, "
             f"{self.iterations} iterations, {self.points} points"]
    shown = _shown_parameters(self)
    width = max(len(name) for name in shown) if shown else 0
    for name, parameter in shown.items():
        value, error, *rest = _value_cells(parameter, line_data)
        unit = rest[-1]
        if not parameter.varied:
            text = f"{value} {unit}".rstrip() + " (fixed)"
        elif error == "not determined":
            text = f"{value} {unit}".rstrip() + " (not determined)"
        else:
            text = f"{value} ± {error}"
            if line_data and rest[0]:
                text += f" (noise) ± {rest[0]} (line data)"
            text = f"{text} {unit}".rstrip()
        if parameter.at_bound:
            text += " (at bound)"
        lines.append(f"  {name:<{width}} = {text}")
    if self.adequacy_message:
        lines.append(self.adequacy_message)
    return "\n".join(lines)


def _fit_result_html(self):
    line_data = _has_line_data(self)
    escape = _html.escape
    head = ["parameter", "value", "error" if not line_data else "± noise"]
    if line_data:
        head.append("± line data")
    head.append("unit")
    rows = []
    for name, parameter in self.parameters.items():
        cells = _value_cells(parameter, line_data)
        style = "" if parameter.varied else ' style="color:#777"'
        if parameter.varied and cells[1] == "not determined":
            style = ' style="color:#b00"'
        name_text = escape(name) + (" (at bound)" if parameter.at_bound else "")
        rows.append(f"<tr{style}><td style=\"text-align:left\">{name_text}</td>"
                    + "".join(f"<td>{escape(cell)}</td>" for cell in cells) + "</tr>")
    verdict_colour = "#070" if self.converged and self.adequate and not self.undetermined else "#b00"
    verdict = escape(_verdict(self))
    summary = (f"χ² {_number(self.chi2, 6)}, reduced χ² {_number(self.reduced_chi2, 6)} over "
               f"{self.dof} degrees of freedom; {self.points} points, {self.iterations} iterations, "
               f"{self.evaluations} evaluations, {self.seconds:.2f} s")
    message = f"<p style=\"color:#b00\">{escape(self.adequacy_message)}</p>" if self.adequacy_message else ""
    return ("<div class=\"glimmerline-fit\">"
            f"<p><b>Fit</b>: <span style=\"color:{verdict_colour}\">{verdict}</span></p>"
            "<table><thead><tr>" + "".join(f"<th>{escape(h)}</th>" for h in head) + "</tr></thead>"
            "<tbody>" + "".join(rows) + "</tbody></table>"
            f"<p>{escape(summary)}</p>{message}</div>")


def _fit_result_plot(self, axes=None, species=True):
    """Draws the measured spectrum, the model (and each species' share of it
    when species is true and the fit has several) and the residual with
    matplotlib. axes: a pair (top, bottom) to draw into; new ones by default.
    Returns the pair."""
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ImportError("FitResult.plot() needs matplotlib (Debian: apt install python3-matplotlib)") from error
    if axes is None:
        figure, axes = plt.subplots(2, 1, sharex=True, figsize=(8, 5), gridspec_kw={"height_ratios": [3, 1]})
    top, bottom = axes
    top.plot(self.x, self.measured, lw=0.6, color="0.55", label="measured")
    top.plot(self.x, self.model, lw=0.9, color="C3", label="model")
    if species:
        for index, (name, share) in enumerate(self.species_models.items()):
            top.plot(self.x, share, lw=0.8, ls="--", color=f"C{index % 10}", label=f"model, {name}")
    top.set_ylabel("intensity")
    top.legend(loc="best", fontsize="small")
    bottom.plot(self.x, self.residual, lw=0.5, color="C0")
    bottom.axhline(0, lw=0.5, color="0.3")
    bottom.set_xlabel("wavelength [nm]")
    bottom.set_ylabel("residual")
    top.set_title(_verdict(self), fontsize="small")
    return top, bottom


FitResult.__repr__ = _fit_result_repr
FitResult._repr_html_ = _fit_result_html
FitResult.plot = _fit_result_plot


class FitResults(list):
    """What fit_many returns: a list of FitResult, one per row of Y in row
    order, that is also a table with a column per quantity, as the batch
    writes it: converged, adequate, noise_ratio, reduced_chi2, and P,
    P_error (and P_error_line_data) for every parameter P, then message."""

    __slots__ = ()

    def columns(self):
        """The table as a dict of column name to list, in column order."""
        names = list(self[0].parameters) if self else []
        line_data = any(_has_line_data(result) for result in self)
        table = {"converged": [], "adequate": [], "noise_ratio": [], "reduced_chi2": []}
        for name in names:
            table[name] = []
            table[name + "_error"] = []
            if line_data:
                table[name + "_error_line_data"] = []
        table["message"] = []
        for result in self:
            table["converged"].append(bool(result.converged))
            table["adequate"].append(bool(result.adequate))
            table["noise_ratio"].append(float(result.noise_ratio))
            table["reduced_chi2"].append(float(result.reduced_chi2))
            for name in names:
                parameter = result.parameters[name]
                table[name].append(float(parameter.value))
                table[name + "_error"].append(float(parameter.error))
                if line_data:
                    table[name + "_error_line_data"].append(float(parameter.error_line_data))
            table["message"].append(result.adequacy_message or result.message)
        return table

    def to_records(self):
        """The table as a numpy record array, a field per column."""
        table = self.columns()
        arrays = [numpy.asarray(values, dtype=bool if key in ("converged", "adequate")
                                else str if key == "message" else float) for key, values in table.items()]
        return numpy.rec.fromarrays(arrays, names=list(table))

    def to_pandas(self):
        """The table as a pandas DataFrame, a row per spectrum (needs pandas)."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError("FitResults.to_pandas() needs pandas (Debian: apt install python3-pandas)") from error
        return pandas.DataFrame(self.columns())

    def __repr__(self):
        converged = sum(1 for result in self if result.converged)
        adequate = sum(1 for result in self if result.converged and result.adequate)
        return f"<FitResults: {len(self)} fits, {converged} converged, {adequate} adequate>"

    def _repr_html_(self):
        escape = _html.escape
        table = self.columns()
        keys = [key for key in table if key != "message" and not key.endswith("_error_line_data")]
        parameters = set(self[0].parameters) if self else set()
        varied = {name for result in self for name, p in result.parameters.items() if p.varied}
        keys = [key for key in keys if key.removesuffix("_error") not in parameters - varied]
        shown = min(len(self), 50)

        def cell(key, value):
            if isinstance(value, bool):
                return "yes" if value else "no"
            return _number(value, 3 if key.endswith("_error") or key == "noise_ratio" else 8)

        rows = "".join("<tr><td>" + str(row) + "</td>" + "".join(
            f"<td style=\"white-space:nowrap\">{escape(cell(key, table[key][row]))}</td>" for key in keys) + "</tr>" for row in range(shown))
        more = f"<p>… {len(self) - shown} more rows</p>" if len(self) > shown else ""
        return (f"<div class=\"glimmerline-fits\"><p>{escape(repr(self))}</p><table><thead><tr><th>row</th>"
                + "".join(f"<th>{escape(key)}</th>" for key in keys) + f"</tr></thead><tbody>{rows}</tbody>"
                f"</table>{more}</div>")
