/*
 * Turns a text export of a spectrum into an ascending wavelength axis with one or more intensity
 * columns, and refuses files of another kind. readTextColumns() works in a fixed order: refuse a
 * database, read the lines, refuse a line list, parse the points, check their count, check the
 * axis, and reverse descending data. The count check must come before the axis check, which reads
 * the first and last point. Problems are thrown as ReadError with a message for the user. read()
 * hands camera files to their own reader and otherwise wraps readTextColumns() for a single
 * column.
 */
#include "MeasuredSpectrum.h"

#include "LineReader.h"
#include "SpectrumSet.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace MeasuredSpectrum {
namespace {

// Both markers are compared with the trimmed line, so blanks around them do not matter, but the
// rest must match exactly.
const std::string_view blockBegin = ">>>>>Begin Spectral Data<<<<<";
const std::string_view blockEnd = ">>>>>End Spectral Data<<<<<";

// Returns a view into the caller's text, not a copy, so the text must outlive the result.
std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The semicolon is also a delimiter: a line whose first semicolon field is empty therefore counts
// as a comment and is skipped, not reported.
bool isComment(std::string_view line)
{
    return !line.empty() && (line.front() == '#' || line.front() == '%' || line.front() == ';');
}

// Splits a data line at its delimiter. Semicolon and tab exports may use a
// decimal comma; with a comma delimiter only the decimal point is possible.
std::vector<std::string> fields(std::string_view line)
{
    // The order of these tests matters. In "500,1;20,5" the semicolon must win over the comma, so
    // that the commas are read as decimal ones and the fields become 500.1 and 20.5.
    char delimiter = ' ';
    if (line.find(';') != std::string_view::npos)
        delimiter = ';';
    else if (line.find('\t') != std::string_view::npos)
        delimiter = '\t';
    else if (line.find(',') != std::string_view::npos)
        delimiter = ',';
    const bool decimalComma = delimiter == ';' || delimiter == '\t';
    // Runs of blanks separate once; explicit delimiters keep empty fields.
    const bool mergeRuns = delimiter == ' ' || delimiter == '\t';

    std::vector<std::string> result;
    std::size_t start = 0;
    // The test includes line.size() so that a closing delimiter yields a last empty field: "1;2;"
    // gives "1", "2" and "". Setting start to end + 1 then ends the loop.
    while (start <= line.size()) {
        std::size_t end = delimiter == ' ' ? line.find_first_of(" \t", start) : line.find(delimiter, start);
        if (end == std::string_view::npos)
            end = line.size();
        std::string field(trimmed(line.substr(start, end - start)));
        if (decimalComma)
            std::replace(field.begin(), field.end(), ',', '.');
        if (!(mergeRuns && field.empty()))
            result.push_back(std::move(field));
        start = end + 1;
    }
    return result;
}

// Reads a whole field as a number; nan and inf count as numbers here so
// that the caller can refuse them by name.
bool parseNumber(const std::string &field, double &value)
{
    // std::from_chars ignores the locale but does not accept a leading plus sign, hence the skip.
    const char *begin = field.data();
    const char *end = begin + field.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    const auto [next, error] = std::from_chars(begin, end, value);
    // The number must fill the field: "12abc" is refused, and so is a value too large for a
    // double.
    return error == std::errc() && next == end;
}

// Text means that the first field is no number; Incomplete means that it is one but a wanted
// intensity is missing or unreadable. Blank covers comment lines too.
enum class LineKind { Blank, Text, DataPoint, Incomplete, NotFinite };

struct ParsedLine
{
    // x and y are meant for use only with DataPoint; an Incomplete line can leave y partly filled.
    LineKind kind = LineKind::Blank;
    double x = 0;
    std::vector<double> y;
};

// The columns read as intensities: one chosen column, or every numeric
// column after the first as found on the first data line.
struct ColumnChoice
{
    int single = 2;   // 1-based; 0 = all
    int allCount = 0; // with single == 0: the intensity columns of the first data line, 0 before it
};

// Counts from column 1 and stops at the first field that is no number, so "500 1 2 ok 3" gives 3:
// the axis and two intensities.
int leadingNumbers(const std::vector<std::string> &parts)
{
    int count = 0;
    double value = 0;
    while (count < int(parts.size()) && parseNumber(parts[std::size_t(count)], value))
        ++count;
    return count;
}

ParsedLine parseLine(std::string_view rawLine, const ColumnChoice &columns)
{
    ParsedLine parsed;
    const std::string_view line = trimmed(rawLine);
    if (line.empty() || isComment(line))
        return parsed;
    const std::vector<std::string> parts = fields(line);
    double first = 0;
    if (parts.empty() || !parseNumber(parts.front(), first)) {
        parsed.kind = LineKind::Text;
        return parsed;
    }
    // With one chosen column, those between it and the first are not looked at: column 3 of
    // "500;x;7" reads 7 although column 2 is text.
    int firstColumn = columns.single;
    int count = 1;
    if (columns.single == 0) {
        firstColumn = 2;
        // Until a data line has fixed the count, the line itself decides it. If the first one
        // gives two intensities, a later line with one is Incomplete, and a third intensity on a
        // later line is ignored.
        count = columns.allCount > 0 ? columns.allCount : leadingNumbers(parts) - 1;
        if (count < 1) {
            parsed.kind = LineKind::Incomplete;
            return parsed;
        }
    }
    // Finiteness is only noted here, and judged after the loop: a missing column makes the line
    // Incomplete even when its first value is nan.
    bool finite = std::isfinite(first);
    parsed.y.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int column = firstColumn + i;
        // Columns are numbered from 1 and the parts from 0. The size test must come first, as it
        // guards the access.
        if (int(parts.size()) < column || !parseNumber(parts[std::size_t(column - 1)], parsed.y[std::size_t(i)])) {
            parsed.kind = LineKind::Incomplete;
            return parsed;
        }
        finite = finite && std::isfinite(parsed.y[std::size_t(i)]);
    }
    parsed.kind = finite ? LineKind::DataPoint : LineKind::NotFinite;
    parsed.x = first;
    return parsed;
}

