#include "SpectrumFile.h"

#include <fstream>
#include <string>

namespace SpectrumFile {

Data read(const QString &fileName)
{
    Data data;
    std::ifstream stream(fileName.toStdString());
    if (!stream)
        return data;

    std::string header;
    std::getline(stream, header);
    double x = 0.0;
    double y = 0.0;
    while (stream >> x >> y) {
        data.x.push_back(x);
        data.y.push_back(y);
    }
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
