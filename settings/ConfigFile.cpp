#include "ConfigFile.h"

#include "Settings.h"

#include <QFile>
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

bool write(const QString &fileName, const Settings &settings)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;

    QTextStream out(&file);
    for (const std::string *member : {&settings.cfalt, &settings.gammali, &settings.gammagi,
                                      &settings.wsa, &settings.wsz, &settings.wsd, &settings.square})
        out << QString::fromStdString(*member) << '\n';
    out.flush();
    return true;
}

} // namespace ConfigFile
