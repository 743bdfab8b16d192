#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Fit {

// Where line lists are looked for by name, first folder first: the folders
// given on the command line, then those of the environment variable
// (colon-separated), the user's data folder and the installed one. Empty
// entries are left out.
QStringList lineListFolders(const QStringList &givenFolders, const QString &environmentValue,
                            const QString &userFolder, const QString &installedFolder);

// The environment variable that lists line-list folders.
constexpr const char *lineListsVariable = "GLIMMERLINE_LINE_LISTS";
// The user's and the installed folder below their data folders.
constexpr const char *lineListsSubfolder = "glimmerline/line-lists";

struct FoundLineList
{
    QString name; // the file's stem
    QString path;
};

// The line lists (files ending .csv, .db, .sqlite or .sqlite3) in the
// folders, one per name: a name in an earlier folder hides it in later ones.
// In folder order, by name within a folder.
std::vector<FoundLineList> lineListsIn(const QStringList &folders);

// The file a --input or species names: itself when it is a file, else the
// list of that stem (or file name) in the first folder that has one. Text
// with a folder in it, or found nowhere, is left as it is for the reader to
// report.
QString findLineList(const QString &nameOrPath, const QStringList &folders);

} // namespace Fit
