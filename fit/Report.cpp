/*
 * Turns a fit's Result into three texts: a JSON object for programs, a tab-separated table of the
 * spectrum, and a summary for people. reportJson, reportTable and summary only read the Result and
 * return a string; storing or printing it is left to the caller. They share no state and can run
 * in any order. The JSON is built from small helpers that keep its syntax valid, while the summary
 * rounds its numbers with plain. Both ask withheld whether to hide the electron density, so they
 * agree on it.
 */
#include "Fit.h"

#include "Adequacy.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <sstream>

namespace Fit {
namespace {

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
std::string jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters,
    // so 32 are enough and the error code needs no check. to_chars writes no terminating zero,
    // hence the string is built from the range up to end.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string jsonString(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative; without the cast they
        // would count as control characters and be escaped one by one.
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            quoted += escaped;
            continue;
        }
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

const char *jsonBool(bool value)
{
    return value ? "true" : "false";
}

// toStdString gives UTF-8, which the overload above passes through byte by byte.
std::string jsonString(const QString &text)
{
    return jsonString(text.toStdString());
}

// Builds the nested object that records what the fit was given. Its first and last lines are
// indented to fit the "inputs" key of reportJson. The keys up to "integration" are written in
// every case; those after it appear only when their option was in use.
std::string inputsJson(const FitInputs &inputs)
{
    std::ostringstream out;
    // Writes a JSON array of any container: the separator goes before each item but the first, so
    // an empty container gives []. The write callback puts one item into the same stream and must
    // add no comma itself.
    const auto list = [&](const auto &items, const auto &write) {
        out << "[";
        bool first = true;
        for (const auto &item : items) {
            out << (first ? "" : ", ");
            write(item);
            first = false;
        }
        out << "]";
    };
    out << "{\n    \"measured\": " << jsonString(inputs.measuredFile) << ",\n";
    out << "    \"column\": " << inputs.column << ",\n";
    out << "    \"line_lists\": ";
    list(inputs.lineListFiles, [&](const QString &file) { out << jsonString(file); });
    out << ",\n    \"begin\": " << jsonNumber(inputs.rangeBegin) << ",\n";
    out << "    \"end\": " << jsonNumber(inputs.rangeEnd) << ",\n";
    out << "    \"robust\": " << jsonBool(inputs.robust) << ",\n";
    out << "    \"doppler_mass\": ";
    list(inputs.dopplerMasses, [&](double mass) { out << jsonNumber(mass); });
    out << ",\n    \"square\": " << jsonNumber(inputs.squareWidth) << ",\n";
    // No response file is written as null rather than an empty string, so the key stays present
    // and a reader can test for it.
    out << "    \"response\": " << (inputs.responseFile.isEmpty() ? std::string("null") : jsonString(inputs.responseFile))
        << ",\n";
    out << "    \"weights\": " << jsonString(inputs.weights) << ",\n";
    out << "    \"gain\": " << jsonNumber(inputs.gain) << ",\n";
    out << "    \"read_noise\": " << jsonNumber(inputs.readNoise) << ",\n";
    out << "    \"exclude\": ";
    // Each range is a pair of its own: 400 to 405 and 500 to 510 give [[400, 405], [500, 510]].
    list(inputs.exclusions, [&](const std::pair<double, double> &range) {
        out << "[" << jsonNumber(range.first) << ", " << jsonNumber(range.second) << "]";
    });
    out << ",\n    \"saturation\": " << jsonNumber(inputs.saturation) << ",\n";
    // The last unconditional key, written without a comma. Each optional block below therefore
    // starts with its own comma, and a new one must do the same.
    out << "    \"integration\": " << jsonString(inputs.integration);
    if (inputs.lineDataRuns > 0)
        out << ",\n    \"line_data_runs\": " << inputs.lineDataRuns << ",\n    \"default_line_uncertainty\": "
            << jsonNumber(inputs.defaultLineUncertainty) << ",\n    \"seed\": " << inputs.seed;
    if (!inputs.starkTableFile.isEmpty())
        out << ",\n    \"stark_table\": " << jsonString(inputs.starkTableFile);
    // The comparison is false for NaN as well as for zero, so an unset value of either kind leaves
    // the key out.
    if (inputs.electronTemperature > 0)
        out << ",\n    \"electron_temperature\": " << jsonNumber(inputs.electronTemperature);
    // The perturber's mass and polarizability are written only along with a pressure.
    if (inputs.pressure > 0)
        out << ",\n    \"pressure\": " << jsonNumber(inputs.pressure) << ",\n    \"perturber_mass\": "
            << jsonNumber(inputs.perturberMass) << ",\n    \"perturber_polarizability\": "
            << jsonNumber(inputs.perturberPolarizability);
    out << "\n  }";
    return out.str();
}

// Number for reading, rounded to significant digits and not meant to be read back: 1234.5678 gives
// 1234.57 with the default six and 1.23e+03 with three. NaN and infinity become a word, so an
// error may read "± undetermined".
QString plain(double value, int digits = 6)
{
    return std::isfinite(value) ? QString::number(value, 'g', digits) : QStringLiteral("undetermined");
}

bool isUndetermined(const Result &result, const std::string &name)
{
    return std::find(result.undetermined.begin(), result.undetermined.end(), name) != result.undetermined.end();
}

// A density the data cannot fix is no value: its fit ends anywhere below
// what the instrument resolves, often at a bound.
bool withheld(const Result &result, const ParameterResult &parameter)
{
    // Only a varied density is hidden; one held at a given value is still shown. Other
    // undetermined parameters keep their values and are merely named in the undetermined list.
    return parameter.varied && parameter.name == "electron-density" && isUndetermined(result, parameter.name);
}

} // namespace

