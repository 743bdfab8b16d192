#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

class QIODevice;

// Reads a text file line by line with a bound on the length of a line, so a
// file without line ends (a device, a damaged file) cannot take all memory.
// LF, CR LF and a lone CR (old Mac files) all end a line.
class LineReader
{
public:
    static constexpr qsizetype maxLineBytes = qsizetype(1) << 20;

    explicit LineReader(QIODevice &device);

    // The next line without its line end. False at the end of the input, on
    // a line longer than maxLineBytes and on a read error; then tooLong()
    // and failed() tell which.
    bool next(QByteArray &line);
    // The same as a view into the reader's buffer, valid until the next call:
    // no copy per line.
    bool next(std::string_view &line);

    bool tooLong() const { return lineTooLong; }
    bool failed() const { return readFailed; }
    // The number of the line last returned, or of the line that was too long.
    int lineNumber() const { return number; }

    // "Line N of <file> is longer than 1 MiB."
    QString tooLongMessage(const QString &fileName) const;

private:
    bool fill();

    QIODevice &device;
    QByteArray buffer;
    qsizetype position = 0;
    bool atEnd = false;
    bool lineTooLong = false;
    bool readFailed = false;
    int number = 0;
};
