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

bool readLines(const QString &fileName, std::string &content, std::vector<std::string_view> &lines,
               QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray decoded;
    QBuffer decodedDevice(&decoded);
    QIODevice *source = &file;
    if (startsWithWideByteOrderMark(file.peek(4))) {
        QByteArray bytes = file.readAll();
        QTextStream stream(&bytes, QIODevice::ReadOnly);
        decoded = stream.readAll().toUtf8();
        decodedDevice.open(QIODevice::ReadOnly);
        source = &decodedDevice;
    }

    // The lines one after another, each ended by LF, then views into them.
    content.clear();
    // Every line end becomes one LF, so the text is never longer than the
    // file plus a last LF. Only a hint: a huge file may stop at a long line.
    constexpr qint64 largestReserve = qint64(64) << 20;
    content.reserve(static_cast<std::size_t>(std::clamp<qint64>(source->size(), 0, largestReserve)) + 1);
    std::vector<std::size_t> ends;
    LineReader reader(*source);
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
