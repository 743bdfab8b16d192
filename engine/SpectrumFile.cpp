#include "SpectrumFile.h"

#include "LineReader.h"

#include <QFile>

#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace SpectrumFile {

Data read(const QString &fileName)
{
    Data data;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return data;

    LineReader reader(file);
    QByteArray line;
    if (!reader.next(line)) { // the header
        if (reader.tooLong())
            data.error = reader.tooLongMessage(fileName);
        return data;
    }
    // Pairs may span lines, as in one stream of numbers; the first token
    // that is not a number ends the data.
    std::optional<double> pendingX;
    while (reader.next(line)) {
        std::istringstream stream(line.toStdString());
        stream.imbue(std::locale::classic());
        for (;;) {
            stream >> std::ws;
            if (stream.eof())
                break;
            double value = 0.0;
            if (!(stream >> value))
                return data;
            if (!pendingX) {
                pendingX = value;
                continue;
            }
            data.x.push_back(*pendingX);
            data.y.push_back(value);
            pendingX.reset();
        }
    }
    if (reader.tooLong())
        data.error = reader.tooLongMessage(fileName);
    return data;
}

Extent extent(const Data &data)
{
    Extent range{data.x.front(), data.x.back(), data.y.front(), data.y.front()};
    for (std::size_t i = 1; i < data.y.size(); ++i) {
        const double y = data.y[i];
        if (y >= range.yMax)
            range.yMax = y;
        else if (y <= range.yMin)
            range.yMin = y;
    }
    return range;
}

QString limitsLine(double yMax, double yMin)
{
    return QString::number(yMax) + QStringLiteral("   ") + QString::number(yMin);
}

} // namespace SpectrumFile
