#include "FitRunner.h"

#include "WholeFile.h"
#include "Fit.h"
#include "MeasuredSpectrum.h"
#include "SpectrumSet.h"
#include "Response.h"
#include "TemperatureText.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <optional>

namespace {

struct UsageError
{
    QString message;
};

// A form field read as a number; empty means the default.
double numberOption(const QString &text, const char *option, double fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw UsageError{QStringLiteral("--%1 needs a number, not '%2'.").arg(QString::fromLatin1(option), text)};
    return value;
}

// One --species SPEC: the file, then key=value pairs.
struct SpeciesSpec
{
    Fit::Species species;
    Fit::SpeciesStart start;
    bool hasTemperature = false;
};

SpeciesSpec parseSpecies(const QString &text, const Fit::SpeciesStart &defaults, double defaultMass)
{
    const QStringList parts = text.split(QLatin1Char(','));
    SpeciesSpec spec;
    spec.start = defaults;
    spec.species.lineListFile = parts.first().trimmed();
    spec.species.dopplerMass = defaultMass;
    if (spec.species.lineListFile.isEmpty())
        throw UsageError{QStringLiteral("--species '%1' names no line-list file.").arg(text)};
    spec.species.name = QFileInfo(spec.species.lineListFile).completeBaseName();
    const auto number = [&](const QString &key, const QString &value) {
        bool ok = false;
        const double result = value.toDouble(&ok);
        if (!ok || !std::isfinite(result))
            throw UsageError{QStringLiteral("--species %1: %2 needs a number, not '%3'.")
                                 .arg(spec.species.lineListFile, key, value)};
        return result;
    };
    for (int k = 1; k < parts.size(); ++k) {
        const int equals = parts[k].indexOf(QLatin1Char('='));
        const QString key = parts[k].left(equals).trimmed();
        const QString value = equals < 0 ? QString() : parts[k].mid(equals + 1).trimmed();
        if (equals < 0 || value.isEmpty())
            throw UsageError{QStringLiteral("--species %1: '%2' is not KEY=VALUE.").arg(spec.species.lineListFile, parts[k])};
        if (key == QLatin1String("name")) {
            if (value.contains(QLatin1Char('.')))
                throw UsageError{QStringLiteral("--species %1: the name '%2' may not hold a dot.")
                                     .arg(spec.species.lineListFile, value)};
            spec.species.name = value;
        } else if (key == QLatin1String("temperature")) {
            if (value.startsWith(QLatin1Char('@')))
                spec.species.temperatureTie = value.mid(1);
            else
                spec.start.temperature = number(key, value);
            spec.hasTemperature = true;
        } else if (key == QLatin1String("doppler-mass")) {
            spec.species.dopplerMass = number(key, value);
        } else if (key == QLatin1String("doppler-temp")) {
            spec.start.dopplerTemp = number(key, value);
        } else if (key == QLatin1String("broadening")) {
            spec.start.broadening = number(key, value);
        } else {
            throw UsageError{QStringLiteral("--species %1: unknown key '%2'; the keys are name, temperature, "
                                            "doppler-mass, doppler-temp and broadening.")
                                 .arg(spec.species.lineListFile, key)};
        }
    }
    if (spec.species.name.isEmpty())
        throw UsageError{QStringLiteral("--species %1 needs a name.").arg(spec.species.lineListFile)};
    return spec;
}

// "A-B" in nm; the dash after the first character splits them.
std::pair<double, double> parseRange(const QString &text)
{
    const int dash = text.indexOf(QLatin1Char('-'), 1);
    bool lowOk = false;
    bool highOk = false;
    const double low = dash > 0 ? text.left(dash).trimmed().toDouble(&lowOk) : 0.0;
    const double high = dash > 0 ? text.mid(dash + 1).trimmed().toDouble(&highOk) : 0.0;
    if (!lowOk || !highOk || !std::isfinite(low) || !std::isfinite(high) || !(low <= high))
        throw UsageError{QStringLiteral("--exclude needs a range A-B in nm with A <= B, not '%1'.").arg(text)};
    return {low, high};
}

} // namespace