QString expectedNumbers(const ColumnChoice &columns)
{
    // allCount leaves out the axis: with three intensity columns the message asks for 4 numbers.
    // Before a data line has set it, the least possible, two, is named.
    if (columns.single == 2 || (columns.single == 0 && columns.allCount <= 1))
        return QStringLiteral("expected two numbers");
    if (columns.single == 0)
        return QStringLiteral("expected %1 numbers").arg(columns.allCount + 1);
    return QStringLiteral("expected numbers in columns 1 and %1").arg(columns.single);
}

struct Point
{
    double x;
    std::vector<double> y;
    int lineNumber;
};

// Serves one file: points() stores the number of intensity columns in the reader, and later lines
// and error messages depend on it.
class Reader
{
public:
    Reader(const QString &displayName, int yColumn) : name(displayName) { columns.single = yColumn; }

    std::vector<Point> points(const std::vector<std::string> &lines)
    {
        std::size_t first = 0;
        std::size_t last = lines.size();
        // Spectrometer software exports mark their data block.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only the first block is read. Without an end marker it runs to the last line, and
            // without a begin marker the whole file is parsed.
            if (trimmed(lines[i]) == blockBegin) {
                first = i + 1;
                for (std::size_t j = first; j < lines.size(); ++j)
                    if (trimmed(lines[j]) == blockEnd) {
                        last = j;
                        break;
                    }
                break;
            }
        }

