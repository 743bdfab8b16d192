/*
 * Takes a measured spectrum through peak analysis to a Boltzmann plot, three output files and an
 * exit status. The form fields and the request are merged into one analysis input, the line lists
 * and the spectrum are added, and the analysed peaks are narrowed to a selection from which the
 * plot is made. The files and the summary are written before the temperature is judged, so a run
 * that ends without a usable temperature still leaves its peaks to inspect.
 */
#include "BoltzmannRunner.h"

#include "Fit.h"
#include "LineAnalysis.h"
#include "LineReport.h"
#include "MeasuredSpectrum.h"
#include "Plural.h"
#include "SpectrumSet.h"
#include "TemperatureText.h"
#include "WholeFile.h"

#include <cmath>
#include <limits>

namespace {

// Thrown by the helpers below and caught in run(), which puts the program name in front. It has no
// base class, so a handler for std::exception would not catch it.
struct UsageError
{
    QString message;
};

// A form field read as a number; empty means the default.
double numberOption(const QString &text, const char *option, double fallback)
{
    // The fallback is returned as it is, so it may be a NaN even though a typed one is refused
    // below.
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw UsageError{QStringLiteral("--%1 needs a number, not '%2'.").arg(QString::fromLatin1(option), text)};
    return value;
}

// Candidates are weighted at this temperature when none is given.
constexpr double defaultTemperature = 10000;

// Stops at the first field that is wrong, so one message is given per run even when several fields
// are bad.
Lines::AnalysisInput analysisInput(const FormInputs &inputs, const BoltzmannRequest &request)
{
    Lines::AnalysisInput input;
    input.shape.gaussian = numberOption(inputs.gaussian, "gaussian", 0);
    input.shape.lorentzian = numberOption(inputs.lorentzian, "lorentzian", 0);
    input.shape.squareWidth = numberOption(inputs.square, "square", 0);
    input.shape.broadening = numberOption(inputs.scaleFactor, "scale-factor", 0);
    input.shape.dopplerTemp = numberOption(inputs.dopplerTemp, "doppler-temp", 300);
    input.shape.dopplerMass = numberOption(inputs.dopplerMass, "doppler-mass", 14);
    // A blank field has already become 14 by now, so only a typed zero or negative mass gets here.
    if (!(input.shape.dopplerMass > 0))
        throw UsageError{QStringLiteral("--doppler-mass needs a positive mass, not '%1'.").arg(inputs.dopplerMass)};
    // NaN stands for an end of the range that was not given. It cannot be mistaken for input,
    // because numberOption refuses everything that is not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    input.rangeBegin = numberOption(inputs.begin, "begin", nan);
    input.rangeEnd = numberOption(inputs.end, "end", nan);
    input.temperature = defaultTemperature;
    // Only the first temperature counts. It goes through the same conversion as the engine's text,
    // so it follows the user's locale and 1.5 with electronvolt set gives 17400. Text that is no
    // number comes back as 0 and is refused by the test below.
    if (!inputs.temperatures.isEmpty() && !inputs.temperatures.first().trimmed().isEmpty())
        input.temperature =
            QString::fromStdString(temperatureText(inputs.temperatures.first(), inputs.electronvolt)).toDouble();
    if (!(input.temperature > 0))
        throw UsageError{QStringLiteral("--temperature needs a positive temperature.")};
    input.threshold = request.threshold;
    input.shift = request.shift;
    input.stretch = request.stretch;
    input.findShift = request.findShift;
    input.findStretch = request.findStretch;
    input.responseFile = request.responseFile;
    return input;
}

} // namespace

BoltzmannRunner::BoltzmannRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

