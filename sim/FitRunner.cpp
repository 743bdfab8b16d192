/*
 * Carries out one fit or one response calculation from the parsed command-line options and turns
 * the outcome into an exit status. For a fit, the options are copied into text form, a problem is
 * built from them, and the measured spectrum is read into that problem. Only then can an automatic
 * start offset be found, because it needs both the spectrum and the parameters, and after that the
 * fit runs. Results are written to files before the summary is printed, while errors, notes and
 * warnings go to the error stream.
 */
#include "FitRunner.h"

#include "WholeFile.h"
#include "Fit.h"
#include "LineAnalysis.h"
#include "LineReport.h"
#include "Peaks.h"
#include "MeasuredSpectrum.h"
#include "SpectrumSet.h"
#include "ProblemText.h"
#include "Response.h"
#include "TemperatureText.h"
#include "LineDatabase.h"

#include <QFileInfo>

// The runner keeps references, not copies, so the options and both streams must outlive it.
FitRunner::FitRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

Fit::ProblemText problemText(const RunOptions &options)
{
    const FormInputs &inputs = options.inputs;
    // The caller must have set options.fit, which is dereferenced here.
    const FitRequest &request = *options.fit;
    // Only the first temperature field counts. When it is missing or blank, text.temperature keeps
    // the default of Fit::ProblemText instead of becoming 0.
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
    text.baseline = request.baseline;
    text.slope = request.slope;
    text.scale = request.scale;
    text.keepZeros = request.keepZeros;
    // auto is found from the measured spectrum once it is read.
    text.shift = request.shift.trimmed() == QLatin1String("auto") ? QString() : request.shift;
    // As with shift, the word auto becomes an empty text for the problem builder.
    // startFromFoundOffset looks for the word in the request itself, which stays unchanged.
    text.stretch = request.stretch.trimmed() == QLatin1String("auto") ? QString() : request.stretch;
    text.starkTable = request.starkTable;
    text.electronTemperature = request.electronTemperature;
    text.pressure = request.pressure;
    text.perturberMass = request.perturberMass;
    text.perturberPolarizability = request.perturberPolarizability;
    text.vibrationalPopulations = request.vibrationalPopulations;
    return text;
}