// Writes the keys by hand in a fixed order. Every block before "inputs" ends with a comma, the
// optional ones included, so any of them can drop out without breaking the syntax.
std::string reportJson(const Result &result)
{
    std::ostringstream out;
    out << "{\n";
    out << "  \"converged\": " << jsonBool(result.converged) << ",\n";
    out << "  \"iterations\": " << result.iterations << ",\n";
    out << "  \"evaluations\": " << result.evaluations << ",\n";
    out << "  \"seconds\": " << jsonNumber(result.seconds) << ",\n";
    out << "  \"points\": " << result.points << ",\n";
    out << "  \"dof\": " << result.dof << ",\n";
    out << "  \"chi2\": " << jsonNumber(result.chi2) << ",\n";
    out << "  \"reducedChi2\": " << jsonNumber(result.reducedChi2) << ",\n";
    out << "  \"parameters\": {\n";
    // The names become the keys of an object, so they must be unique within the result.
    for (std::size_t k = 0; k < result.parameters.size(); ++k) {
        const ParameterResult &parameter = result.parameters[k];
        out << "    " << jsonString(parameter.name) << ": {\"value\": "
            << (withheld(result, parameter) ? std::string("null") : jsonNumber(parameter.value))
            << ", \"error\": " << jsonNumber(parameter.error) << ", \"unit\": " << jsonString(parameter.unit.toStdString())
            << ", \"varied\": " << jsonBool(parameter.varied) << ", \"at_bound\": " << jsonBool(parameter.atBound);
        // The key is present only when there is a finite line-data error, unlike "error", which
        // turns into null.
        if (std::isfinite(parameter.errorLineData))
            out << ", \"error_line_data\": " << jsonNumber(parameter.errorLineData);
        out << "}" << (k + 1 < result.parameters.size() ? "," : "")
            << "\n";
    }
    out << "  },\n";
    out << "  \"correlation\": {\n    \"names\": [";
    for (std::size_t k = 0; k < result.correlationNames.size(); ++k)
        out << (k ? ", " : "") << jsonString(result.correlationNames[k]);
    out << "],\n    \"matrix\": [";
    // The rows carry no labels: a reader matches row and column to "names" by position, so the
    // matrix must be in the order of correlationNames.
    for (std::size_t a = 0; a < result.correlation.size(); ++a) {
        out << (a ? ",\n               [" : "[");
        for (std::size_t b = 0; b < result.correlation[a].size(); ++b)
            out << (b ? ", " : "") << jsonNumber(result.correlation[a][b]);
        out << "]";
    }
    out << "]\n  },\n";
    out << "  \"undetermined\": [";
    for (std::size_t k = 0; k < result.undetermined.size(); ++k)
        out << (k ? ", " : "") << jsonString(result.undetermined[k]);
    out << "],\n";
    out << "  \"adequate\": " << jsonBool(result.adequate) << ",\n";
    out << "  \"noise_ratio\": " << jsonNumber(result.noiseRatio) << ",\n";
    out << "  \"adequacy_message\": " << jsonString(result.adequacyMessage.toStdString()) << ",\n";
    if (!result.warnings.isEmpty()) {
        out << "  \"warnings\": [";
        for (int k = 0; k < result.warnings.size(); ++k)
            out << (k ? ", " : "") << jsonString(result.warnings[k]);
        out << "],\n";
    }
    if (result.inputs.robust)
        out << "  \"outliers\": " << result.outliers << ",\n";
    // Each run is given as a pair of its first and last position, next to the total number of
    // points left out.
    if (result.zeroPoints > 0) {
        out << "  \"zero_points\": " << result.zeroPoints << ",\n  \"zero_runs\": [";
        for (std::size_t k = 0; k < result.zeroRuns.size(); ++k)
            out << (k ? ", " : "") << "[" << jsonNumber(result.zeroRuns[k].first) << ", "
                << jsonNumber(result.zeroRuns[k].second) << "]";
        out << "],\n";
    }
    if (result.lineDataRuns > 0)
        out << "  \"line_data_runs\": " << result.lineDataRuns << ",\n";
    // The three arrays appear together or not at all. Left-out levels alone are enough to bring
    // them in, and then the populations are an empty array.
    if (!result.vibrationalPopulations.empty() || !result.vibrationalLevelsLeftOut.empty()) {
        out << "  \"vibrational_populations\": [";
        for (std::size_t k = 0; k < result.vibrationalPopulations.size(); ++k) {
            const VibrationalPopulation &one = result.vibrationalPopulations[k];
            out << (k ? ",\n                              " : "") << "{\"species\": " << jsonString(one.species.toStdString())
                << ", \"v\": " << one.v << ", \"vibrational_energy\": " << jsonNumber(one.vibrationalEnergy)
                << ", \"relative_population\": " << jsonNumber(one.relativePopulation)
                << ", \"error\": " << jsonNumber(one.error) << "}";
        }
        out << "],\n  \"vibrational_levels_left_out\": [";
        for (std::size_t k = 0; k < result.vibrationalLevelsLeftOut.size(); ++k) {
            const LeftOutLevel &one = result.vibrationalLevelsLeftOut[k];
            out << (k ? ", " : "") << "{\"species\": " << jsonString(one.species.toStdString()) << ", \"v\": " << one.v
                << ", \"reason\": " << jsonString(one.reason.toStdString()) << "}";
        }
        out << "],\n  \"populations_vibrational_temperature\": [";
        for (std::size_t k = 0; k < result.populationTemperatures.size(); ++k) {
            const PopulationTemperature &one = result.populationTemperatures[k];
            out << (k ? ", " : "") << "{\"species\": " << jsonString(one.species.toStdString())
                << ", \"value\": " << jsonNumber(one.value) << ", \"error\": " << jsonNumber(one.error)
                << ", \"unit\": \"K\", \"levels\": " << one.levels << "}";
        }
        out << "],\n";
    }
    if (!result.species.empty()) {
        out << "  \"species\": [";
        for (std::size_t s = 0; s < result.species.size(); ++s) {
            const Species &one = result.species[s];
            out << (s ? ",\n              " : "") << "{\"name\": " << jsonString(one.name)
                << ", \"file\": " << jsonString(one.lineListFile) << ", \"doppler_mass\": " << jsonNumber(one.dopplerMass);
            // A tie is written only when there is one, so a missing key means the species has no
            // temperature tie.
            if (!one.temperatureTie.isEmpty())
                out << ", \"temperature_tied_to\": " << jsonString(one.temperatureTie);
            // Only these two kinds of population get a key; a species of any other kind shows
            // none.
            if (one.population == PopulationKind::TwoTemperatures)
                out << ", \"population\": \"two temperatures\", \"vibrational_temperature_tied\": "
                    << jsonBool(one.vibrationalTied);
            if (one.population == PopulationKind::FreeVibrational)
                out << ", \"population\": \"free vibrational populations\"";
            out << "}";
        }
        out << "],\n";
    }
    // This key is written in every case and comes last, so it closes the object without a comma
    // after it.
    out << "  \"inputs\": " << inputsJson(result.inputs) << "\n}\n";
    return out.str();
}

