#include "FitRunner.h"

#include "WholeFile.h"
#include "Fit.h"
#include "MeasuredSpectrum.h"
#include "SpectrumSet.h"
#include "ProblemText.h"
#include "Response.h"
#include "TemperatureText.h"
#include "LineDatabase.h"

#include <QFileInfo>

FitRunner::FitRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

Fit::ProblemText problemText(const RunOptions &options)
{
    const FormInputs &inputs = options.inputs;
    const FitRequest &request = *options.fit;
    Fit::ProblemText text;
    text.inputFile = inputs.inputFile;
    // The same conversion as the form's temperature fields.
    if (!inputs.temperatures.isEmpty() && !inputs.temperatures.first().trimmed().isEmpty())
        text.temperature =
            QString::fromStdString(temperatureText(inputs.temperatures.first(), inputs.electronvolt)).toDouble();
    text.gaussian = inputs.gaussian;
    text.lorentzian = inputs.lorentzian;
    text.square = inputs.square;
    text.scaleFactor = inputs.scaleFactor;
    text.dopplerTemp = inputs.dopplerTemp;
    text.dopplerMass = inputs.dopplerMass;
    text.begin = inputs.begin;
    text.end = inputs.end;
    text.vary = request.vary;
    text.robust = request.robust;
    text.column = request.column;
    text.species = request.species;
    text.response = request.response;
    text.weights = request.weights;
    text.gain = request.gain;
    text.readNoise = request.readNoise;
    text.exclusions = request.exclusions;
    text.saturation = request.saturation;
    text.lineDataRuns = request.lineDataRuns;
    text.defaultLineUncertainty = request.defaultLineUncertainty;
    text.seed = request.seed;
    text.integration = request.integration;
    text.rotationalTemperature = request.rotationalTemperature;
    text.vibrationalTemperature = request.vibrationalTemperature;
    text.electronDensity = request.electronDensity;
    text.starkTable = request.starkTable;
    text.electronTemperature = request.electronTemperature;
    text.pressure = request.pressure;
    text.perturberMass = request.perturberMass;
    text.perturberPolarizability = request.perturberPolarizability;
    return text;
}

void reportDroppedRows(const Fit::Problem &problem, QTextStream &err)
{
    QStringList files{problem.lineListFile};
    for (const Fit::Species &species : problem.species)
        files << species.lineListFile;
    files.removeDuplicates();
    for (const QString &file : files) {
        if (!Fit::isSqliteFile(file))
            continue;
        try {
            const QString dropped = Fit::readLineDatabase(file).dropped();
            if (!dropped.isEmpty())
                err << QStringLiteral("%1: left out %2").arg(QFileInfo(file).fileName(), dropped) << Qt::endl;
        } catch (const Fit::Error &) {
            // The fit itself reports it.
        }
    }
}

int FitRunner::run()
{
    if (options.makeResponse)
        return makeResponse();
    const FitRequest &request = *options.fit;
    Fit::Problem problem;
    try {
        problem = Fit::problemFromText(problemText(options));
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
    reportDroppedRows(problem, err);

    Fit::Result result;
    try {
        result = Fit::run(problem);
    } catch (const Fit::RunError &error) {
        err << error.what() << Qt::endl;
        return ExitRunFailed;
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    } catch (const std::bad_alloc &) {
        err << "Cannot allocate enough memory!" << Qt::endl;
        return ExitRunFailed;
    }

    // The report and its table as one set: never one without the other, and
    // never one from another run of the same name.
    const QString base = options.inputs.runName;
    QString failedFile;
    QString reason;
    if (WholeFile::writeSet({{base + QStringLiteral("_fit.json"), QByteArray::fromStdString(Fit::reportJson(result))},
                             {base + QStringLiteral("_fit.dat"), QByteArray::fromStdString(Fit::reportTable(result))}},
                            &failedFile, &reason)
        != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(failedFile, reason) << Qt::endl;
        return ExitRunFailed;
    }
    out << Fit::summary(result) << Qt::flush;
    const Fit::Verdict verdict = Fit::verdictOf(result);
    if (verdict.trusted)
        return ExitSuccess;
    err << "glimmerline-sim: " << verdict.reason << Qt::endl;
    return ExitRunFailed;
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
