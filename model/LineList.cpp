#include "LineList.h"

#include "ModelError.h"
#include "LineReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cmath>
#include <utility>

namespace Fit {
namespace {

bool readNumber(const QByteArray &field, double &value)
{
    bool ok = false;
    value = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

double gradeUncertainty(const QByteArray &grade)
{
    static const std::pair<const char *, double> bounds[] = {
        {"AAA", 0.003}, {"AA", 0.01}, {"A+", 0.02}, {"A", 0.03}, {"B+", 0.07}, {"B", 0.10},
        {"C+", 0.18},   {"C", 0.25},  {"D+", 0.40}, {"D", 0.50}, {"E", 0.70}};
    const QByteArray text = grade.trimmed();
    for (const auto &[name, bound] : bounds)
        if (text == name)
            return bound;
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<Line> readLineList(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the line list %1: %2").arg(name, file.errorString()).toStdString());

    std::vector<Line> lines;
    LineReader reader(file);
    QByteArray textLine;
    while (reader.next(textLine)) {
        if (reader.lineNumber() <= 2)
            continue;
        const QByteArray text = textLine.trimmed();
        if (text.isEmpty())
            continue;
        const QList<QByteArray> fields = text.split(',');
        Line line;
        const bool valid = fields.size() >= 5 && readNumber(fields[0], line.wavelength)
                           && readNumber(fields[1], line.energy) && readNumber(fields[3], line.weight)
                           && readNumber(fields[4], line.probability) && line.wavelength > 0;
        if (!valid)
            throw Error(QStringLiteral("Line %1 of the line list %2 is not a line: expected wavelength, energy, "
                                       "index, weight and transition probability")
                            .arg(reader.lineNumber())
                            .arg(name)
                            .toStdString());
        if (fields.size() >= 13)
            line.uncertainty = gradeUncertainty(fields[12]);
        lines.push_back(line);
    }
    if (reader.tooLong())
        throw Error(reader.tooLongMessage(fileName).toStdString());
    if (reader.failed())
        throw Error(QStringLiteral("Cannot read the line list %1: %2").arg(name, file.errorString()).toStdString());
    if (lines.empty())
        throw Error(QStringLiteral("The line list %1 holds no lines").arg(name).toStdString());
    return lines;
}

} // namespace Fit