FitRunner::FitRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

void FitRunner::fillProblem(Fit::Problem &problem) const
{
    const FormInputs &inputs = options.inputs;
    const FitRequest &request = *options.fit;
    problem.lineListFile = inputs.inputFile;
    problem.squareWidth = numberOption(inputs.square, "square", 0);
    problem.dopplerMass = numberOption(inputs.dopplerMass, "doppler-mass", 14);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    problem.rangeBegin = numberOption(inputs.begin, "begin", nan);
    problem.rangeEnd = numberOption(inputs.end, "end", nan);
    problem.robust = request.robust;
    problem.measuredColumn = request.column;
    const double gaussian = numberOption(inputs.gaussian, "gaussian", 0);
    const double lorentzian = numberOption(inputs.lorentzian, "lorentzian", 0);
    Fit::SpeciesStart start;
    start.broadening = numberOption(inputs.scaleFactor, "scale-factor", 0);
    start.dopplerTemp = numberOption(inputs.dopplerTemp, "doppler-temp", 300);
    // The same conversion as the form's temperature fields.
    const bool hasTemperature = !inputs.temperatures.isEmpty() && !inputs.temperatures.first().trimmed().isEmpty();
    start.temperature =
        hasTemperature
            ? QString::fromStdString(temperatureText(inputs.temperatures.first(), inputs.electronvolt)).toDouble()
            : nan;

    if (request.species.isEmpty()) {
        problem.parameters =
            Fit::defaultParameters(start.temperature, gaussian, lorentzian, start.broadening, start.dopplerTemp);
    } else {
        std::vector<Fit::SpeciesStart> starts;
        if (!inputs.inputFile.isEmpty()) {
            Fit::Species first;
            first.lineListFile = inputs.inputFile;
            first.name = QFileInfo(inputs.inputFile).completeBaseName();
            first.dopplerMass = problem.dopplerMass;
            problem.species.push_back(first);
            starts.push_back(start);
        }
        for (const QString &text : request.species) {
            const SpeciesSpec spec = parseSpecies(text, start, problem.dopplerMass);
            problem.species.push_back(spec.species);
            starts.push_back(spec.start);
        }
        for (std::size_t s = 0; s < starts.size(); ++s)
            if (std::isnan(starts[s].temperature) && problem.species[s].temperatureTie.isEmpty())
                throw UsageError{QStringLiteral("Species \"%1\" needs a start temperature: temperature= in its "
                                                "--species or --temperature.")
                                     .arg(problem.species[s].name)};
        for (Fit::SpeciesStart &one : starts)
            if (std::isnan(one.temperature))
                one.temperature = 5000; // a tied temperature; its start is its target's
        Fit::checkSpecies(problem.species);
        problem.parameters = Fit::defaultParameters(problem.species, starts, gaussian, lorentzian);
    }
    Fit::setVaried(problem.parameters, request.vary);

    problem.responseFile = request.response;
    if (!request.weights.isEmpty() && request.weights != QLatin1String("none")
        && request.weights != QLatin1String("poisson"))
        throw UsageError{QStringLiteral("--weights is none or poisson, not '%1'.").arg(request.weights)};
    if (request.weights == QLatin1String("poisson"))
        problem.weights = Fit::Problem::Weights::Poisson;
    problem.gain = numberOption(request.gain, "gain", 1);
    if (!(problem.gain > 0))
        throw UsageError{QStringLiteral("--gain must be above zero, not '%1'.").arg(request.gain)};
    problem.readNoise = numberOption(request.readNoise, "read-noise", 0);
    if (!(problem.readNoise >= 0))
        throw UsageError{QStringLiteral("--read-noise must be zero or more, not '%1'.").arg(request.readNoise)};
    for (const QString &range : request.exclusions)
        problem.exclusions.push_back(parseRange(range));
    problem.saturation = numberOption(request.saturation, "saturation", nan);

    if (!request.lineDataRuns.isEmpty()) {
        bool ok = false;
        problem.lineDataRuns = request.lineDataRuns.toInt(&ok);
        if (!ok || problem.lineDataRuns < 2)
            throw UsageError{QStringLiteral("--line-data-uncertainty needs a count of 2 or more, not '%1'.")
                                 .arg(request.lineDataRuns)};
    }
    QString uncertainty = request.defaultLineUncertainty.trimmed();
    const bool percent = uncertainty.endsWith(QLatin1Char('%'));
    if (percent)
        uncertainty.chop(1);
    problem.defaultLineUncertainty = numberOption(uncertainty, "default-line-uncertainty", 0) / (percent ? 100 : 1);
    if (!(problem.defaultLineUncertainty >= 0))
        throw UsageError{QStringLiteral("--default-line-uncertainty must be zero or more, not '%1'.")
                             .arg(request.defaultLineUncertainty)};
    if (!request.seed.isEmpty()) {
        bool ok = false;
        problem.seed = request.seed.toUInt(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("--seed needs a whole number of 0 or more, not '%1'.").arg(request.seed)};
    }
    if (request.integration == QLatin1String("reference"))
        problem.integration = Fit::Integration::Reference;
    else if (!request.integration.isEmpty() && request.integration != QLatin1String("fast"))
        throw UsageError{QStringLiteral("--integration is fast or reference, not '%1'.").arg(request.integration)};
}

