/*
 * Turns a measured file into spectra on one ascending axis, whether it holds camera frames or
 * columns of text. The content decides the path: a peek at the first bytes sends the file to a
 * camera reader and fromFrames, or else to fromText. Camera data is first selected, binned and
 * labelled, then its axis is put in order and its values are checked. Wavelengths are scaled to
 * nanometres last, and pixel axes are left alone. For a single fit, readOne takes the same path
 * for camera files but reads a chosen column of a text file directly. Problems with a file surface
 * as ReadError.
 */
#include "SpectrumSet.h"

#include "CameraFormats.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace MeasuredSpectrum {

namespace Camera {

// Returns a pointer into data, not a copy, after checking that the whole stretch lies inside the
// file. The length is compared with what remains after the offset, because offset + length could
// wrap around for huge values from a header. With 100 bytes, offset 90 and length 20 fail, since
// 20 > 10.
const char *Bytes::at(std::uint64_t offset, std::uint64_t length, const char *what) const
{
    if (offset > size() || length > size() - offset)
        fail(QStringLiteral("it ends before %1 (%2 bytes at byte %3 of %4)")
                 .arg(QLatin1String(what))
                 .arg(length)
                 .arg(offset)
                 .arg(size()));
    return data.constData() + offset;
}

// Never returns normally, so at() reaches its pointer arithmetic only when its check has passed.
void Bytes::fail(const QString &problem) const
{
    throw ReadError(QStringLiteral("%1 cannot be read: %2").arg(name, problem).toStdString());
}

} // namespace Camera