        std::vector<Point> result;
        int textAfterData = -1; // line number of the first text line after data began
        int incompleteBeforeData = -1; // such a line may be a header, or a wrong column choice
        for (std::size_t i = first; i < last; ++i) {
            // Counts from the start of the file, not of the marked block, so that messages give
            // the line an editor shows.
            const int lineNumber = int(i) + 1;
            const ParsedLine parsed = parseLine(lines[i], columns);
            switch (parsed.kind) {
            case LineKind::Blank:
                break;
            case LineKind::Text:
                // Before the data this is a header; after it, a footer, unless data follows.
                if (!result.empty() && textAfterData < 0)
                    textAfterData = lineNumber;
                break;
            case LineKind::Incomplete:
                // Once data has begun, a line that starts with a number but lacks an intensity is
                // damaged data, and skipping it would silently lose a point.
                if (!result.empty())
                    throw ReadError(notADataPoint(lineNumber).toStdString());
                if (incompleteBeforeData < 0)
                    incompleteBeforeData = lineNumber;
                break;
            case LineKind::NotFinite:
                // Thrown even before the first data point, since such a line has its numbers in
                // the right columns and is no header.
                throw ReadError(QStringLiteral("Line %1 of %2 holds a value that is not a finite number")
                                    .arg(lineNumber)
                                    .arg(name)
                                    .toStdString());
            case LineKind::DataPoint:
                if (textAfterData >= 0)
                    throw ReadError(notADataPoint(textAfterData).toStdString());
                // The first data line fixes the column count, which gives all points equally long
                // y; readTextColumns() relies on this when it fills its columns.
                if (columns.single == 0 && columns.allCount == 0)
                    columns.allCount = int(parsed.y.size());
                result.push_back({parsed.x, parsed.y, lineNumber});
                break;
            }
        }
        // With no data at all, the first incomplete line tells the user more than "holds no data
        // points", for instance when the chosen column does not exist. If there is none, the empty
        // result is left to checkCount().
        if (result.empty() && incompleteBeforeData >= 0)
            throw ReadError(notADataPoint(incompleteBeforeData).toStdString());
        return result;
    }

    void checkCount(std::size_t count, int leastPoints) const
    {
        if (count == 0)
            throw ReadError(QStringLiteral("%1 holds no data points").arg(name).toStdString());
        if (count < std::size_t(leastPoints))
            throw ReadError(QStringLiteral("%1 holds %2 data points; %3 needs at least %4")
                                .arg(name)
                                .arg(count)
                                .arg(leastPoints >= minimumPoints ? QStringLiteral("a fit")
                                                                  : QStringLiteral("a spectrum"))
                                .arg(std::max(leastPoints, 2))
                                .toStdString());
    }

    // Accepts a strictly ascending or strictly descending axis, and one
    // whose repeats rounding makes (rebuilt into note); returns whether it
    // was rebuilt.
    bool checkMonotonic(std::vector<Point> &points, QString *note) const
    {
        // The direction comes from the two ends alone, so points must not be empty. Equal ends
        // count as ascending.
        const bool descending = points.back().x < points.front().x;
        // Index 0 can stand for "none" because the comparison starts at 1.
        std::size_t firstBad = 0;
        bool backwards = false;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const bool inOrder = descending ? points[i].x < points[i - 1].x : points[i].x > points[i - 1].x;
            if (!inOrder && firstBad == 0)
                firstBad = i;
            // Separates a step against the direction from a mere repeat. 500.1, 500.1, 500.2 may
            // come from rounding and can be rebuilt; 500.2, 500.1, 500.3 cannot and is refused.
            backwards = backwards || (descending ? points[i].x > points[i - 1].x : points[i].x < points[i - 1].x);
        }
        if (firstBad == 0)
            return false;
        if (!backwards) {
            std::vector<double> x;
            for (const Point &point : points)
                x.push_back(point.x);
            if (const std::optional<std::vector<double>> rebuilt = rebuiltRoundedAxis(x, note)) {
                // Only x is replaced; the intensities stay with their points.
                for (std::size_t i = 0; i < points.size(); ++i)
                    points[i].x = (*rebuilt)[i];
                return true;
            }
        }
        throw ReadError(QStringLiteral("%1 is not monotonic in wavelength at line %2")
                            .arg(name)
                            .arg(points[firstBad].lineNumber)
                            .toStdString());
    }

