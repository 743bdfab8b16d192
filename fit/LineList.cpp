/*
 * Turns a line-list file into a vector of Line values, one text line at a time. A line that cannot
 * be parsed or a read error ends in an exception, so a caller gets the complete list or nothing,
 * and a returned list holds at least one line.
 */
#include "LineList.h"

#include "Fit.h"
#include "LineReader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cmath>

namespace Fit {
namespace {

bool readNumber(const QByteArray &field, double &value)
{
    bool ok = false;
    value = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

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
        // The field count is tested first, so the reads stay within the list; fields[2], the
        // index, is not read.
        const bool valid = fields.size() >= 5 && readNumber(fields[0], line.wavelength)
                           && readNumber(fields[1], line.energy) && readNumber(fields[3], line.weight)
                           && readNumber(fields[4], line.probability) && line.wavelength > 0;
        if (!valid)
            throw Error(QStringLiteral("Line %1 of the line list %2 is not a line: expected wavelength, energy, "
                                       "index, weight and transition probability")
                            .arg(reader.lineNumber())
                            .arg(name)
                            .toStdString());
        lines.push_back(line);
    }
    // The loop ends the same way at the end of the file, on an overlong line and on a read error;
    // these tests tell them apart before the count is judged.
    if (reader.tooLong())
        throw Error(reader.tooLongMessage(fileName).toStdString());
    if (reader.failed())
        throw Error(QStringLiteral("Cannot read the line list %1: %2").arg(name, file.errorString()).toStdString());
    if (lines.empty())
        throw Error(QStringLiteral("The line list %1 holds no lines").arg(name).toStdString());
    return lines;
}

} // namespace Fit
