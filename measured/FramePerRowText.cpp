#include "CameraFormats.h"

#include <QList>

#include <cmath>

// Text exports with one row per frame: "Key: value" header lines, one or
// more wavelength rows ("HRes Wavelength:" is the calibrated one), then
// "Raw Intensity:" and one row of counts per frame until a blank or text line.
namespace MeasuredSpectrum::Camera {
namespace {

const QByteArray intensityLabel = "Raw Intensity";
const QByteArray calibratedLabel = "HRes Wavelength";
const QByteArray wavelengthWord = "Wavelength";
constexpr int longestLabel = 80;

// The numbers of a row; nullopt-like empty result with ok = false when a
// field is not a number.
std::vector<double> numbers(const QByteArray &text, bool &ok)
{
    std::vector<double> values;
    ok = true;
    const QList<QByteArray> parts = text.simplified().replace(',', ' ').replace(';', ' ').split(' ');
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        bool partOk = false;
        const double value = part.toDouble(&partOk);
        if (!partOk || !std::isfinite(value)) {
            ok = false;
            return {};
        }
        values.push_back(value);
    }
    return values;
}

struct LabelledLine
{
    QByteArray label; // before the colon, trimmed; empty when the line has none
    QByteArray rest;  // after the colon, or the whole line
};

LabelledLine split(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || colon > longestLabel)
        return {QByteArray(), line};
    return {line.left(colon).trimmed(), line.mid(colon + 1)};
}

} // namespace

bool looksLikeFramePerRowText(const QByteArray &contents)
{
    return contents.contains(intensityLabel + ':') && contents.contains(wavelengthWord);
}

Frames readFramePerRowText(const QByteArray &contents, const QString &displayName)
{
    const auto fail = [&](const QString &problem) {
        throw ReadError(QStringLiteral("%1: %2").arg(displayName, problem).toStdString());
    };
    QList<QByteArray> lines = contents.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    std::vector<double> calibrated;
    std::vector<double> otherWavelengths;
    Frames frames;
    frames.format = QStringLiteral("frame-per-row text");
    qsizetype i = 0;
    // A label's numbers are on its line, or on the next line when its line has none.
    const auto rowAfterLabel = [&](const LabelledLine &labelled, qsizetype &index) {
        bool ok = false;
        std::vector<double> values = numbers(labelled.rest, ok);
        if (ok && values.empty() && index + 1 < lines.size()) {
            values = numbers(lines[index + 1], ok);
            if (ok && !values.empty())
                ++index;
        }
        if (!ok || values.empty())
            fail(QStringLiteral("line %1 (%2) holds no row of numbers").arg(index + 1).arg(QString::fromLatin1(labelled.label)));
        return values;
    };
    for (; i < lines.size(); ++i) {
        const LabelledLine labelled = split(lines[i]);
        if (labelled.label == intensityLabel)
            break;
        if (labelled.label == calibratedLabel)
            calibrated = rowAfterLabel(labelled, i);
        else if (labelled.label.endsWith(wavelengthWord) && otherWavelengths.empty())
            otherWavelengths = rowAfterLabel(labelled, i);
    }
    if (i == lines.size())
        fail(QStringLiteral("no line starts with 'Raw Intensity:'"));
    frames.x = calibrated.empty() ? otherWavelengths : calibrated;
    if (frames.x.empty())
        fail(QStringLiteral("no wavelength row comes before 'Raw Intensity:'"));

    // The counts may start on the label's line.
    const LabelledLine intensity = split(lines[i]);
    bool ok = false;
    std::vector<double> first = numbers(intensity.rest, ok);
    int rowCount = 0;
    if (ok && !first.empty()) {
        if (first.size() != frames.x.size())
            fail(QStringLiteral("its first row of counts holds %1 values for %2 wavelengths")
                     .arg(first.size())
                     .arg(frames.x.size()));
        frames.counts = std::move(first);
        rowCount = 1;
    }
    for (++i; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty() && rowCount > 0)
            break;
        if (lines[i].trimmed().isEmpty())
            continue;
        const std::vector<double> row = numbers(lines[i], ok);
        if (!ok)
            break;
        if (row.size() != frames.x.size())
            fail(QStringLiteral("line %1 holds %2 counts for %3 wavelengths").arg(i + 1).arg(row.size()).arg(frames.x.size()));
        frames.counts.insert(frames.counts.end(), row.begin(), row.end());
        ++rowCount;
    }
    if (rowCount == 0)
        fail(QStringLiteral("no row of counts follows 'Raw Intensity:'"));
    frames.frameCount = rowCount;
    frames.rowCount = 1;
    return frames;
}

} // namespace MeasuredSpectrum::Camera