int FitRunner::run()
{
    if (options.makeResponse)
        return makeResponse();
    const FitRequest &request = *options.fit;
    Fit::Problem problem;
    try {
        fillProblem(problem);
    } catch (const UsageError &error) {
        err << "glimmerline-sim: " << error.message << Qt::endl;
        return ExitUsageError;
    } catch (const Fit::Error &error) {
        err << "glimmerline-sim: " << error.what() << Qt::endl;
        return ExitUsageError;
    }

    try {
        problem.measured = MeasuredSpectrum::readOne(request.measuredFile, request.column, options.many.set);
    } catch (const MeasuredSpectrum::ReadError &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }

    Fit::Result result;
    try {
        result = Fit::run(problem);
    } catch (const Fit::InputError &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitRunFailed;
    } catch (const std::bad_alloc &) {
        err << "Cannot allocate enough memory!" << Qt::endl;
        return ExitRunFailed;
    }

    const QString base = options.inputs.runName;
    if (!writeFile(base + QStringLiteral("_fit.json"), Fit::reportJson(result))
        || !writeFile(base + QStringLiteral("_fit.dat"), Fit::reportTable(result)))
        return ExitRunFailed;
    out << Fit::summary(result) << Qt::flush;
    return result.converged ? ExitSuccess : ExitRunFailed;
}

int FitRunner::makeResponse()
{
    const ResponseRequest &request = *options.makeResponse;
    Fit::ResponseCurve curve;
    try {
        curve = Fit::makeResponse(request.lampFile, request.radianceFile);
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }
    if (!writeFile(request.outputFile, Fit::responseTable(curve)))
        return ExitRunFailed;
    out << QStringLiteral("Response of %1 points written to %2").arg(curve.x.size()).arg(request.outputFile);
    if (curve.outsideRadiance > 0)
        out << QStringLiteral("; %1 lamp points beyond the radiance table left out").arg(curve.outsideRadiance);
    out << Qt::endl;
    return ExitSuccess;
}

bool FitRunner::writeFile(const QString &fileName, const std::string &contents)
{
    QString reason;
    const QByteArray bytes(contents.data(), qsizetype(contents.size()));
    if (WholeFile::write(fileName, bytes, &reason) != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(fileName, reason) << Qt::endl;
        return false;
    }
    return true;
}
