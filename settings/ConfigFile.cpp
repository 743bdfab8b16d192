#include "ConfigFile.h"

#include "Settings.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>

#include <filesystem>
#include <system_error>

namespace ConfigFile {

namespace {

bool writeMembers(QIODevice &device, const Settings &settings)
{
    QTextStream out(&device);
    for (const std::string *member : {&settings.cfalt, &settings.gammali, &settings.gammagi,
                                      &settings.wsa, &settings.wsz, &settings.wsd, &settings.square})
        out << QString::fromStdString(*member) << '\n';
    out.flush();
    return out.status() == QTextStream::Ok;
}

WriteResult writeInPlace(const QString &fileName, const Settings &settings)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return WriteResult::OpenFailed;
    const bool written = writeMembers(file, settings) && file.flush();
    return written ? WriteResult::Written : WriteResult::WriteFailed;
}

// Files written by older versions are Latin-1, ours UTF-8. Bytes that are
// not valid UTF-8 can only be the older kind.
QStringList decodeLines(const QList<QByteArray> &rawLines)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QStringList lines;
    for (const QByteArray &line : rawLines)
        lines << utf8.decode(line);
    if (!utf8.hasError())
        return lines;
    lines.clear();
    for (const QByteArray &line : rawLines)
        lines << QString::fromLatin1(line);
    return lines;
}

} // namespace

std::optional<QStringList> read(const QString &fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;

    QList<QByteArray> rawLines;
    while (rawLines.size() < fieldCount && !file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        rawLines << line;
    }
    return decodeLines(rawLines);
}

WriteResult write(const QString &fileName, const Settings &settings)
{
    if (fileName.isEmpty())
        return WriteResult::OpenFailed;
    // A device or pipe is written to; only a regular file is replaced.
    // (QFileInfo counts a pipe as a file, so ask the file system directly.)
    std::error_code error;
    const auto type = std::filesystem::status(QFile::encodeName(fileName).toStdString(), error).type();
    if (!error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
        return writeInPlace(fileName, settings);

    QSaveFile file(fileName);
    // Where no temporary file can be made next to it, write in place as before.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return WriteResult::OpenFailed;
    if (!writeMembers(file, settings) || !file.commit())
        return WriteResult::WriteFailed;
    return WriteResult::Written;
}

} // namespace ConfigFile
