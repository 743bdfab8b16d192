/*
 * Declares, checks and stores the options for work on many spectra: conversion, batch fits, their
 * parts and the merge. Parsing first reads the values that several modes share, then rejects
 * combinations that do not belong together, and only then reads the settings of a batch fit. The
 * parsing functions return an empty text for success and otherwise the message for the user, and
 * the first problem found ends the parsing. A separate digest of the options identifies the parts
 * that belong to one batch.
 */
#include "ManySpectraOptions.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

const QString convertName = QStringLiteral("convert");
const QString outputName = QStringLiteral("output");
const QString axisUnitName = QStringLiteral("axis-unit");
const QString binRowsName = QStringLiteral("bin-rows");
const QString rowsName = QStringLiteral("rows");
const QString framesName = QStringLiteral("frames");
const QString spectraName = QStringLiteral("spectra");
const QString partName = QStringLiteral("part");
const QString eachReportName = QStringLiteral("each-report");
const QString mergeBatchName = QStringLiteral("merge-batch");

QString parseRangeOption(const QCommandLineParser &parser, const QString &name,
                         std::optional<MeasuredSpectrum::IndexRange> &range)
{
    // An absent option is no error and leaves range as it was.
    if (!parser.isSet(name))
        return QString();
    range = MeasuredSpectrum::parseRange(parser.value(name));
    if (!range)
        return QStringLiteral("--%1 needs a range A-B of numbers from 1 with A <= B, not '%2'.").arg(name, parser.value(name));
    return QString();
}

QString parseSetOptions(const QCommandLineParser &parser, MeasuredSpectrum::SetOptions &set)
{
    // Without --axis-unit, set.unit keeps its default. The names are compared exactly, so NM is
    // refused.
    if (parser.isSet(axisUnitName)) {
        const QString unit = parser.value(axisUnitName);
        if (unit == QLatin1String("nm"))
            set.unit = MeasuredSpectrum::AxisUnit::Nanometre;
        else if (unit == QLatin1String("angstrom"))
            set.unit = MeasuredSpectrum::AxisUnit::Angstrom;
        else if (unit == QLatin1String("um"))
            set.unit = MeasuredSpectrum::AxisUnit::Micrometre;
        else
            return QStringLiteral("--axis-unit needs nm, angstrom or um, not '%1'.").arg(unit);
    }
    if (parser.isSet(binRowsName)) {
        // Text that is not a number becomes 0 here.
        set.binRows = parser.value(binRowsName).toInt(); // checked with the other numbers
    }
    if (QString problem = parseRangeOption(parser, rowsName, set.rows); !problem.isEmpty())
        return problem;
    return parseRangeOption(parser, framesName, set.frames);
}

} // namespace

void declareManySpectraOptions(OptionList &options)
{
    options.addOption({convertName,
                       QStringLiteral("Write what the reader reads from the measured FILE (text, SPE, SIF, "
                                      "frame-per-row text) to --output as CSV: wavelength_nm (or pixel) and one "
                                      "column per spectrum, headed by its label."),
                       QStringLiteral("FILE")});
    // --output is declared with --import-nist; --convert writes there too.
    options.addOption({axisUnitName,
                       QStringLiteral("The unit of the measured file's wavelengths: nm (default), angstrom or um."),
                       QStringLiteral("UNIT")});
    options.addOption({binRowsName, QStringLiteral("Sum N neighbouring rows of each camera frame into one spectrum."),
                       QStringLiteral("N")});
    options.addOption({rowsName, QStringLiteral("Only rows A to B (from 1) of each camera frame."), QStringLiteral("A-B")});
    options.addOption({framesName, QStringLiteral("Only frames A to B (from 1) of a camera file."), QStringLiteral("A-B")});
    options.addOption({spectraName,
                       QStringLiteral("Fit every spectrum of every file given to --fit (all), or those whose labels "
                                      "are listed (comma-separated; A-B for a range of column numbers). Writes "
                                      "NAME_batch.csv with one row per spectrum. Exit status 1 when any failed."),
                       QStringLiteral("all|LIST")});
    options.addOption({partName,
                       QStringLiteral("Fit only the I-th of N near-equal parts of the selected spectra and write "
                                      "NAME_batch.part-I-of-N.csv."),
                       QStringLiteral("I/N")});
    options.addOption({eachReportName, QStringLiteral("With a batch fit, also write each spectrum's fit report.")});
    options.addOption({mergeBatchName,
                       QStringLiteral("Join NAME_batch.part-I-of-N.csv, I = 1 to N, into NAME_batch.csv."),
                       QStringLiteral("NAME")});
}

