#include "TextFile.h"

#include "LineReader.h"
#include "WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace TextFile {

namespace {

bool startsWithWideByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")
           || bytes.startsWith(QByteArray("\x00\x00\xfe\xff", 4));
}

} // namespace

namespace {

// The file as a device of UTF-8 lines: wide files are decoded first.
class LineSource
{
public:
    explicit LineSource(const QString &fileName) : file(fileName), decodedDevice(&decoded) {}

    bool open()
    {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (startsWithWideByteOrderMark(file.peek(4))) {
            QByteArray bytes = file.readAll();
            QTextStream stream(&bytes, QIODevice::ReadOnly);
            decoded = stream.readAll().toUtf8();
            decodedDevice.open(QIODevice::ReadOnly);
            source = &decodedDevice;
        }
        return true;
    }

    QIODevice &device() { return *source; }
    bool canReadTwice() const { return !source->isSequential(); }
    bool rewind() { return source->seek(0); }

private:
    QFile file;
    QByteArray decoded;
    QBuffer decodedDevice;
    QIODevice *source = &file;
};

} // namespace

namespace {

// Every line of the device into content, each ended by LF, and views into
// them.
bool collectLines(QIODevice &device, const QString &fileName, std::string &content,
                  std::vector<std::string_view> &lines, QString *error)
{
    content.clear();
    // Every line end becomes one LF, so the text is never longer than the
    // file plus a last LF. Only a hint: a huge file may stop at a long line.
    constexpr qint64 largestReserve = qint64(64) << 20;
    content.reserve(static_cast<std::size_t>(std::clamp<qint64>(device.size(), 0, largestReserve)) + 1);
    std::vector<std::size_t> ends;
    LineReader reader(device);
    std::string_view line;
    while (reader.next(line)) {
        content.append(line);
        ends.push_back(content.size());
        content += '\n';
    }
    if (reader.tooLong()) {
        if (error)
            *error = reader.tooLongMessage(fileName);
        return false;
    }

    lines.clear();
    const std::string_view text(content);
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

} // namespace

bool readLines(const QString &fileName, std::string &content, std::vector<std::string_view> &lines,
               QString *error)
{
    LineSource source(fileName);
    return source.open() && collectLines(source.device(), fileName, content, lines, error);
}

bool forEachLine(const QString &fileName, const std::function<void(std::string_view)> &take, QString *error)
{
    LineSource source(fileName);
    if (!source.open())
        return false;
    // A pipe or a device can be read only once: held whole, as readLines does.
    if (!source.canReadTwice()) {
        std::string content;
        std::vector<std::string_view> lines;
        if (!collectLines(source.device(), fileName, content, lines, error))
            return false;
        for (const std::string_view line : lines)
            take(line);
        return true;
    }

    // First every line's length, so that an overlong line stops the read
    // before any line is handed over.
    {
        LineReader check(source.device());
        std::string_view line;
        while (check.next(line)) {
        }
        if (check.tooLong()) {
            if (error)
                *error = check.tooLongMessage(fileName);
            return false;
        }
    }
    if (!source.rewind())
        return false;
    LineReader reader(source.device());
    std::string_view line;
    while (reader.next(line))
        take(line);
    // Grown meanwhile to a line that is too long.
    if (reader.tooLong()) {
        if (error)
            *error = reader.tooLongMessage(fileName);
        return false;
    }
    return true;
}

namespace {

QByteArray bytesOf(std::string_view content)
{
    return QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
}

} // namespace

void writeDiagnostic(const QString &fileName, std::string_view content)
{
    if (WholeFile::write(fileName, bytesOf(content)) == WholeFile::Result::WriteFailed)
        throw WholeFile::couldNotWrite(fileName);
}

void writeResult(const QString &fileName, std::string_view content)
{
    if (WholeFile::write(fileName, bytesOf(content)) != WholeFile::Result::Written)
        throw WholeFile::couldNotWrite(fileName);
}

} // namespace TextFile