// One header line, then one line per point with tabs between the columns. Numbers are the shortest
// text that reads back as the same double; a NaN or infinity appears as to_chars spells it, not as
// null.
std::string reportTable(const Result &result)
{
    std::ostringstream out;
    out << "wavelength\tmeasured\tmodel\tresidual";
    // One column per species here, and one per entry of shares in the rows below: the two must
    // agree in number and order, or the columns no longer fit their headings.
    for (const Species &one : result.species)
        out << "\tmodel_" << one.name.toStdString();
    out << '\n';
    // One buffer serves every number, since write copies its characters into the stream before the
    // next call overwrites them.
    char buffer[32];
    const auto write = [&](double value) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out.write(buffer, end - buffer);
    };
    // x sets the number of rows. measured, model and each share are indexed without a check, so
    // they must be at least as long as x.
    for (std::size_t i = 0; i < result.x.size(); ++i) {
        write(result.x[i]);
        out << '\t';
        write(result.measured[i]);
        out << '\t';
        write(result.model[i]);
        out << '\t';
        // Measured minus model: 10 measured against 12 in the model gives -2, so a negative
        // residual means the model lies too high.
        write(result.measured[i] - result.model[i]);
        for (const std::vector<double> &share : result.shares) {
            out << '\t';
            write(share[i]);
        }
        out << '\n';
    }
    return out.str();
}

