/*
 * Converts one measured file into a CSV table with the axis in the first column and one column per
 * spectrum. The reader applies the selection options, the whole text is then built in memory, and
 * only after that is the output written. A read failure therefore never touches the output file.
 */
#include "ConvertCommand.h"

#include "Plural.h"
#include "RunOptions.h"
#include "WholeFile.h"

#include <QFileInfo>

#include <charconv>

namespace {

// The shortest text that reads back as the same double.
void appendNumber(QByteArray &text, double value)
{
    // The longest shortest-form double takes 24 characters, so 32 always suffice and the result
    // needs no error check. No terminating zero is written, hence the explicit length. The decimal
    // sign is a point in every locale, which leaves the comma free as separator.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, qsizetype(result.ptr - buffer));
}

// A label holding a comma or a quote is quoted as CSV does.
QByteArray csvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n')) {
        // Inner quotes are doubled before the outer ones are added, or those would be doubled too:
        // a"b becomes "a""b".
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

// Counts stored as float32 in their shortest float form (906.4, not
// 906.4000244140625): the same number, as the camera software prints it.
void appendCount(QByteArray &text, double value, bool float32)
{
    const float single = float(value);
    // The short form is used only when the value survives the trip through float unchanged;
    // otherwise digits would be lost, so it is written as a double.
    if (!float32 || double(single) != value) {
        appendNumber(text, value);
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, single);
    text.append(buffer, qsizetype(result.ptr - buffer));
}

} // namespace

QByteArray spectrumSetCsv(const MeasuredSpectrum::SpectrumSet &set)
{
    QByteArray text = set.axis == MeasuredSpectrum::AxisKind::Pixel ? "pixel" : "wavelength_nm";
    for (const MeasuredSpectrum::LabelledSpectrum &spectrum : set.spectra)
        text += ',' + csvField(spectrum.label);
    text += '\n';
    // Ten bytes per number is an estimate that saves repeated growth: 1000 points of 3 spectra
    // reserve 40000 bytes. Longer text still fits, as appending grows the array.
    text.reserve(text.size() + qsizetype(set.x.size() * (set.spectra.size() + 1) * 10));
    for (std::size_t i = 0; i < set.x.size(); ++i) {
        appendNumber(text, set.x[i]);
        for (const MeasuredSpectrum::LabelledSpectrum &spectrum : set.spectra) {
            text += ',';
            // Indexed by the position on the shared axis, so each spectrum needs at least as many
            // counts as there are axis points.
            appendCount(text, spectrum.y[i], set.float32Counts);
        }
        text += '\n';
    }
    return text;
}

int runConvert(const ManySpectraOptions &options, bool quiet, QTextStream &out, QTextStream &err)
{
    // Requires that a conversion was asked for; the request is read without a test.
    const ConvertRequest &request = *options.convert;
    MeasuredSpectrum::SpectrumSet set;
    try {
        set = MeasuredSpectrum::readSet(request.input, options.set);
    } catch (const MeasuredSpectrum::ReadError &error) {
        err << error.what() << Qt::endl;
        return ExitUsageError;
    }
    if (!set.axisNote.isEmpty())
        err << QStringLiteral("glimmerline-sim: note: ") << set.axisNote << Qt::endl;
    QString reason;
    if (WholeFile::write(request.output, spectrumSetCsv(set), &reason) != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(request.output, reason) << Qt::endl;
        return ExitRunFailed;
    }
    // The summary quotes the first and last axis values, so the set must hold at least one point.
    if (!quiet)
        out << QStringLiteral("%1 (%2): %3 of %4 points, %5 to %6 %7, written to %8")
                   .arg(QFileInfo(request.input).fileName(), set.format)
                   .arg(spectrumCount(set.spectra.size()))
                   .arg(set.x.size())
                   .arg(set.x.front(), 0, 'g', 10)
                   .arg(set.x.back(), 0, 'g', 10)
                   .arg(set.axis == MeasuredSpectrum::AxisKind::Pixel ? QStringLiteral("(pixels)") : QStringLiteral("nm"),
                        request.output)
            << Qt::endl;
    return ExitSuccess;
}