namespace {

using Camera::Frames;

// Enough of the start of a file to tell the formats apart; frame-per-row
// text may carry a long header before its intensity label.
constexpr qint64 sniffBytes = 4100;
constexpr qint64 textHeaderBytes = 256 * 1024;

// Factor that takes a wavelength in the given unit to nanometres: 5000 angstrom times 0.1 is 500
// nm.
double unitFactor(AxisUnit unit)
{
    switch (unit) {
    case AxisUnit::Angstrom: return 0.1;
    case AxisUnit::Micrometre: return 1000;
    case AxisUnit::Nanometre: break;
    }
    return 1;
}

// Only the start of the range is tested. With 5 rows, 6-10 is refused but 3-10 passes, and
// selectRows then uses rows 3 to 5. An absent range always passes.
void checkRange(const std::optional<IndexRange> &range, int count, const char *option, const char *what,
                const QString &displayName)
{
    if (range && range->first > count)
        throw ReadError(QStringLiteral("--%1 %2-%3: %4 holds %5 %6")
                            .arg(QLatin1String(option))
                            .arg(range->first)
                            .arg(range->last)
                            .arg(displayName)
                            .arg(count)
                            .arg(QLatin1String(what))
                            .toStdString());
}

QString rowsLabel(int frame, int firstRow, int lastRow)
{
    if (firstRow == lastRow)
        return QStringLiteral("%1:%2").arg(frame).arg(firstRow);
    return QStringLiteral("%1:%2-%3").arg(frame).arg(firstRow).arg(lastRow);
}

// Selects frames and rows, sums binned rows and labels what remains.
std::vector<LabelledSpectrum> selectRows(Frames &frames, const SetOptions &options, const QString &displayName)
{
    checkRange(options.frames, frames.frameCount, "frames", "frames", displayName);
    checkRange(options.rows, frames.rowCount, "rows", "rows per frame", displayName);
    std::vector<LabelledSpectrum> result;
    // The end is clamped because a range may run past the data. These counts only size the
    // reservation; the loops below do the selecting.
    const int frameCount = options.frames ? std::min(options.frames->last, frames.frameCount) - options.frames->first + 1
                                          : frames.frameCount;
    const int rowCount = options.rows ? std::min(options.rows->last, frames.rowCount) - options.rows->first + 1
                                      : frames.rowCount;
    // Rounds up so that a short last group is counted: 10 rows binned by 4 give (10 + 3) / 4 = 3
    // spectra. It divides by binRows, which readSet has already required to be at least 1.
    result.reserve(std::size_t(std::max(frameCount, 0)) * std::size_t((std::max(rowCount, 0) + options.binRows - 1) / options.binRows));
    const std::size_t width = frames.x.size();
    for (int f = 1; f <= frames.frameCount; ++f) {
        if (options.frames && !options.frames->contains(f))
            continue;
        LabelledSpectrum pending;
        for (int r = 1; r <= frames.rowCount; ++r) {
            if (options.rows && !options.rows->contains(r))
                continue;
            // Rows of all frames are numbered from 0 in one sequence, while f and r count from 1.
            // With 5 rows per frame, frame 2 row 3 is row 1 * 5 + 2 = 7.
            const double *row = frames.row(std::size_t(f - 1) * std::size_t(frames.rowCount) + std::size_t(r - 1));
            // An empty y marks the start of a group. As pending is created anew for each frame, a
            // group never sums rows of two frames.
            if (pending.y.empty()) {
                pending.frame = f;
                pending.firstRow = r;
                pending.y.assign(row, row + width);
            } else {
                for (std::size_t i = 0; i < width; ++i)
                    pending.y[i] += row[i];
            }
            pending.lastRow = r;
            // The selected rows are contiguous, so the distance between first and last row equals
            // the number summed.
            if (pending.lastRow - pending.firstRow + 1 == options.binRows) {
                pending.label = rowsLabel(f, pending.firstRow, pending.lastRow);
                result.push_back(std::move(pending));
                // A moved-from object has no guaranteed content, so it is replaced to make y empty
                // for the next group.
                pending = LabelledSpectrum();
            }
        }
        // A last group of fewer rows is kept, labelled by the rows it holds.
        if (!pending.y.empty()) {
            pending.label = rowsLabel(f, pending.firstRow, pending.lastRow);
            result.push_back(std::move(pending));
        }
    }
    return result;
}

SpectrumSet fromFrames(Frames frames, const QString &fileName, const SetOptions &options)
{
    const QString displayName = QFileInfo(fileName).fileName();
    SpectrumSet set;
    set.fileName = fileName;
    set.format = frames.format;
    set.axis = frames.axis;
    set.float32Counts = frames.float32Counts;
    // Must come before x is moved out below, because selectRows takes the row width from the size
    // of frames.x.
    set.spectra = selectRows(frames, options, displayName);
    set.x = std::move(frames.x);
    // A descending axis is turned round together with every spectrum, so that each value keeps its
    // wavelength. The first two points decide the direction, and the loop below verifies the rest.
    if (set.x.size() >= 2 && set.x[1] < set.x[0]) {
        std::reverse(set.x.begin(), set.x.end());
        for (LabelledSpectrum &spectrum : set.spectra)
            std::reverse(spectrum.y.begin(), spectrum.y.end());
    }
    // The negated comparison refuses equal neighbours and also NaN, for which every comparison is
    // false.
    for (std::size_t i = 1; i < set.x.size(); ++i)
        if (!(set.x[i] > set.x[i - 1]))
            throw ReadError(QStringLiteral("%1 cannot be read: its wavelength axis is not monotonic at pixel %2")
                                .arg(displayName)
                                .arg(i + 1)
                                .toStdString());
    // A calibration that reaches zero or below is a wrong one, not light.
    if (set.axis == AxisKind::Wavelength && !set.x.empty() && !(set.x.front() > 0))
        throw ReadError(QStringLiteral("%1 cannot be read: its wavelength calibration gives %2 nm at its first pixel; "
                                       "wavelengths are above 0")
                            .arg(displayName)
                            .arg(set.x.front(), 0, 'g', 6)
                            .toStdString());
    // Runs after binning, so it also catches a NaN from any summed row and a sum that overflowed.
    // Rows left out by the selection are not examined.
    for (const LabelledSpectrum &spectrum : set.spectra)
        for (std::size_t i = 0; i < spectrum.y.size(); ++i)
            if (!std::isfinite(spectrum.y[i]))
                throw ReadError(QStringLiteral("%1 cannot be read: spectrum %2 holds a value that is not a finite number at pixel %3")
                                    .arg(displayName, spectrum.label)
                                    .arg(i + 1)
                                    .toStdString());
    return set;
}

// Row and frame options are refused rather than ignored, since columns have neither. Each label is
// the column's number in the file: with firstColumn 2, the spectra are "2", "3" and so on.
SpectrumSet fromText(const QString &fileName, const SetOptions &options)
{
    if (options.rows || options.frames || options.binRows != 1)
        throw ReadError(QStringLiteral("%1 is a text file of columns: --rows, --frames and --bin-rows select rows of camera frames")
                            .arg(QFileInfo(fileName).fileName())
                            .toStdString());
    TextColumns table = readTextColumns(fileName, 0, options.leastPoints);
    SpectrumSet set;
    set.fileName = fileName;
    set.format = QStringLiteral("text");
    set.x = std::move(table.x);
    set.axisNote = table.axisNote;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        LabelledSpectrum spectrum;
        spectrum.label = QString::number(table.firstColumn + int(c));
        spectrum.y = std::move(table.columns[c]);
        set.spectra.push_back(std::move(spectrum));
    }
    return set;
}

} // namespace