void reportDroppedRows(const Fit::Problem &problem, QTextStream &err)
{
    QStringList files{problem.lineListFile};
    for (const Fit::Species &species : problem.species)
        files << species.lineListFile;
    // Two species may share one database, or use the main one, so duplicates go before the loop
    // reads and reports each file.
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

// --shift auto (--stretch auto): the start offset from the strongest peaks
// against the line lists, said on standard output, a doubt on standard error.
void FitRunner::startFromFoundOffset(const FitRequest &request, Fit::Problem &problem)
{
    // Returns a pointer into problem.parameters, so that a start value can be changed in place, or
    // null when the problem has no parameter of that name. The pointers hold only while no
    // parameter is added or removed.
    const auto parameter = [&](const char *name) -> Fit::Parameter * {
        for (Fit::Parameter &one : problem.parameters)
            if (one.name == name)
                return &one;
        return nullptr;
    };
    Fit::Parameter *shift = parameter("shift");
    Fit::Parameter *stretch = parameter("stretch");
    const bool findShift = request.shift.trimmed() == QLatin1String("auto");
    const bool findStretch = request.stretch.trimmed() == QLatin1String("auto");
    // The square width and Doppler mass are plain values of the problem. The Gaussian and
    // Lorentzian widths are parameters, so the loop below takes their start values.
    Lines::PeakSearch search;
    search.x = problem.measured.x;
    search.y = problem.measured.y;
    search.rangeBegin = problem.rangeBegin;
    search.rangeEnd = problem.rangeEnd;
    search.shape.squareWidth = problem.squareWidth;
    search.shape.dopplerMass = problem.dopplerMass;
    // 10000 stands unless a temperature parameter is found. A name with a prefix, such as
    // a.temperature, matches too, and with several matches the last one in the list wins.
    double temperature = 10000;
    for (const Fit::Parameter &one : problem.parameters) {
        if (one.name == "gaussian")
            search.shape.gaussian = one.start;
        else if (one.name == "lorentzian")
            search.shape.lorentzian = one.start;
        else if (one.name == "temperature" || one.name.find(".temperature") != std::string::npos)
            temperature = one.start;
    }
    QStringList lists;
    if (!problem.lineListFile.isEmpty())
        lists << problem.lineListFile;
    for (const Fit::Species &species : problem.species)
        lists << species.lineListFile;
    // The offset the problem starts with, 0 for a parameter it does not have. It is handed to the
    // search and named in the warning when the search fails.
    Lines::AxisOffset given;
    given.shift = shift ? shift->start : 0;
    given.stretch = stretch ? stretch->start : 0;
    Lines::AxisOffset found = given;
    try {
        const Lines::PeakResult peaks = Lines::findPeaks(search);
        // The ends of the range, whose middle goes to findOffset. An end that is NaN falls back to
        // the spectrum's own end, and a given end is clipped to it. Data from 400 to 800 nm with a
        // range from 500 and no upper end give 500 and 800, so the middle is 650. Taking front and
        // back as the extremes relies on x ascending.
        const double first = std::isnan(search.rangeBegin) ? search.x.front() : std::max(search.x.front(), search.rangeBegin);
        const double last = std::isnan(search.rangeEnd) ? search.x.back() : std::min(search.x.back(), search.rangeEnd);
        found = Lines::findOffset(peaks.peaks, Lines::readLists(lists), search.shape, temperature, 0.5 * (first + last),
                                  given, findShift, findStretch);
    } catch (const Fit::Error &error) {
        // A failed search does not stop the run. No start value has been changed yet, so the fit
        // goes on from the given ones.
        err << QStringLiteral("glimmerline-sim: warning: --shift auto: %1; starting from %2 nm")
                   .arg(QString::fromUtf8(error.what()))
                   .arg(given.shift)
            << Qt::endl;
        return;
    }
    // The found shift is used only when auto was asked for it and it lies within the parameter's
    // bounds, ends included. With bounds of -1 and 1, a found 0.3 becomes the start, while 1.5
    // leaves the old start in place.
    if (shift && findShift && found.shift >= shift->lower && found.shift <= shift->upper)
        shift->start = found.shift;
    // The stretch has one more condition: the search must say that it found one at all.
    if (stretch && findStretch && found.stretchFound && found.stretch >= stretch->lower && found.stretch <= stretch->upper)
        stretch->start = found.stretch;
    out << QStringLiteral("Start: ") << Lines::offsetSummary(found);
    // An ambiguous match only gives a warning; the start values set above stay.
    if (found.ambiguous)
        err << QStringLiteral("glimmerline-sim: warning: --shift auto: %1").arg(found.message) << Qt::endl;
}

int FitRunner::run()
{
    // Must come first, as everything below dereferences options.fit.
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
        // An unreadable spectrum ends with the same status as bad options. No result file has been
        // touched at this point.
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }
    if (!problem.measured.axisNote.isEmpty())
        err << QStringLiteral("glimmerline-sim: note: ") << problem.measured.axisNote << Qt::endl;
    reportDroppedRows(problem, err);
    // Has to stand between reading and fitting: it takes the peaks from problem.measured and
    // changes the start values that Fit::run begins with.
    if (request.shift.trimmed() == QLatin1String("auto") || request.stretch.trimmed() == QLatin1String("auto"))
        startFromFoundOffset(request, problem);

    Fit::Result result;
    // The handlers decide the exit status. A RunError, caught ahead of Fit::Error, and exhausted
    // memory count as a failed run, and the remaining Fit::Error cases count as a usage error.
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
    // Both reports are complete in memory before writeSet is called. A run named ar gives
    // ar_fit.json and ar_fit.dat.
    if (WholeFile::writeSet({{base + QStringLiteral("_fit.json"), QByteArray::fromStdString(Fit::reportJson(result))},
                             {base + QStringLiteral("_fit.dat"), QByteArray::fromStdString(Fit::reportTable(result))}},
                            &failedFile, &reason)
        != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(failedFile, reason) << Qt::endl;
        return ExitRunFailed;
    }
    out << Fit::summary(result) << Qt::flush;
    // By now the files are written and the summary is printed, whatever the verdict. A result that
    // is not trusted only adds its reason on the error stream and changes the exit status.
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
        curve = Fit::makeResponse(
            {request.lampFile, request.radianceFile, request.smoothingNm, request.instrumentFwhm});
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }
    // The second file is not attempted once the first has failed. writeFile has already printed
    // the reason, so only the status is left to return.
    if (!writeFile(request.outputFile, Fit::responseTable(curve.x, curve.r))
        || !writeFile(request.rawOutputFile, Fit::responseTable(curve.x, curve.raw)))
        return ExitRunFailed;
    out << QStringLiteral("Response of %1 points written to %2").arg(curve.x.size()).arg(request.outputFile);
    if (curve.outsideRadiance > 0)
        out << QStringLiteral("; %1 lamp points beyond the radiance table left out").arg(curve.outsideRadiance);
    out << Qt::endl;
    const QString width = QString::number(curve.smoothingNm, 'g', 6);
    // Zero is tested first, so that an unsmoothed curve is not described by a width. Then comes a
    // width the user asked for, and what remains is the width derived from the instrument, printed
    // with its origin.
    if (curve.smoothingNm == 0)
        out << "Not smoothed (--response-smoothing 0)";
    else if (request.smoothingNm)
        out << QStringLiteral("Smoothed over %1 nm FWHM (--response-smoothing)").arg(width);
    else
        out << QStringLiteral("Smoothed over %1 nm FWHM: 3 x the instrument width %2 nm (%3)")
                   .arg(width, QString::number(curve.instrumentNm, 'g', 6),
                        curve.instrumentFromPixels ? QStringLiteral("3 pixel steps; give --gaussian for yours")
                                                   : QStringLiteral("--gaussian"));
    out << QStringLiteral("; the plain ratio written to %1").arg(request.rawOutputFile) << Qt::endl;
    return ExitSuccess;
}

// Prints its own message on failure, so callers need only pick an exit status.
bool FitRunner::writeFile(const QString &fileName, const std::string &contents)
{
    QString reason;
    // The explicit size copies the whole string, even if it holds zero bytes.
    const QByteArray bytes(contents.data(), qsizetype(contents.size()));
    if (WholeFile::write(fileName, bytes, &reason) != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(fileName, reason) << Qt::endl;
        return false;
    }
    return true;
}
