#include "SpectrumFile.h"

#include "LineReader.h"
#include "NumberText.h"

#include <QFile>

#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace SpectrumFile {

namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void take(double value, std::optional<double> &pendingX, Data &data)
{
    if (!pendingX) {
        pendingX = value;
        return;
    }
    data.x.push_back(*pendingX);
    data.y.push_back(value);
    pendingX.reset();
}

// The numbers of a line as a C++ stream reads them; false at the first
// token that is not one.
bool readNumbersAsStream(std::string_view text, std::optional<double> &pendingX, Data &data)
{
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    for (;;) {
        stream >> std::ws;
        if (stream.eof())
            return true;
        double value = 0.0;
        if (!(stream >> value))
            return false;
        take(value, pendingX, data);
    }
}

// Plain decimals are read directly, as the stream would read them; from
// the first other token on, the stream reads the rest of the line.
bool readNumbers(std::string_view text, std::optional<double> &pendingX, Data &data)
{
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size())
            return true;
        std::size_t end = i;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        double value = 0.0;
        if (!NumberText::parsePlainDecimal(text.substr(i, end - i), value))
            return readNumbersAsStream(text.substr(i), pendingX, data);
        take(value, pendingX, data);
        i = end;
    }
}

} // namespace

Data read(const QString &fileName)
{
    Data data;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return data;

    LineReader reader(file);
    std::string_view line;
    if (!reader.next(line)) { // the header
        if (reader.tooLong())
            data.error = reader.tooLongMessage(fileName);
        return data;
    }
    // Pairs may span lines, as in one stream of numbers; the first token
    // that is not a number ends the data.
    std::optional<double> pendingX;
    while (reader.next(line)) {
        if (!readNumbers(line, pendingX, data))
            return data;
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
