/*
 * Resolves line-list names to files and builds the catalogue of names on offer, both by walking
 * the same folders in priority order. The two share listFilesIn, so they agree on suffixes and on
 * order within a folder. Nothing is cached: a new file is seen at the next call.
 */
#include "LineListSearch.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace Fit {
namespace {

const QStringList listSuffixes{QStringLiteral("csv"), QStringLiteral("db"), QStringLiteral("sqlite"),
                               QStringLiteral("sqlite3")};

QStringList listFilesIn(const QString &folder)
{
    QStringList patterns;
    for (const QString &suffix : listSuffixes)
        patterns << QStringLiteral("*.") + suffix;
    return QDir(folder).entryList(patterns, QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

QStringList lineListFolders(const QStringList &givenFolders, const QString &environmentValue,
                            const QString &userFolder, const QString &installedFolder)
{
    QStringList folders = givenFolders;
    folders << environmentValue.split(QLatin1Char(':'));
    folders << userFolder << installedFolder;
    // An empty variable splits into one empty entry; left in, it would make QDir search the
    // working directory.
    folders.removeAll(QString());
    return folders;
}

std::vector<FoundLineList> lineListsIn(const QStringList &folders)
{
    std::vector<FoundLineList> found;
    std::set<QString> names;
    for (const QString &folder : folders)
        for (const QString &file : listFilesIn(folder)) {
            // Only the last suffix goes: "ar.v2.csv" is listed as "ar.v2".
            const QString name = QFileInfo(file).completeBaseName();
            // The insert fails for a stem already taken, so of ar.csv and ar.db in one folder
            // ar.csv stays.
            if (names.insert(name).second)
                found.push_back({name, QDir(folder).filePath(file)});
        }
    return found;
}

QString findLineList(const QString &nameOrPath, const QStringList &folders)
{
    const QString text = nameOrPath.trimmed();
    if (text.isEmpty() || QFileInfo(text).isFile() || text.contains(QLatin1Char('/')))
        return nameOrPath;
    for (const QString &folder : folders)
        for (const QString &file : listFilesIn(folder))
            if (file == text || QFileInfo(file).completeBaseName() == text)
                return QDir(folder).filePath(file);
    return nameOrPath;
}

} // namespace Fit
