/*
 * Reads, checks and writes the seven-line configuration. Reading only splits and decodes; whether
 * the lines are numbers is a separate question that the caller puts to contentProblem with the
 * lines read returned. Writing uses the same field order and UTF-8, so its files decode at the
 * first attempt.
 */
#include "ConfigFile.h"

#include "LineReader.h"
#include "Settings.h"
#include "WholeFile.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

namespace ConfigFile {

namespace {

// Files written by older versions are Latin-1, ours UTF-8. Bytes that are
// not valid UTF-8 can only be the older kind.
QStringList decodeLines(const QList<QByteArray> &rawLines)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QStringList lines;
    for (const QByteArray &line : rawLines)
        lines << utf8.decode(line);
    // Asked once after all lines, so a single bad byte, such as a lone 0xE9 for é, sends every
    // line through Latin-1 and the two encodings are never mixed.
    if (!utf8.hasError())
        return lines;
    lines.clear();
    for (const QByteArray &line : rawLines)
        lines << QString::fromLatin1(line);
    return lines;
}

} // namespace

std::optional<QStringList> read(const QString &fileName, QString *error)
{
    QFile file(fileName);
    // Leaves error untouched, which lets a caller tell an unopened file from an overlong line.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;

    QList<QByteArray> rawLines;
    LineReader reader(file);
    QByteArray line;
    // The count is tested first, so nothing past the seventh line is asked for.
    while (rawLines.size() < fieldCount && reader.next(line))
        rawLines << line;
    if (reader.tooLong()) {
        if (error)
            *error = reader.tooLongMessage(fileName);
        return std::nullopt;
    }
    return decodeLines(rawLines);
}

QString contentProblem(const QStringList &lines, const QString &fileName)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString value = lines[i].trimmed();
        // A blank line counts as a number, and the conversion is skipped for it.
        bool isNumber = value.isEmpty();
        if (!isNumber)
            QLocale::c().toDouble(value, &isNumber);
        if (!isNumber)
            return QStringLiteral("%1, line %2: \"%3\" is not a number, so this is not a configuration file.")
                .arg(fileName)
                .arg(i + 1)
                .arg(lines[i]);
    }
    return QString();
}

WriteResult write(const QString &fileName, const Settings &settings)
{
    QByteArray bytes;
    // This order is the file format. An empty member still gets its line end, which keeps the
    // later fields on their own lines.
    for (const std::string *member : {&settings.cfalt, &settings.gammali, &settings.gammagi,
                                      &settings.wsa, &settings.wsz, &settings.wsd, &settings.square})
        bytes += QString::fromStdString(*member).toUtf8() + '\n';

    switch (WholeFile::write(fileName, bytes)) {
    case WholeFile::Result::Written: return WriteResult::Written;
    case WholeFile::Result::OpenFailed: return WriteResult::OpenFailed;
    case WholeFile::Result::WriteFailed: break;
    }
    return WriteResult::WriteFailed;
}

} // namespace ConfigFile
