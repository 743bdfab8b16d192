/*
 * Reads line lists from comma-separated text, or passes SQLite files on to readLineDatabase. In a
 * text list the first line becomes the source, the second decides whether the molecular fields are
 * read, and the lines after them become Line values in file order. Required fields that do not
 * parse throw an InputError with the line number, so a list is returned whole or not at all.
 * Optional fields that cannot be read give NaN, -1 or empty text, or leave the default in place.
 */
#include "LineList.h"

#include "LineDatabase.h"
#include "ModelError.h"
#include "LineReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cmath>
#include <cstring>
#include <utility>

namespace Fit {
namespace {

bool readNumber(const QByteArray &field, double &value)
{
    bool ok = false;
    value = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// Half a unit in the last written digit of a number: how far a printed value
// may lie from the one it was rounded from.
double halfUnitOfLastDigit(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    qsizetype mantissaEnd = t.indexOf('e');
    if (mantissaEnd < 0)
        mantissaEnd = t.indexOf('E');
    int exponent = 0;
    if (mantissaEnd < 0)
        mantissaEnd = t.size();
    else
        exponent = t.mid(mantissaEnd + 1).toInt();
    const qsizetype point = t.indexOf('.');
    // For "1.25e3" the mantissa ends at 4 and the point is at 1, leaving 2 decimals; with exponent
    // 3 the result is 0.5 * 10^1 = 5. A number without a point, such as "20000", gives 0.5.
    const qsizetype decimals = point < 0 || point > mantissaEnd ? 0 : mantissaEnd - point - 1;
    return 0.5 * std::pow(10.0, double(exponent) - double(decimals));
}

// The whole field must be an integer: "2.0" fails. On failure value is set to 0, not left alone.
bool readInteger(const QByteArray &field, int &value)
{
    bool ok = false;
    value = field.trimmed().toInt(&ok);
    return ok;
}

const QStringList databaseSuffixes{QStringLiteral("db"), QStringLiteral("sqlite"), QStringLiteral("sqlite3")};

// Field numbers of the molecular layout, from 1 as the header counts them.
constexpr int upperVField = 7;
constexpr int upperJField = 9;
constexpr int branchField = 11;
constexpr int componentField = 12;
constexpr int vibrationalField = 16;
constexpr int rotationalField = 17;

// A number past the end of a short line gives an empty field, which then fails to parse like any
// unreadable one instead of indexing out of bounds.
QByteArray field(const QList<QByteArray> &fields, int number)
{
    return number <= fields.size() ? fields[number - 1].trimmed() : QByteArray();
}

// Fills the molecular fields of a line from a list that declares split
// energies; the split must add up to the total within the rounding of the
// three printed numbers.
void readSplitEnergies(const QList<QByteArray> &fields, Line &line, int lineNumber, const QString &name)
{
    const QByteArray vibrational = field(fields, vibrationalField);
    const QByteArray rotational = field(fields, rotationalField);
    if (!readNumber(vibrational, line.vibrationalEnergy) || !readNumber(rotational, line.rotationalEnergy))
        throw InputError(QStringLiteral("Line %1 of the line list %2 has no E_v and E_J in fields 16 and 17, "
                                   "which its header declares")
                        .arg(lineNumber)
                        .arg(name)
                        .toStdString());
    const double sum = line.vibrationalEnergy + line.rotationalEnergy;
    // With 20000.12, 19500.1 and 500.0 the tolerance is 0.005 + 0.05 + 0.05 = 0.105, so the
    // difference of 0.02 passes. The last term allows for floating-point error in the sum.
    // fields[1] exists because the caller has already required five fields.
    const double rounding = halfUnitOfLastDigit(fields[1]) + halfUnitOfLastDigit(vibrational)
                            + halfUnitOfLastDigit(rotational) + 1e-12 * std::abs(line.energy);
    if (!(std::abs(sum - line.energy) <= rounding))
        throw InputError(QStringLiteral("Line %1 of the line list %2: E_v %3 + E_J %4 (fields 16 and 17) do not add "
                                   "up to the energy %5 cm-1 of field 2")
                        .arg(lineNumber)
                        .arg(name, QString::fromLatin1(vibrational), QString::fromLatin1(rotational),
                             QString::fromLatin1(fields[1].trimmed()))
                        .toStdString());
    // The failed read has put 0 into v, which is a valid level, so unknown is set to -1
    // explicitly.
    if (!readInteger(field(fields, upperVField), line.v))
        line.v = -1;
    if (!readNumber(field(fields, upperJField), line.J))
        line.J = std::numeric_limits<double>::quiet_NaN();
    line.branch = field(fields, branchField);
    // A lone dash stands for no branch and is stored as empty.
    if (line.branch == "-")
        line.branch.clear();
    line.component = componentNumber(field(fields, componentField));
}

// "3/2", "2" or "-" (unknown).
double readJ(const QByteArray &field)
{
    const QByteArray text = field.trimmed();
    const int slash = text.indexOf('/');
    double numerator = 0;
    double denominator = 1;
    // Without a slash the denominator stays 1, so "2" gives 2 and "3/2" gives 1.5. Requiring a
    // positive denominator turns "3/0" into NaN rather than infinity.
    if (slash < 0 ? !readNumber(text, numerator)
                  : !(readNumber(text.left(slash), numerator) && readNumber(text.mid(slash + 1), denominator)
                      && denominator > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return numerator / denominator;
}

// The last orbital of a configuration such as "3s2.3p5.(2P*<3/2>).4p" or
// "2p6.3s": the letter after the principal quantum number of its last part.
int outerL(const QByteArray &configuration)
{
    // The index of a letter is its orbital quantum number: s 0, p 1, d 2, f 3. By convention the
    // series has no j.
    static const char letters[] = "spdfghik";
    const QList<QByteArray> parts = configuration.trimmed().split('.');
    // Searches from the end for a part that starts with digits followed by a known letter. "4p" in
    // the first example gives 1 at once; a closing term in parentheses has no leading digit and is
    // passed over.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        const QByteArray text = part->trimmed();
        int at = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == 0 || at >= text.size())
            continue;
        // strchr also matches the terminating zero of letters, so *letter is tested to keep a zero
        // byte in the text from counting as an orbital.
        const char *letter = std::strchr(letters, text[at]);
        if (letter && *letter)
            return int(letter - letters);
    }
    return -1;
}

// Fields 14 and 16 of an atomic list hold configurations, not numbers.
bool atomicFields(const QList<QByteArray> &fields)
{
    double number = 0;
    // Only field 16 is tested. The size check comes first to guard the index, and it also
    // guarantees the caller the lower fields it reads afterwards.
    return fields.size() >= 16 && !readNumber(fields[15], number) && !fields[15].trimmed().isEmpty();
}

} // namespace

// Takes "1" or "F1", both giving 1. After an F just one character is used, so "F2e" gives 2; a
// bare "F", empty text or anything else unreadable gives -1.
int componentNumber(const QByteArray &text)
{
    QByteArray digits = text.trimmed();
    if (digits.startsWith('F'))
        digits = digits.mid(1, 1);
    int component = -1;
    return readInteger(digits, component) ? component : -1;
}

bool molecularLineListFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // A database counts as molecular without a look at its tables, since readLineDatabase accepts
    // no other kind.
    if (isSqliteFile(fileName))
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A header line is short; a bound keeps a file without line ends from being read whole.
    constexpr qint64 longestHeader = 1 << 16;
    // The first line is the source and is skipped; the column header is the second.
    file.readLine(longestHeader);
    return declaresSplitEnergies(file.readLine(longestHeader));
}

bool declaresSplitEnergies(const QByteArray &columnsHeader)
{
    const auto describes = [&](int column, const char *symbol) {
        // The parentheses belong to the search text, so that column 1 would not be found inside
        // "(16)".
        const QByteArray label = '(' + QByteArray::number(column) + ')';
        const qsizetype start = columnsHeader.indexOf(label);
        if (start < 0)
            return false;
        // A column's description runs from its label to the next semicolon or the end of the
        // header, so a symbol under another column does not count. "(16) E_v; (17) E_J" declares
        // the split.
        qsizetype end = columnsHeader.indexOf(';', start);
        if (end < 0)
            end = columnsHeader.size();
        return columnsHeader.mid(start, end - start).contains(symbol);
    };
    // Both columns must be declared; with one alone the list is read as having no split.
    return describes(vibrationalField, "E_v") && describes(rotationalField, "E_J");
}

double gradeUncertainty(const QByteArray &grade)
{
    static const std::pair<const char *, double> bounds[] = {
        {"AAA", 0.003}, {"AA", 0.01}, {"A+", 0.02}, {"A", 0.03}, {"B+", 0.07}, {"B", 0.10},
        {"C+", 0.18},   {"C", 0.25},  {"D+", 0.40}, {"D", 0.50}, {"E", 0.70}};
    const QByteArray text = grade.trimmed();
    // Grades are compared whole, so "A+" is not taken for "A". An unlisted grade gives NaN rather
    // than 0, which would claim an exact value.
    for (const auto &[name, bound] : bounds)
        if (text == name)
            return bound;
    return std::numeric_limits<double>::quiet_NaN();
}

// Empty when nothing was dropped, as counts of zero are left out.
QString LineListFile::dropped() const
{
    QStringList parts;
    if (duplicateRows > 0)
        parts << QStringLiteral("%1 duplicate rows (equal to another in every column but the id)").arg(duplicateRows);
    if (emptyRows > 0)
        parts << QStringLiteral("%1 rows without a positive A").arg(emptyRows);
    return parts.join(QStringLiteral(", "));
}

std::vector<Line> readLineList(const QString &fileName)
{
    return readLineListFile(fileName).lines;
}

LineListFile readLineListFile(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    if (isSqliteFile(fileName))
        return readLineDatabase(fileName);
    // Contents decide before the name does: a file with a database suffix but the wrong first
    // bytes is refused here instead of being parsed as text. A path that is not an existing file
    // goes on to the open below, whose message gives the system's reason.
    if (databaseSuffixes.contains(QFileInfo(fileName).suffix().toLower()) && QFileInfo(fileName).isFile())
        throw InputError(QStringLiteral("%1 is not an SQLite line database").arg(name).toStdString());
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw InputError(QStringLiteral("Cannot read the line list %1: %2").arg(name, file.errorString()).toStdString());

    LineListFile list;
    std::vector<Line> &lines = list.lines;
    LineReader reader(file);
    QByteArray textLine;
    bool split = false;
    while (reader.next(textLine)) {
        if (reader.lineNumber() == 1)
            list.source = QString::fromUtf8(textLine.trimmed());
        if (reader.lineNumber() == 2)
            split = declaresSplitEnergies(textLine);
        if (reader.lineNumber() <= 2)
            continue;
        const QByteArray text = textLine.trimmed();
        if (text.isEmpty())
            continue;
        const QList<QByteArray> fields = text.split(',');
        Line line;
        // The field count is tested first because the reads after it index up to fields[4]. The
        // third field is not read, and the wavelength must be positive.
        const bool valid = fields.size() >= 5 && readNumber(fields[0], line.wavelength)
                           && readNumber(fields[1], line.energy) && readNumber(fields[3], line.weight)
                           && readNumber(fields[4], line.probability) && line.wavelength > 0;
        if (!valid)
            throw InputError(QStringLiteral("Line %1 of the line list %2 is not a line: expected wavelength, energy, "
                                       "index, weight and transition probability")
                            .arg(reader.lineNumber())
                            .arg(name)
                            .toStdString());
        if (fields.size() >= 13)
            line.uncertainty = gradeUncertainty(fields[12]);
        if (split)
            readSplitEnergies(fields, line, reader.lineNumber(), name);
        double numeric = 0;
        // The list's species comes from its first line alone, and only when the sixth field is not
        // a number.
        if (lines.empty() && fields.size() >= 6 && !readNumber(fields[5], numeric))
            list.species = QString::fromUtf8(fields[5].trimmed());
        if (fields.size() >= 6)
            line.species = fields[5].trimmed();
        // split is tested first because field 16 then holds E_v and not a configuration.
        if (!split && atomicFields(fields)) {
            double lower = 0;
            // Read into a temporary because readNumber writes even on failure, which would destroy
            // the default of lowerEnergy.
            if (readNumber(fields[8], lower))
                line.lowerEnergy = lower;
            line.lowerJ = readJ(fields[10]);
            line.upperJ = readJ(fields[11]);
            line.lowerL = outerL(fields[13]);
            line.upperL = outerL(fields[15]);
        }
        lines.push_back(line);
    }
    // The loop also ends when the reader gives up early, so both causes are tested before the list
    // is accepted; a truncated list would otherwise look complete.
    if (reader.tooLong())
        throw InputError(reader.tooLongMessage(fileName).toStdString());
    if (reader.failed())
        throw InputError(QStringLiteral("Cannot read the line list %1: %2").arg(name, file.errorString()).toStdString());
    if (lines.empty())
        throw InputError(QStringLiteral("The line list %1 holds no lines").arg(name).toStdString());
    return list;
}

} // namespace Fit
