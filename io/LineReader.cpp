#include "LineReader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {
constexpr qint64 chunkBytes = 64 * 1024;
}

LineReader::LineReader(QIODevice &device) : device(device) {}

// Appends the next chunk of the device to the buffer; false when nothing
// more comes.
bool LineReader::fill()
{
    if (atEnd)
        return false;
    // The unread rest moves to the front of the same memory: a buffer that
    // moved on each chunk would fault in fresh pages all through the file.
    if (position > 0) {
        const qsizetype rest = buffer.size() - position;
        std::memmove(buffer.data(), buffer.constData() + position, static_cast<std::size_t>(rest));
        buffer.truncate(rest);
        position = 0;
    }
    const qsizetype oldSize = buffer.size();
    buffer.resize(oldSize + chunkBytes);
    const qint64 got = device.read(buffer.data() + oldSize, chunkBytes);
    buffer.resize(oldSize + std::max<qint64>(got, 0));
    if (got < 0)
        readFailed = true;
    if (got <= 0)
        atEnd = true;
    return got > 0;
}

bool LineReader::next(std::string_view &line)
{
    if (lineTooLong || readFailed)
        return false;
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    qsizetype scanned = 0; // bytes after position known to hold no line end
    for (;;) {
        const char *start = buffer.constData() + position;
        const qsizetype available = buffer.size() - position;
        const char *found = std::find_if(start + scanned, start + available, isLineEnd);
        const qsizetype length = found - start;
        if (length > maxLineBytes) {
            lineTooLong = true;
            ++number;
            return false;
        }
        if (length < available) {
            // A CR at the end of the buffer may be the first half of CR LF.
            if (*found == '\r' && length + 1 == available && !atEnd) {
                fill();
                scanned = length;
                continue;
            }
            line = std::string_view(start, static_cast<std::size_t>(length));
            position += length + 1;
            if (*found == '\r' && position < buffer.size() && buffer.at(position) == '\n')
                ++position;
            ++number;
            return true;
        }
        scanned = available;
        if (!fill()) {
            // The last line may lack its line end.
            if (readFailed || buffer.size() == position)
                return false;
            line = std::string_view(buffer.constData() + position, static_cast<std::size_t>(buffer.size() - position));
            position = buffer.size();
            ++number;
            return true;
        }
    }
}

bool LineReader::next(QByteArray &line)
{
    std::string_view view;
    if (!next(view))
        return false;
    line = QByteArray(view.data(), static_cast<qsizetype>(view.size()));
    return true;
}

QString LineReader::tooLongMessage(const QString &fileName) const
{
    return QStringLiteral("Line %1 of %2 is longer than 1 MiB.").arg(number).arg(fileName);
}