// Builds the text line by line: outcome, statistics, parameters, populations, points left out,
// then judgement and warnings. Lines that do not apply to this fit are skipped.
QString summary(const Result &result)
{
    QString text;
    // False for an empty parameter list too, which then counts as nothing varied.
    const bool anyVaried = std::any_of(result.parameters.begin(), result.parameters.end(),
                                       [](const ParameterResult &parameter) { return parameter.varied; });
    // The order of the tests matters: a cancelled fit is reported as cancelled whatever its other
    // flags say, and a run with nothing varied never claims to have converged.
    if (result.cancelled)
        text += QStringLiteral("Fit cancelled after %1 iterations\n").arg(result.iterations);
    else if (!anyVaried)
        text += QStringLiteral("Nothing was varied: the model at the start values\n");
    else if (result.converged)
        text += QStringLiteral("Fit converged after %1 iterations\n").arg(result.iterations);
    else
        text += QStringLiteral("Fit did not converge: %1 (%2 iterations)\n").arg(result.message).arg(result.iterations);
    text += QStringLiteral("%1 evaluations in %2 s; %3 points, %4 degrees of freedom, reduced chi2 %5\n")
                .arg(result.evaluations)
                .arg(QString::number(result.seconds, 'f', 2))
                .arg(result.points)
                .arg(result.dof)
                .arg(plain(result.reducedChi2));
    for (const ParameterResult &parameter : result.parameters) {
        // A plasma without electrons is the model of every fit that does not ask for them.
        if (parameter.name == "electron-density" && !parameter.varied && parameter.value == 0)
            continue;
        if (withheld(result, parameter)) {
            // The negative width pads the name on the right to 12 characters, which lines up the
            // equals signs with those of the ordinary parameters below.
            text += QStringLiteral("  %1 = not determined by the data: its Stark widths are lost in the instrument's\n")
                        .arg(QString::fromStdString(parameter.name), -12);
            continue;
        }
        // The blank belongs to the unit, so a parameter without one leaves no stray space behind
        // its number.
        const QString unit = parameter.unit.isEmpty() ? QString() : QLatin1Char(' ') + parameter.unit;
        // Values get eight digits and errors three, so that a small error still has matching
        // digits in the value.
        text += QStringLiteral("  %1 = %2").arg(QString::fromStdString(parameter.name), -12).arg(plain(parameter.value, 8));
        if (!parameter.varied)
            text += unit + QStringLiteral(" (fixed)");
        else if (std::isfinite(parameter.errorLineData))
            text += QStringLiteral(" ± %1 (noise) ± %2 (line data)%3")
                        .arg(plain(parameter.error, 3), plain(parameter.errorLineData, 3), unit);
        else
            text += QStringLiteral(" ± %1%2").arg(plain(parameter.error, 3), unit);
        // Densities are quoted per cm^3 as often as per m^3.
        if (parameter.name == "electron-density" && parameter.value > 0)
            text += parameter.varied ? QStringLiteral(" (%1 ± %2 cm^-3)").arg(plain(parameter.value * 1e-6, 8), plain(parameter.error * 1e-6, 3))
                                     : QStringLiteral(" (%1 cm^-3)").arg(plain(parameter.value * 1e-6, 8));
        text += QLatin1Char('\n');
    }
    // Lists every undetermined name, the withheld density among them, whereas the lines above mark
    // only that density.
    if (!result.undetermined.empty()) {
        QStringList names;
        for (const std::string &name : result.undetermined)
            names << QString::fromStdString(name);
        text += QStringLiteral("Not determined by the data: %1\n").arg(names.join(QStringLiteral(", ")));
    }
    // The species name brings its own blank; for an unnamed species both vanish and the line
    // starts with v'.
    for (const VibrationalPopulation &one : result.vibrationalPopulations)
        text += QStringLiteral("  %1v' = %2: population %3 ± %4 of the lowest v'\n")
                    .arg(one.species.isEmpty() ? QString() : one.species + QLatin1Char(' '))
                    .arg(one.v)
                    .arg(plain(one.relativePopulation), plain(one.error, 3));
    for (const LeftOutLevel &one : result.vibrationalLevelsLeftOut)
        text += QStringLiteral("  %1v' = %2 left out: %3\n")
                    .arg(one.species.isEmpty() ? QString() : one.species + QLatin1Char(' '))
                    .arg(one.v)
                    .arg(one.reason);
    for (const PopulationTemperature &one : result.populationTemperatures)
        text += QStringLiteral("  %1T_vib from the populations of %2 levels = %3 ± %4 K\n")
                    .arg(one.species.isEmpty() ? QString() : one.species + QLatin1Char(' '))
                    .arg(one.levels)
                    .arg(plain(one.value), plain(one.error, 3));
    // The counts of excluded and of saturated points are given only in this summary; the JSON
    // holds just the ranges and the level, under "inputs".
    if (result.excludedPoints > 0)
        text += QStringLiteral("%1 points in the excluded ranges left out\n").arg(result.excludedPoints);
    if (result.zeroPoints > 0) {
        QStringList where;
        for (const auto &[first, last] : result.zeroRuns)
            where << QStringLiteral("%1-%2 nm").arg(plain(first), plain(last));
        text += QStringLiteral("%1 points in runs of exact zeros left out (%2); --keep-zeros keeps them\n")
                    .arg(result.zeroPoints)
                    .arg(where.join(QStringLiteral(", ")));
    }
    if (result.saturatedPoints > 0)
        text += QStringLiteral("%1 points at or above the saturation level %2 left out\n")
                    .arg(result.saturatedPoints)
                    .arg(plain(result.inputs.saturation));
    if (result.lineDataRuns > 0)
        text += QStringLiteral("Line-data errors from %1 refits with A drawn within the grades (seed %2)\n")
                    .arg(result.lineDataRuns)
                    .arg(result.inputs.seed);
    if (result.inputs.robust)
        text += QStringLiteral("The robust loss set aside %1 of %2 points as outliers\n").arg(result.outliers).arg(result.points);
    // A ratio that is not finite drops the whole line here, while the JSON keeps its key with
    // null.
    if (std::isfinite(result.noiseRatio))
        text += QStringLiteral("Noise ratio %1: the reduced chi2 over the variance of the noise seen between "
                               "neighbouring points (1 when the model explains the data, above %2 it does not)\n")
                    .arg(noiseRatioText(result.noiseRatio))
                    .arg(inadequateNoiseRatio);
    // The message is shown only for a fit judged inadequate; the JSON writes it in either case.
    if (!result.adequate)
        text += result.adequacyMessage + QLatin1Char('\n');
    for (const QString &warning : result.warnings)
        text += QStringLiteral("Warning: %1\n").arg(warning);
    return text;
}

} // namespace Fit