private:
    QString name;
    ColumnChoice columns;

    QString notADataPoint(int lineNumber) const
    {
        return QStringLiteral("Line %1 of %2 is not a data point: %3").arg(lineNumber).arg(name, expectedNumbers(columns));
    }
};

std::vector<std::string> readLines(const QString &fileName, const QString &displayName)
{
    if (QFileInfo(fileName).isDir())
        throw ReadError(QStringLiteral("Cannot read %1: it is a folder").arg(displayName).toStdString());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("Cannot read %1: %2").arg(displayName, file.errorString()).toStdString());
    // Line by line with a bound, so that a file without line ends cannot
    // take all memory; CR-only line ends (old Mac exports) count too.
    std::vector<std::string> lines;
    LineReader reader(file);
    QByteArray line;
    while (reader.next(line)) {
        // Left in place, a UTF-8 byte order mark would keep the first field from parsing, and a
        // first data line would be dropped as a header.
        if (lines.empty() && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        lines.emplace_back(line.constData(), std::size_t(line.size()));
    }
    // Asked after the loop, so that a line beyond the bound fails the whole read instead of
    // passing off the lines read so far as the file.
    if (reader.tooLong())
        throw ReadError(reader.tooLongMessage(displayName).toStdString());
    return lines;
}

// A whole number written as one, e.g. an upper-level index or a weight.
bool isWholeNumber(std::string_view field, double *value)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\r'))
        field.remove_suffix(1);
    // Digits only: "2.0", "-1" and "1e3" are not whole numbers here, which helps to tell a level
    // index or weight from a measured value.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return std::from_chars(field.data(), field.data() + field.size(), *value).ec == std::errc();
}

bool isNumber(std::string_view field, double *value)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *value);
    // After the number only blanks or a carriage return may follow. The error test comes first, so
    // that value is looked at only when it has been set.
    return ec == std::errc() && std::isfinite(*value) && std::string_view(end, field.size() - std::size_t(end - field.data())).find_first_not_of(" \r") == std::string_view::npos;
}

// The program's line-list text: two header lines, then comma-separated
// lines whose fields 1 to 5 are wavelength, energy, a whole level index, a
// whole weight and A. Measured CSVs with integer counts can look alike in
// one line, so every data line must agree: one energy per level index.
bool looksLikeLineList(const std::vector<std::string> &lines)
{
    // Two headers and at least one data line are needed.
    if (lines.size() < 3)
        return false;
    double value = 0;
    for (int header = 0; header < 2; ++header) {
        // Only the text before the first comma is tested: a header line that starts with a number
        // speaks for measured data, and the file is not taken for a line list.
        const std::string_view first = std::string_view(lines[std::size_t(header)]).substr(0, lines[std::size_t(header)].find(','));
        if (isNumber(first, &value))
            return false;
    }
    std::vector<std::pair<double, double>> energyOfIndex;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string_view line(lines[i]);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        double fields[5];
        for (int f = 0; f < 5; ++f) {
            const std::size_t comma = line.find(',');
            // The fifth field may end the line, but the first four must each be followed by a
            // comma. Further fields are ignored.
            if (comma == std::string_view::npos && f < 4)
                return false;
            const std::string_view field = line.substr(0, comma);
            const bool ok = (f == 2 || f == 3) ? isWholeNumber(field, &fields[f]) : isNumber(field, &fields[f]);
            if (!ok)
                return false;
            line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        }
        // Energy and A cannot be negative in a line list, whereas measured values can be.
        if (fields[1] < 0 || fields[4] < 0)
            return false;
        energyOfIndex.emplace_back(fields[2], fields[1]);
    }
    // Sorting by index and then energy puts lines of the same level side by side, so comparing
    // neighbours is enough. Index 3 with 13.08 twice passes; index 3 with 13.08 and 13.17 shows
    // that the column is no level index.
    std::sort(energyOfIndex.begin(), energyOfIndex.end());
    for (std::size_t i = 1; i < energyOfIndex.size(); ++i)
        if (energyOfIndex[i].first == energyOfIndex[i - 1].first && energyOfIndex[i].second != energyOfIndex[i - 1].second)
            return false;
    return !energyOfIndex.empty();
}