QString batchFingerprint(const QCommandLineParser &parser, const OptionList &options)
{
    // What the options are, whatever their order or form (the flat one or a
    // command's), leaving out what differs between the parts of one batch
    // or does not change its rows.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A zero byte ends each text, so that neighbouring texts cannot run together: ab, c and a, bc
    // would otherwise give the same digest. The length of 1 is needed because the view would be
    // empty if the literal were read as a C string.
    const auto add = [&hash](const QString &text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    };
    // Walking the declared options, not the command line, makes the order in which options were
    // typed irrelevant. The values of a repeated option and the positional arguments still count
    // in the order given.
    for (const QCommandLineOption &option : options.options) {
        // An option may have several names, and the last one stands for it whichever was typed.
        const QString name = option.names().last();
        if (name == partName || name == QLatin1String("quiet") || name == eachReportName || !parser.isSet(name))
            continue;
        add(QStringLiteral("--") + name);
        for (const QString &value : parser.values(name))
            add(value);
    }
    for (const QString &operand : parser.positionalArguments())
        add(operand);
    // The first 16 hexadecimal digits, 64 bits of the hash, are kept.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QString parseManySpectraOptions(const QCommandLineParser &parser, bool fitting, bool searchingLines,
                                ManySpectraOptions &options)
{
    // Options may be partly filled when a message is returned, so a caller must not use them then.
    if (QString problem = parseSetOptions(parser, options.set); !problem.isEmpty())
        return problem;
    if (parser.isSet(convertName)) {
        if (!parser.isSet(outputName))
            return QStringLiteral("--convert needs --output FILE.");
        options.convert = ConvertRequest{parser.value(convertName), parser.value(outputName)};
    }
    if (parser.isSet(mergeBatchName))
        options.mergeBatch = parser.value(mergeBatchName);

    // Set from the two requests stored above, so it has to follow them.
    const bool converting = options.convert.has_value() || options.mergeBatch.has_value();
    for (const QString &name : {spectraName, partName, eachReportName})
        if (parser.isSet(name) && !fitting)
            return QStringLiteral("--%1 is only used with --fit.").arg(name);
    // A merge alone does not allow these options, since it joins finished tables and reads no
    // measured file.
    if (!fitting && !searchingLines && !options.convert) {
        for (const QString &name : {axisUnitName, binRowsName, rowsName, framesName})
            if (parser.isSet(name))
                return QStringLiteral("--%1 is only used with --fit, --boltzmann or --convert.").arg(name);
    }
    if (fitting && converting)
        return QStringLiteral("--fit cannot be combined with --convert or --merge-batch.");
    if (options.convert && options.mergeBatch)
        return QStringLiteral("--convert and --merge-batch are separate runs.");

    if (fitting) {
        // Positional arguments are taken as measured files only for a fit. A single one is enough
        // to make batch() true.
        options.moreFiles = parser.positionalArguments();
        if (parser.isSet(spectraName)) {
            options.spectra = parser.value(spectraName).trimmed();
            // An empty value is refused here, because spectra being set is by itself what makes
            // the run a batch.
            if (options.spectra->isEmpty())
                return QStringLiteral("--spectra needs 'all' or a list of spectrum labels.");
        }
        options.eachReport = parser.isSet(eachReportName);
        if (parser.isSet(partName)) {
            // At most six digits each, so both numbers fit an int. The pattern covers the whole
            // trimmed value, so 3/8x does not match.
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$"));
            const QRegularExpressionMatch match = pattern.match(parser.value(partName).trimmed());
            if (match.hasMatch()) {
                options.partIndex = match.captured(1).toInt();
                options.partCount = match.captured(2).toInt();
            }
            // 3/8 passes with index 3 and count 8, while 0/4 and 5/4 are refused. A count of 0 is
            // refused as well, since no index from 1 can be within it. Without --part both stay 0,
            // and even 1/1 makes the run a batch.
            if (!match.hasMatch() || options.partIndex < 1 || options.partIndex > options.partCount)
                return QStringLiteral("--part needs I/N with 1 <= I <= N, not '%1'.").arg(parser.value(partName));
        }
    }
    return QString();
}
