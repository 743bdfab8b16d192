// Python's headers before Qt's: Qt's `slots` macro breaks them.
#include <pybind11/pybind11.h>

#include "FitResult.h"

#include "Arrays.h"
#include "NotebookSource.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <QString>

#include <cmath>

namespace py = pybind11;

namespace {

// A dict whose keys are the fit's names; doppler_temp finds doppler-temp.
const char *parameterTableSource = R"(
class ParameterTable(dict):
    """The fit's parameters by name; a name with underscores (doppler_temp, oh.doppler_temp)
    finds the fit's own spelling (doppler-temp). A species' name is kept as it is."""
    __slots__ = ()

    @staticmethod
    def _fit_spelling(key):
        head, dot, tail = key.rpartition(".")
        return head + dot + tail.replace("_", "-")

    def __missing__(self, key):
        if isinstance(key, str) and "_" in key and self._fit_spelling(key) != key:
            return self[self._fit_spelling(key)]
        raise KeyError(key)

    def __contains__(self, key):
        return dict.__contains__(self, key) or (
            isinstance(key, str) and dict.__contains__(self, self._fit_spelling(key)))

    def get(self, key, default=None):
        try:
            return self[key]
        except KeyError:
            return default
)";

// The class is looked up by name on each call, so no Python reference is held in a C++ static. The
// caller must hold the interpreter's lock, and bindFitResult must have set the attribute before,
// or the lookup raises AttributeError.
py::object parameterTableType()
{
    return py::module_::import("glimmerline").attr("ParameterTable");
}

// Builds the text piece by piece, so an absent error or unit leaves no gap: a varied temperature
// of 2500.5 K with error 12.34 gives "Parameter(temperature = 2500.5 ± 12.3 K, varied)", and a
// fixed, unitless scale of 2 with a NaN error gives "Parameter(scale = 2, fixed)".
std::string parameterRepr(const ParameterValue &parameter)
{
    QString text = QStringLiteral("Parameter(%1 = %2").arg(QString::fromStdString(parameter.name)).arg(parameter.value, 0, 'g', 8);
    // NaN marks an error that does not exist, for a fixed or undetermined parameter; without this
    // test the text would read "± nan".
    if (!std::isnan(parameter.error))
        text += QStringLiteral(" ± %1").arg(parameter.error, 0, 'g', 3);
    if (!parameter.unit.empty())
        text += QLatin1Char(' ') + QString::fromStdString(parameter.unit);
    text += parameter.varied ? QStringLiteral(", varied)") : QStringLiteral(", fixed)");
    return text.toStdString();
}

} // namespace

// Called on the fit's worker threads after the interpreter's lock is released, so nothing here may
// touch a Python object. The result is taken over: the caller's one is left moved-from.
FinishedFit withReports(Fit::Result &&result)
{
    FinishedFit finished;
    finished.json = Fit::reportJson(result);
    finished.summary = Fit::summary(result).toStdString();
    // The move comes last because both report texts above are made from the result.
    finished.result = std::move(result);
    return finished;
}

// Goes the opposite way to toPython: the arrays are copied back into a bare Fit::Result so that
// the fit's own table writer can be used. Only the points, the species' names and their shares are
// filled in; the other fields keep their defaults. The text is rebuilt on each call and not kept.
std::string reportTable(const FitResult &fitted)
{
    // Reads size() doubles in a row from data(), which needs contiguous arrays; those toPython
    // stores are made from whole vectors.
    const auto values = [](const py::array_t<double> &array) {
        return std::vector<double>(array.data(), array.data() + array.size());
    };
    Fit::Result result;
    result.x = values(fitted.x);
    result.measured = values(fitted.measured);
    result.model = values(fitted.model);
    // Names and shares are matched by position, so both loops must keep the order in which
    // toPython stored them.
    for (const std::string &name : fitted.tableSpecies) {
        Fit::Species species;
        species.name = QString::fromStdString(name);
        result.species.push_back(species);
    }
    for (const py::array_t<double> &share : fitted.tableShares)
        result.shares.push_back(values(share));
    return Fit::reportTable(result);
}