bool isSqliteDatabase(const QString &fileName)
{
    QFile file(fileName);
    // The length is given because the signature's 16 bytes include the closing zero. A file that
    // cannot be opened answers false, which leaves the error message to readLines().
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Returns quietly for other files, so callers can go on reading after it; a database is refused
// whatever the lines hold, even when there are none.
void refuseLineList(const QString &fileName, const std::vector<std::string> &lines, const QString &displayName)
{
    const bool database = isSqliteDatabase(fileName);
    if (!database && !looksLikeLineList(lines))
        return;
    throw ReadError(QStringLiteral("%1 is a %2, not a measured spectrum: a line list goes in the settings form's "
                                   "input file (or a fit's line-list table)")
                        .arg(displayName,
                             database ? QStringLiteral("molecular line database")
                                      : QStringLiteral("line list (wavelength, energy, index, g, A)"))
                        .toStdString());
}

} // namespace

TextColumns readTextColumns(const QString &fileName, int yColumn, int leastPoints)
{
    // The monotonic check compares the first two points.
    leastPoints = std::max(leastPoints, minimumPointsToDraw);
    const QString displayName = QFileInfo(fileName).fileName();
    // Column 1 is the axis; 0 asks for all intensity columns.
    if (yColumn != 0 && yColumn < 2)
        throw ReadError(QStringLiteral("The intensity column of %1 must be 2 or higher, not %2")
                            .arg(displayName)
                            .arg(yColumn)
                            .toStdString());
    // Done before the lines are read: binary content might hold a line beyond the reader's bound,
    // and the user would then see that error instead of the real reason.
    if (isSqliteDatabase(fileName))
        refuseLineList(fileName, {}, displayName);
    const std::vector<std::string> lines = readLines(fileName, displayName);
    refuseLineList(fileName, lines, displayName);
    Reader reader(displayName, yColumn);
    std::vector<Point> points = reader.points(lines);
    reader.checkCount(points.size(), leastPoints);
    QString note;
    reader.checkMonotonic(points, &note);
    // A rebuilt axis keeps its direction, so this test holds for it too. Whole points are
    // reversed, so that intensities stay with their wavelengths.
    if (points.back().x < points.front().x)
        std::reverse(points.begin(), points.end());

    TextColumns table;
    if (!note.isEmpty())
        table.axisNote = displayName + QStringLiteral(": ") + note;
    // The column in the file that columns[0] came from.
    table.firstColumn = yColumn == 0 ? 2 : yColumn;
    table.x.reserve(points.size());
    table.columns.assign(points.front().y.size(), {});
    for (auto &column : table.columns)
        column.reserve(points.size());
    for (const Point &point : points) {
        table.x.push_back(point.x);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            table.columns[c].push_back(point.y[c]);
    }
    return table;
}

Spectrum read(const QString &fileName, int yColumn, int leastPoints)
{
    // A camera file holding one spectrum opens wherever a text export does.
    if (isCameraFile(fileName))
        return readOne(fileName, yColumn, SetOptions(), leastPoints);
    // Stricter than readTextColumns(): 0, meaning all columns, is refused because a Spectrum takes
    // a single one.
    if (yColumn < 2)
        throw ReadError(QStringLiteral("The intensity column of %1 must be 2 or higher, not %2")
                            .arg(QFileInfo(fileName).fileName())
                            .arg(yColumn)
                            .toStdString());
    TextColumns table = readTextColumns(fileName, yColumn, leastPoints);
    Spectrum spectrum;
    spectrum.fileName = fileName;
    spectrum.x = std::move(table.x);
    spectrum.y = std::move(table.columns.front());
    spectrum.axisNote = table.axisNote;
    return spectrum;
}

