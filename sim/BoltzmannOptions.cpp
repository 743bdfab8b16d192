/*
 * Declares the command-line options of the Boltzmann plot and turns them into a request for the
 * runner. Parsing takes one of two paths: without --boltzmann it only looks for options that make
 * no sense alone, and with it the request is filled in. The offsets are range-checked here on both
 * paths, while the other numbers are converted on the strength of an earlier check. A request is
 * handed over only when nothing was refused, so a caller has to look at the refusal first.
 */
#include "BoltzmannOptions.h"

#include <QCommandLineParser>

#include <cmath>
#include <optional>
#include <tuple>


namespace {

// Declaration and lookup share these constants. A misspelt name would not fail to compile:
// QCommandLineParser only warns about an undeclared option and treats it as not given.
const QString boltzmannName = QStringLiteral("boltzmann");
const QString excludeName = QStringLiteral("exclude-line");
const QString extraListName = QStringLiteral("extra-list");
const QString speciesName = QStringLiteral("boltzmann-species");
const QString energyName = QStringLiteral("energy-calibrated");
const QString thresholdName = QStringLiteral("peak-threshold");
const QString shiftName = QStringLiteral("shift");
const QString stretchName = QStringLiteral("stretch");

// A number within limit of zero, or auto: whether auto, or what is wrong.
std::optional<bool> readOffset(const QString &text, const QString &name, double limit, double &value, QString *problem)
{
    // For auto the value is left untouched, so the caller's starting number stands.
    if (text.trimmed() == QLatin1String("auto"))
        return true;
    // This conversion follows the C locale whatever the user's own is, so 0.5 is read and 0,5 is
    // refused.
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    // The limit itself is allowed: with 0.01, both 0.01 and -0.01 pass and 0.02 is refused. Text
    // such as "nan" or "inf" does convert, which is why finiteness is tested apart from ok.
    if (!ok || !std::isfinite(value) || !(std::abs(value) <= limit)) {
        *problem = QStringLiteral("--%1 needs auto or a number from -%2 to %2, not '%3'.").arg(name).arg(limit).arg(text);
        return std::nullopt;
    }
    return false;
}

} // namespace

void declareBoltzmannOptions(OptionList &options)
{
    options.addOption({boltzmannName,
                       QStringLiteral("Find the peaks of the measured spectrum in FILE, name them from the line "
                                      "list(s) and make the Boltzmann plot, instead of running the panels. "
                                      "Takes the instrument options; the first --temperature (default 10000 K) "
                                      "weights the candidates. Writes NAME_lines.csv, NAME_boltzmann.csv and "
                                      "NAME_boltzmann.json. Exit status: 0 with a temperature, 1 with fewer "
                                      "than three usable lines, 2 for a usage error or an unreadable file."),
                       QStringLiteral("FILE")});
    options.addOption({excludeName,
                       QStringLiteral("With --boltzmann: leave the line listed nearest to NM out of the plot "
                                      "(repeatable)."),
                       QStringLiteral("NM")});
    options.addOption({extraListName,
                       QStringLiteral("With --boltzmann: one more line list to name peaks from (repeatable)."),
                       QStringLiteral("FILE")});
    options.addOption({speciesName,
                       QStringLiteral("With --boltzmann: the species of the plot (default: the one with most "
                                      "identified lines)."),
                       QStringLiteral("NAME")});
    // The one option here without a value name, which makes it a plain switch: it is read with
    // isSet and takes no argument.
    options.addOption({energyName,
                       QStringLiteral("With --boltzmann: the spectrum is in energy units, not photon counts; "
                                      "plot ln(area*lambda/(g*A)).")});
    options.addOption({shiftName,
                       QStringLiteral("With --boltzmann or --fit (its start, or held value): the measured axis is off "
                                      "by NM (a listed line at lambda appears at lambda + NM), or auto: found from "
                                      "the strongest peaks against the list, saying when another offset fits "
                                      "nearly as well."),
                       QStringLiteral("NM|auto")});
    options.addOption({stretchName,
                       QStringLiteral("With --boltzmann or --fit: the measured axis is stretched by S about the "
                                      "middle of the range (lambda + S (lambda - middle)), or auto: found with the "
                                      "shift."),
                       QStringLiteral("S|auto")});
    options.addOption({thresholdName,
                       QStringLiteral("With --boltzmann: how many noise standard deviations a peak must stand "
                                      "out (default 5)."),
                       QStringLiteral("N")});
}

BoltzmannParse parseBoltzmannOptions(const QCommandLineParser &parser)
{
    BoltzmannParse parse;
    if (!parser.isSet(boltzmannName)) {
        // The loop does not stop at the first hit, so with several stray options the last in this
        // order is named: --exclude-line together with --peak-threshold reports --peak-threshold.
        // A refusal from the offsets below replaces it.
        for (const QString &name : {excludeName, extraListName, speciesName, energyName, thresholdName})
            if (parser.isSet(name))
                parse.refusal = QStringLiteral("--%1 is only used with --boltzmann.").arg(name);
        // The fit takes the offset as its start.
        for (const QString &name : {shiftName, stretchName}) {
            if (!parser.isSet(name))
                continue;
            if (!parser.isSet(QStringLiteral("fit"))) {
                parse.refusal = QStringLiteral("--%1 is only used with --fit or --boltzmann.").arg(name);
                return parse;
            }
            // The number is dropped after the call, which is made for its check alone: a shift may
            // reach 1 nm either way, a stretch 0.01.
            double value = 0;
            if (!readOffset(parser.value(name), name, name == shiftName ? 1.0 : 0.01, value, &parse.refusal))
                return parse;
        }
        return parse;
    }
    BoltzmannRequest request;
    // For an option given more than once, value() returns the last one and values() returns them
    // all, which is what makes the lists repeatable.
    request.measuredFile = parser.value(boltzmannName);
    request.extraLists = parser.values(extraListName);
    request.species = parser.value(speciesName);
    request.energyForm = parser.isSet(energyName);
    request.responseFile = parser.value(QStringLiteral("response"));
    // The numbers were checked with the runner's other numeric options.
    if (parser.isSet(QStringLiteral("column")))
        request.column = parser.value(QStringLiteral("column")).toInt();
    // Text that is no number would silently become 0 here, so the earlier check has to cover this
    // option, --column and --peak-threshold.
    for (const QString &text : parser.values(excludeName))
        request.excludedLines.push_back(text.trimmed().toDouble());
    if (parser.isSet(thresholdName))
        request.threshold = parser.value(thresholdName).trimmed().toDouble();
    // Each tuple carries pointers into the request, so the loop writes straight into its fields. A
    // shift of 0.2 sets shift to 0.2 and findShift to false; auto leaves shift at 0 and sets
    // findShift to true.
    for (const auto &[name, limit, value, found] :
         {std::make_tuple(shiftName, 1.0, &request.shift, &request.findShift),
          std::make_tuple(stretchName, 0.01, &request.stretch, &request.findStretch)}) {
        if (!parser.isSet(name))
            continue;
        const std::optional<bool> automatic = readOffset(parser.value(name), name, limit, *value, &parse.refusal);
        if (!automatic)
            return parse;
        *found = *automatic;
    }
    // Copied over only after both offsets have passed, so the early return above leaves a refusal
    // and no request.
    parse.request = request;
    return parse;
}