// Runs with the interpreter's lock held, since it creates Python objects. Large vectors are moved
// out of the finished fit into the arrays, not copied, so whatever still needs a vector has to be
// computed before its move, and finished is not usable as a result afterwards.
FitResult toPython(FinishedFit &&finished)
{
    // A reference, not a copy: the moves further down empty finished.result itself.
    Fit::Result &result = finished.result;
    FitResult converted;
    converted.json = std::move(finished.json);
    converted.summary = std::move(finished.summary);
    converted.converged = result.converged;
    converted.cancelled = result.cancelled;
    converted.iterations = result.iterations;
    converted.evaluations = result.evaluations;
    converted.points = result.points;
    converted.dof = result.dof;
    converted.chi2 = result.chi2;
    converted.reducedChi2 = result.reducedChi2;
    converted.seconds = result.seconds;
    converted.message = result.message.toStdString();
    converted.adequate = result.adequate;
    converted.noiseRatio = result.noiseRatio;
    converted.adequacyMessage = result.adequacyMessage.toStdString();
    converted.outliers = result.outliers;
    converted.correlationNames = result.correlationNames;
    converted.undetermined = result.undetermined;

    // The keys are the fit's own spelling, such as doppler-temp. A plain dict is filled first and
    // then passed to ParameterTable, whose lookup also accepts doppler_temp.
    py::dict parameters;
    for (const Fit::ParameterResult &parameter : result.parameters)
        parameters[py::str(parameter.name)] =
            py::cast(ParameterValue{parameter.name, parameter.value, parameter.error, parameter.unit.toStdString(),
                                    parameter.varied, parameter.atBound, parameter.errorLineData});
    converted.parameters = parameterTableType()(parameters);
    converted.correlation = Arrays::fromRows(result.correlation);
    for (const Fit::Species &species : result.species) {
        py::dict one;
        one["name"] = species.name.toStdString();
        one["file"] = species.lineListFile.toStdString();
        one["doppler_mass"] = species.dopplerMass;
        // Both branches are wrapped in py::object because the conditional operator needs one
        // common type for None and str.
        one["temperature_tie"] = species.temperatureTie.isEmpty() ? py::object(py::none())
                                                                  : py::object(py::str(species.temperatureTie.toStdString()));
        converted.species.append(one);
    }

    // The names are kept a second time as C++ strings for reportTable, which then does not depend
    // on the species dicts that Python code can change.
    for (const Fit::Species &species : result.species)
        converted.tableSpecies.push_back(species.name.toStdString());
    // Stops at the shorter of the two lists: with two species and no shares, speciesModels and
    // tableShares stay empty while tableSpecies still has both names.
    for (std::size_t s = 0; s < result.species.size() && s < result.shares.size(); ++s) {
        py::array_t<double> share = Arrays::fromVector(std::move(result.shares[s]));
        // The dict and tableShares refer to the same array, so a share's numbers are held once. A
        // repeated species name would replace the earlier dict entry, while tableShares keeps one
        // array per species.
        converted.speciesModels[py::str(result.species[s].name.toStdString())] = share;
        converted.tableShares.push_back(share);
    }

    // Without fitted populations the dict stays empty, with no keys at all, so Python can test it
    // for truth before asking for a column.
    if (!result.vibrationalPopulations.empty()) {
        py::list names;
        std::vector<double> vs, energies, populations, errors;
        // One entry is appended to each of the five columns per pass, which keeps them equally
        // long: index i means the same species and level in all of them. The names form a Python
        // list, and v becomes a double like the other numbers.
        for (const Fit::VibrationalPopulation &one : result.vibrationalPopulations) {
            names.append(py::str(one.species.toStdString()));
            vs.push_back(one.v);
            energies.push_back(one.vibrationalEnergy);
            populations.push_back(one.relativePopulation);
            errors.push_back(one.error);
        }
        converted.vibrationalPopulations["species"] = names;
        converted.vibrationalPopulations["v"] = Arrays::fromVector(std::move(vs));
        converted.vibrationalPopulations["vibrational_energy"] = Arrays::fromVector(std::move(energies));
        converted.vibrationalPopulations["relative_population"] = Arrays::fromVector(std::move(populations));
        converted.vibrationalPopulations["error"] = Arrays::fromVector(std::move(errors));
    }
    // Filled independently of the arrays above: one dict for each temperature the fit reports, in
    // its order, and an empty list when there is none.
    for (const Fit::PopulationTemperature &one : result.populationTemperatures) {
        py::dict temperature;
        temperature["species"] = one.species.toStdString();
        temperature["value"] = one.value;
        temperature["error"] = one.error;
        temperature["levels"] = one.levels;
        converted.populationTemperatures.append(temperature);
    }

    // Has to precede the moves below, which take the vectors it reads. The measured and model
    // vectors must be at least as long as x, as the loop checks no other length. A measured 5.0
    // against a model of 4.5 leaves 0.5.
    std::vector<double> residual(result.x.size());
    for (std::size_t i = 0; i < residual.size(); ++i)
        residual[i] = result.measured[i] - result.model[i];
    converted.x = Arrays::fromVector(std::move(result.x));
    converted.measured = Arrays::fromVector(std::move(result.measured));
    converted.model = Arrays::fromVector(std::move(result.model));
    converted.residual = Arrays::fromVector(std::move(residual));
    return converted;
}