// Copies the axis and the values, leaving the set intact. An index past the end makes at() throw
// std::out_of_range.
Spectrum SpectrumSet::spectrum(std::size_t i) const
{
    Spectrum result;
    result.fileName = fileName;
    result.x = x;
    result.y = spectra.at(i).y;
    result.axisNote = axisNote;
    return result;
}

SpectrumSet readSet(const QString &fileName, const SetOptions &options)
{
    const QString displayName = QFileInfo(fileName).fileName();
    if (options.binRows < 1)
        throw ReadError(QStringLiteral("--bin-rows needs 1 or more rows, not %1").arg(options.binRows).toStdString());
    if (QFileInfo(fileName).isDir())
        throw ReadError(QStringLiteral("Cannot read %1: it is a folder").arg(displayName).toStdString());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("Cannot read %1: %2").arg(displayName, file.errorString()).toStdString());
    // Peeking leaves the read position at the start, so readAll() below still returns the whole
    // file.
    const QByteArray start = file.peek(sniffBytes);

    SpectrumSet set;
    if (Camera::looksLikeSif(start) || Camera::looksLikeSpe(start)) {
        const QByteArray contents = file.readAll();
        const Camera::Bytes bytes(contents, displayName);
        set = fromFrames(Camera::looksLikeSif(start) ? Camera::readSif(bytes) : Camera::readSpe(bytes), fileName, options);
    } else if (Camera::looksLikeFramePerRowText(file.peek(textHeaderBytes))) {
        set = fromFrames(Camera::readFramePerRowText(file.readAll(), displayName), fileName, options);
    } else {
        // The text reader takes the file by name, so this handle is no longer needed.
        file.close();
        set = fromText(fileName, options);
    }
    if (set.spectra.empty())
        throw ReadError(QStringLiteral("%1: no spectrum is left after --rows and --frames").arg(displayName).toStdString());
    // The factor is positive, so the axis stays ascending. Pixel numbers have no unit and are not
    // scaled.
    if (set.axis == AxisKind::Wavelength && options.unit != AxisUnit::Nanometre) {
        const double factor = unitFactor(options.unit);
        for (double &x : set.x)
            x *= factor;
    }
    return set;
}

// A folder or a file that cannot be opened gives false instead of throwing, so readOne continues
// on its text path. The tests match those of readSet, and both must change together.
bool isCameraFile(const QString &fileName)
{
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.peek(sniffBytes);
    return Camera::looksLikeSif(start) || Camera::looksLikeSpe(start)
           || Camera::looksLikeFramePerRowText(file.peek(textHeaderBytes));
}

// yColumn matters only for text files; a camera file must come down to one spectrum through its
// options. For example, a single frame of 4 rows qualifies with binRows 4, but gives two spectra
// with binRows 2.
Spectrum readOne(const QString &fileName, int yColumn, const SetOptions &options, int leastPoints)
{
    const QString displayName = QFileInfo(fileName).fileName();
    if (!isCameraFile(fileName)) {
        if (options.rows || options.frames || options.binRows != 1)
            return readSet(fileName, options).spectrum(0); // refused there, by name
        Spectrum spectrum = read(fileName, yColumn, leastPoints);
        const double factor = unitFactor(options.unit);
        for (double &x : spectrum.x)
            x *= factor;
        return spectrum;
    }
    const SpectrumSet set = readSet(fileName, options);
    if (set.spectra.size() != 1)
        throw ReadError(QStringLiteral("%1 holds %2 spectra; a single fit takes one (choose it with --rows and "
                                       "--frames, or fit them all with --spectra all)")
                            .arg(displayName)
                            .arg(set.spectra.size())
                            .toStdString());
    if (set.axis == AxisKind::Pixel)
        throw ReadError(QStringLiteral("%1 carries no wavelength calibration: its axis is in pixels").arg(displayName).toStdString());
    // Checked here because readSet applies its own options.leastPoints to text files only.
    if (set.x.size() < std::size_t(leastPoints))
        throw ReadError(QStringLiteral("%1 holds %2 data points; a fit needs at least %3")
                            .arg(displayName)
                            .arg(set.x.size())
                            .arg(leastPoints)
                            .toStdString());
    return set.spectrum(0);
}

std::optional<IndexRange> parseRange(const QString &text)
{
    // At most 9 digits are accepted, so the largest number, 999999999, fits in a 32-bit int and
    // toInt() cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    IndexRange range;
    range.first = match.captured(1).toInt();
    // A lone number is a range of one: "7" becomes 7-7. The test below then refuses "0-4" and
    // "5-2".
    range.last = match.captured(2).isEmpty() ? range.first : match.captured(2).toInt();
    if (range.first < 1 || range.last < range.first)
        return std::nullopt;
    return range;
}

} // namespace MeasuredSpectrum
