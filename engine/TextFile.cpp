#include "TextFile.h"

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

bool readLines(const QString &fileName, std::string &content, std::vector<std::string_view> &lines)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Text mode already drops every carriage return.
    QByteArray bytes = file.readAll();
    if (startsWithWideByteOrderMark(bytes)) {
        QTextStream stream(&bytes, QIODevice::ReadOnly);
        bytes = stream.readAll().toUtf8();
    }
    content.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    lines.clear();
    const std::string_view text(content);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool write(const QString &fileName, std::string_view content)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(content.data(), static_cast<qint64>(content.size()));
    return true;
}

} // namespace TextFile