// Converts the fits one after another in the order given, so entry i of the table is row i of
// fitMany's results. The lock must be held here too, and each fit's vectors are given up as it is
// converted.
py::object toPython(std::vector<FinishedFit> &&finished)
{
    py::list results;
    for (FinishedFit &one : finished)
        results.append(py::cast(toPython(std::move(one))));
    // The class comes from the Python source that bindFitResult runs, so it exists only after that
    // function has finished.
    return py::module_::import("glimmerline").attr("FitResults")(results);
}

// The order matters at the end: the notebook source is given FitResult as a global, so that class
// must be registered before the source runs. A Python error in either embedded source is thrown
// from here as an exception.
void bindFitResult(py::module_ &module)
{
    // This dict serves as the globals of the executed source, and the class's methods keep it
    // alive. The __name__ entry becomes the class's __module__, so Python shows it as belonging to
    // glimmerline.
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "glimmerline";
    py::exec(parameterTableSource, scope);
    module.attr("ParameterTable") = scope["ParameterTable"];

    // No constructor is bound, so calling Parameter(...) in Python raises TypeError; instances
    // come from the casts in toPython.
    py::class_<ParameterValue>(module, "Parameter", "One fit parameter: its value, standard error and unit.")
        .def_readonly("name", &ParameterValue::name, "The fit's name of the parameter, e.g. 'doppler-temp'.")
        .def_readonly("value", &ParameterValue::value, "The fitted value, or the fixed one, in unit.")
        .def_readonly("error", &ParameterValue::error,
                      "The standard error in unit; NaN when fixed or when the data do not determine it.")
        .def_readonly("unit", &ParameterValue::unit, "'K', 'nm', '1/nm' or '' for a pure number.")
        .def_readonly("varied", &ParameterValue::varied, "Whether the fit varied it.")
        .def_readonly("at_bound", &ParameterValue::atBound, "Whether it ended at one of its bounds.")
        .def_readonly("error_line_data", &ParameterValue::errorLineData,
                      "Its spread from the line data's uncertainty, in unit; NaN when not computed.")
        .def("__repr__", &parameterRepr);

    // Read-only here means that an attribute cannot be rebound. The dicts, lists and arrays held
    // as Python objects are handed out themselves, so changes inside them persist, while
    // correlation_names and undetermined are C++ vectors converted to a new list on each access.
    // to_json and summary return stored texts; to_table writes its text from the arrays when
    // called.
    py::class_<FitResult>(module, "FitResult", "What fit() returns: the parameters, the goodness of fit and the points.")
        .def_readonly("converged", &FitResult::converged, "Whether the solver converged.")
        .def_readonly("cancelled", &FitResult::cancelled, "Whether the fit was stopped before the end.")
        .def_readonly("iterations", &FitResult::iterations, "Iterations of the local fit.")
        .def_readonly("evaluations", &FitResult::evaluations, "Evaluations of the model, the scan's included.")
        .def_readonly("points", &FitResult::points, "Measured points in the fitted range.")
        .def_readonly("dof", &FitResult::dof, "Degrees of freedom: points less varied parameters.")
        .def_readonly("chi2", &FitResult::chi2, "Sum of squared residuals (of the robust loss when robust), counts².")
        .def_readonly("reduced_chi2", &FitResult::reducedChi2, "chi2 / dof.")
        .def_readonly("seconds", &FitResult::seconds, "Wall-clock time of the fit, s.")
        .def_readonly("message", &FitResult::message, "Why the solver stopped, in words.")
        .def_readonly("adequate", &FitResult::adequate,
                      "Whether the model explains the data: the residual is noise of the size seen between "
                      "neighbouring points, without structure.")
        .def_readonly("noise_ratio", &FitResult::noiseRatio, "Reduced chi2 over the variance of that noise.")
        .def_readonly("adequacy_message", &FitResult::adequacyMessage, "Why the model does not explain the data; empty when adequate.")
        .def_readonly("outliers", &FitResult::outliers, "Points the robust loss set aside.")
        .def_readonly("parameters", &FitResult::parameters,
                      "Every parameter by name, fixed ones too: parameters['temperature'].value, .error; with species "
                      "NAME.temperature, NAME.scale, NAME.broadening and NAME.doppler-temp beside the shared ones.")
        .def_readonly("species", &FitResult::species,
                      "With several species, one dict per species in parameter order: name, file, doppler_mass "
                      "(amu) and temperature_tie (the species whose temperature it shares, or None); empty for a "
                      "fit of one line list.")
        .def_readonly("correlation_names", &FitResult::correlationNames, "The varied parameters, in the correlation's order.")
        .def_readonly("correlation", &FitResult::correlation,
                      "Correlation matrix of the varied parameters (NaN where undetermined).")
        .def_readonly("undetermined", &FitResult::undetermined, "Varied parameters the data cannot determine.")
        .def_readonly("x", &FitResult::x, "Wavelengths of the fitted points, nm.")
        .def_readonly("measured", &FitResult::measured, "Measured intensities of the fitted points.")
        .def_readonly("model", &FitResult::model, "The fitted model on those points.")
        .def_readonly("residual", &FitResult::residual, "measured - model.")
        .def("to_json", [](const FitResult &result) { return result.json; },
             "The report as the runner writes it to NAME_fit.json, byte for byte.")
        .def("to_table", [](const FitResult &result) { return reportTable(result); },
             "The points as the runner writes them to NAME_fit.dat, byte for byte.")
        .def("summary", [](const FitResult &result) { return result.summary; },
             "The runner's human-readable summary.")
        .def_readonly("vibrational_populations", &FitResult::vibrationalPopulations,
                      "With vibrational_populations=\"free\": arrays by name, one entry per v' fitted: species, v, "
                      "vibrational_energy (E_v, cm-1), relative_population (to the lowest v') and its error; "
                      "empty otherwise.")
        .def_readonly("population_temperatures", &FitResult::populationTemperatures,
                      "With free vibrational populations, per species a dict: the T_vib (value, error, K) of the "
                      "weighted line through ln N(v') against E_v, and how many levels it used.")
        .def_readonly("species_models", &FitResult::speciesModels,
                      "With several species, each species' share of the model by name (arrays on x); empty "
                      "for a fit of one line list.");

    // __repr__, _repr_html_ and plot(), and the FitResults table.
    py::dict notebook;
    notebook["__builtins__"] = py::module_::import("builtins");
    notebook["__name__"] = "glimmerline";
    // The source finds FitResult and numpy as ready globals, which makes numpy necessary as soon
    // as the module is loaded: if its import fails, so does this function.
    notebook["FitResult"] = module.attr("FitResult");
    notebook["numpy"] = py::module_::import("numpy");
    py::exec(notebookSource, notebook);
    // toPython for many fits looks the class up under this name, so the two must be changed
    // together.
    module.attr("FitResults") = notebook["FitResults"];
}
