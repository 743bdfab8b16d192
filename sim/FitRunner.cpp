#include "FitRunner.h"

#include "WholeFile.h"
#include "Fit.h"
#include "MeasuredSpectrum.h"
#include "SpectrumSet.h"
#include "TemperatureText.h"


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

} // namespace

FitRunner::FitRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

int FitRunner::run()
{
    const FormInputs &inputs = options.inputs;
    const FitRequest &request = *options.fit;
    Fit::Problem problem;
    try {
        problem.lineListFile = inputs.inputFile;
        problem.squareWidth = numberOption(inputs.square, "square", 0);
        problem.dopplerMass = numberOption(inputs.dopplerMass, "doppler-mass", 14);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        problem.rangeBegin = numberOption(inputs.begin, "begin", nan);
        problem.rangeEnd = numberOption(inputs.end, "end", nan);
        problem.robust = request.robust;
        // The same conversion as the form's temperature fields.
        const double temperature =
            QString::fromStdString(temperatureText(inputs.temperatures.first(), inputs.electronvolt)).toDouble();
        problem.parameters = Fit::defaultParameters(
            temperature, numberOption(inputs.gaussian, "gaussian", 0), numberOption(inputs.lorentzian, "lorentzian", 0),
            numberOption(inputs.scaleFactor, "scale-factor", 0), numberOption(inputs.dopplerTemp, "doppler-temp", 300));
        Fit::setVaried(problem.parameters, request.vary);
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
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitRunFailed;
    } catch (const std::bad_alloc &) {
        err << "Cannot allocate enough memory!" << Qt::endl;
        return ExitRunFailed;
    }

    const QString base = inputs.runName;
    if (!writeFile(base + QStringLiteral("_fit.json"), Fit::reportJson(result))
        || !writeFile(base + QStringLiteral("_fit.dat"), Fit::reportTable(result)))
        return ExitRunFailed;
    out << Fit::summary(result) << Qt::flush;
    return result.converged ? ExitSuccess : ExitRunFailed;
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