int BoltzmannRunner::run()
{
    // The caller must have made sure that a Boltzmann request is present, since it is read without
    // a test.
    const BoltzmannRequest &request = *options.boltzmann;
    Lines::AnalysisInput input;
    // Everything that depends on what the user supplied is read in this block, and each failure
    // caught here ends with the usage status before any analysis starts.
    try {
        input = analysisInput(options.inputs, request);
        // The form's own list comes first and the extra ones follow in the order given.
        input.lines = Lines::readLists(QStringList{options.inputs.inputFile} + request.extraLists);
        // The fit's reader and selection: a column of a text file, or the one
        // spectrum of a camera file left by --frames, --rows and --bin-rows.
        input.measured = MeasuredSpectrum::readOne(request.measuredFile, request.column, options.many.set);
    } catch (const UsageError &error) {
        err << "glimmerline-sim: " << error.message << Qt::endl;
        return ExitUsageError;
    } catch (const Fit::Error &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    } catch (const MeasuredSpectrum::ReadError &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }

    if (!input.measured.axisNote.isEmpty())
        err << QStringLiteral("glimmerline-sim: note: ") << input.measured.axisNote << Qt::endl;

    Lines::Analysis analysis;
    // A run error or a lack of memory means the run failed, while a plain Fit::Error is put down
    // to the input. The handler for RunError stands first so that it keeps its own status even
    // where a RunError is also an Error.
    try {
        analysis = Lines::analyse(input);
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

    Lines::BoltzmannSelection selection;
    selection.species = request.species;
    selection.energyForm = request.energyForm;
    for (const double wavelength : request.excludedLines) {
        // A negative row means that no line lies near enough. That is worth a warning and no more:
        // the other exclusions still apply and the plot is made.
        const int row = Lines::rowAtWavelength(analysis, wavelength);
        if (row < 0) {
            err << QStringLiteral("glimmerline-sim: warning: --exclude-line %1: no identified line within 0.1 nm "
                                  "of it; nothing left out for it.")
                       .arg(wavelength)
                << Qt::endl;
            continue;
        }
        selection.excludedRows.push_back(row);
    }
    // An empty species leaves the choice to the plot and needs no check. A named one is checked
    // before anything is written, so a misspelt name leaves no files behind.
    if (!selection.species.isEmpty() && !Lines::speciesOf(analysis).contains(selection.species)) {
        err << QStringLiteral("glimmerline-sim: --boltzmann-species %1: no line of it was identified; found: %2.")
                   .arg(selection.species, Lines::speciesOf(analysis).join(QStringLiteral(", ")))
            << Qt::endl;
        return ExitUsageError;
    }
    const Lines::BoltzmannPlotData plot = Lines::boltzmannPlot(analysis, selection);

    const QString base = options.inputs.runName;
    // The chain stops at the first file that fails, and files written before it stay where they
    // are.
    if (!writeFile(base + QStringLiteral("_lines.csv"), Lines::linesCsv(analysis, plot))
        || !writeFile(base + QStringLiteral("_boltzmann.csv"), Lines::boltzmannCsv(analysis, plot))
        || !writeFile(base + QStringLiteral("_boltzmann.json"), Lines::boltzmannJson(analysis, plot)))
        return ExitRunFailed;

    // Unidentified peaks are what remains after these two counts, so a row with any other status
    // falls among them: 12 peaks with 7 identified and 2 blends leave 3. The size is cast to int
    // below to keep that subtraction signed.
    int identified = 0, blends = 0;
    for (const Lines::IdentifiedPeak &row : analysis.rows) {
        identified += row.status == Lines::Status::Identified ? 1 : 0;
        blends += row.status == Lines::Status::Blend ? 1 : 0;
    }
    out << QStringLiteral("%1: %2 identified, %3, %4 unidentified (noise %5)\n")
               .arg(countOf(analysis.rows.size(), QStringLiteral("peak"), QStringLiteral("peaks")))
               .arg(identified)
               .arg(countOf(std::size_t(blends), QStringLiteral("blend"), QStringLiteral("blends")))
               .arg(int(analysis.rows.size()) - identified - blends)
               .arg(analysis.noise, 0, 'g', 4)
        << Lines::offsetSummary(analysis.offset) << Lines::boltzmannSummary(plot) << Qt::flush;
    // An ambiguous offset is only pointed out; the exit status does not depend on it.
    if (analysis.offset.ambiguous)
        err << QStringLiteral("glimmerline-sim: warning: --shift auto: %1").arg(analysis.offset.message) << Qt::endl;
    if (!plot.fit.valid) {
        err << plot.fit.message << Qt::endl;
        return ExitRunFailed;
    }
    // A valid fit can still carry an error too large for its temperature to mean anything. The
    // summary has been printed by then, so this message and the status are what tell a script not
    // to use the number.
    if (Fit::undeterminedValue("temperature", plot.fit.temperature, plot.fit.temperatureError)) {
        err << QStringLiteral("glimmerline-sim: Not determined by the data: temperature (%1 ± %2 K).")
                   .arg(plot.fit.temperature, 0, 'g', 5)
                   .arg(plot.fit.temperatureError, 0, 'g', 3)
            << Qt::endl;
        return ExitRunFailed;
    }
    return ExitSuccess;
}

bool BoltzmannRunner::writeFile(const QString &fileName, const std::string &contents)
{
    QString reason;
    // The length is passed along, so the contents are copied whole even if they hold a zero byte.
    const QByteArray bytes(contents.data(), qsizetype(contents.size()));
    if (WholeFile::write(fileName, bytes, &reason) != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(fileName, reason) << Qt::endl;
        return false;
    }
    return true;
}
