#include "ConfigFile.h"

#include "Settings.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace ConfigFile {

std::optional<QStringList> read(const QString &fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;

    QStringList lines;
    while (lines.size() < fieldCount && !file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    return lines;
}

WriteResult write(const QString &fileName, const Settings &settings)
{
    QSaveFile file(fileName);
    // Where no temporary file can be made next to it, write in place as before.
    file.setDirectWriteFallback(true);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text))
        return WriteResult::OpenFailed;

    QTextStream out(&file);
    for (const std::string *member : {&settings.cfalt, &settings.gammali, &settings.gammagi,
                                      &settings.wsa, &settings.wsz, &settings.wsd, &settings.square})
        out << QString::fromStdString(*member) << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit())
        return WriteResult::WriteFailed;
    return WriteResult::Written;
}

} // namespace ConfigFile
