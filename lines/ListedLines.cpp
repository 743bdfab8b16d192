/*
 * Builds spectral line entries by going through one file twice: the model's reader supplies the
 * checked numbers, then a second pass picks the species and accuracy grade out of the same text
 * lines. The two passes are joined purely by order, so the nth data line here has to be the nth
 * entry there. A fixed table turns an accuracy code into a relative uncertainty.
 */
#include "ListedLines.h"

#include "Fit.h"
#include "LineList.h"
#include "LineReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cmath>
#include <limits>
#include <utility>

namespace Lines {
namespace {

constexpr int speciesField = 5;
constexpr int gradeField = 12;

QString field(const QList<QByteArray> &fields, int index)
{
    // Rows may be short: a missing field, an empty one and "-" all come back as an empty string.
    if (index >= fields.size())
        return QString();
    const QString text = QString::fromUtf8(fields[index].trimmed());
    return text == QLatin1String("-") ? QString() : text;
}

} // namespace

double gradeUncertainty(const QString &grade)
{
    static const std::pair<const char *, double> scale[] = {
        {"AAA", 0.003}, {"AA", 0.01}, {"A+", 0.02}, {"A", 0.03}, {"B+", 0.07}, {"B", 0.10},
        {"C+", 0.18},   {"C", 0.25},  {"D+", 0.40}, {"D", 0.50}, {"E", 0.70}};
    for (const auto &[code, uncertainty] : scale)
        if (grade == QLatin1String(code))
            return uncertainty;
    // NaN lets the caller tell text that is no code from a real grade. The match is exact, so "a"
    // or "B-" ends up here.
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<ListedLine> readListedLines(const QString &fileName)
{
    // The numbers and every check on them come from the model's own reader;
    // this pass only adds the descriptive fields of the same lines.
    const std::vector<Fit::Line> numbers = Fit::readLineList(fileName);
    const QString stem = QFileInfo(fileName).completeBaseName();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Fit::Error(QStringLiteral("Cannot read the line list %1: %2")
                             .arg(QFileInfo(fileName).fileName(), file.errorString())
                             .toStdString());
    std::vector<ListedLine> lines;
    lines.reserve(numbers.size());
    LineReader reader(file);
    QByteArray textLine;
    while (reader.next(textLine) && lines.size() < numbers.size()) {
        // The first two lines and blank ones carry no entry. Skipping a different set than the
        // model's reader would pair species with the wrong numbers.
        if (reader.lineNumber() <= 2 || textLine.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = textLine.trimmed().split(',');
        const Fit::Line &numbersOfLine = numbers[lines.size()];
        ListedLine line;
        line.wavelength = numbersOfLine.wavelength;
        line.energy = numbersOfLine.energy;
        line.weight = numbersOfLine.weight;
        line.probability = numbersOfLine.probability;
        line.species = field(fields, speciesField);
        if (line.species.isEmpty())
            line.species = stem;
        const QString grade = field(fields, gradeField);
        const double uncertainty = gradeUncertainty(grade);
        if (!std::isnan(uncertainty)) {
            line.grade = grade;
            line.relativeUncertainty = uncertainty;
        }
        lines.push_back(std::move(line));
    }
    // Fewer data lines than numbers means the pairing by order cannot be trusted.
    if (lines.size() != numbers.size())
        throw Fit::Error(QStringLiteral("The line list %1 changed while it was read")
                             .arg(QFileInfo(fileName).fileName())
                             .toStdString());
    return lines;
}

} // namespace Lines