// Returns nothing when the repeats do not look like rounding, and then leaves note untouched. On
// success it writes to note, which must therefore not be null.
std::optional<std::vector<double>> rebuiltRoundedAxis(const std::vector<double> &x, QString *note)
{
    const std::size_t n = x.size();
    // A cubic has four free coefficients and passes through four points whatever they are, so a
    // close fit means something only with clearly more.
    if (n < 8)
        return std::nullopt;
    // The rounding step: the smallest step between neighbours that differ.
    double step = INFINITY;
    // For 500.0, 500.0, 500.1, 500.1, 500.2 the step is 0.1. If all values are equal it stays
    // infinite, and there is nothing to rebuild from.
    for (std::size_t i = 1; i < n; ++i)
        if (x[i] != x[i - 1])
            step = std::min(step, std::abs(x[i] - x[i - 1]));
    if (!std::isfinite(step))
        return std::nullopt;
    // A cubic in t from -1 to 1 by least squares (normal equations, 4 x 4).
    constexpr int terms = 4;
    // Each row holds four coefficients and, in the last place, the right-hand side.
    double A[terms][terms + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
        // Scaling the index keeps the sums of powers up to the sixth in a similar range; with raw
        // pixel numbers they would differ by many orders of magnitude and cost precision. For n =
        // 9, index 0 gives -1, index 4 gives 0 and index 8 gives 1.
        const double t = 2.0 * double(i) / double(n - 1) - 1;
        double powers[terms] = {1, t, t * t, t * t * t};
        for (int r = 0; r < terms; ++r) {
            for (int c = 0; c < terms; ++c)
                A[r][c] += powers[r] * powers[c];
            A[r][terms] += powers[r] * x[i];
        }
    }
    // Gauss-Jordan elimination, taking the largest remaining entry of the column as pivot for
    // accuracy.
    for (int c = 0; c < terms; ++c) {
        int pivot = c;
        for (int r = c + 1; r < terms; ++r)
            if (std::abs(A[r][c]) > std::abs(A[pivot][c]))
                pivot = r;
        std::swap(A[c], A[pivot]);
        if (A[c][c] == 0)
            return std::nullopt;
        // Clears the column above the pivot as well as below it. Only the diagonal remains, so no
        // back substitution is needed and each coefficient is a single division.
        for (int r = 0; r < terms; ++r) {
            if (r == c)
                continue;
            const double f = A[r][c] / A[c][c];
            for (int k = c; k <= terms; ++k)
                A[r][k] -= f * A[c][k];
        }
    }
    std::vector<double> rebuilt(n);
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * double(i) / double(n - 1) - 1;
        rebuilt[i] = A[0][terms] / A[0][0] + A[1][terms] / A[1][1] * t + A[2][terms] / A[2][2] * t * t
                     + A[3][terms] / A[3][3] * t * t * t;
        // The largest shift decides: with a step of 0.1 nm, one value moved by more than 0.06 nm
        // is enough to refuse the cubic.
        largest = std::max(largest, std::abs(rebuilt[i] - x[i]));
    }
    // Rounding moves a value by at most half a step; a little more allows
    // for a calibration that is not quite a cubic.
    if (!(largest <= 0.6 * step))
        return std::nullopt;
    // The rebuilt axis must run strictly in the direction of the original ends, or the repeats
    // would only be traded for other faults. The negated test also refuses a NaN.
    for (std::size_t i = 1; i < n; ++i)
        if (!((rebuilt[i] - rebuilt[i - 1]) * (x[n - 1] - x[0]) > 0))
            return std::nullopt;
    *note = QStringLiteral("the wavelengths repeat as rounding to steps of %1 nm makes; the axis is rebuilt from a "
                           "cubic in the pixel index (largest change %2 nm)")
                .arg(step, 0, 'g', 3)
                .arg(largest, 0, 'g', 3);
    return rebuilt;
}

} // namespace MeasuredSpectrum
