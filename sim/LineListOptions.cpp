/*
 * Lets line lists be given by name, by searching an ordered set of folders, and prints a table of
 * the lists found there. The folder list is built once from the parser, the environment and two
 * default places, then passed to either the name lookup or the table. The lookup rewrites the file
 * names in the inputs and in the fit request in place, so it has to run before anything opens
 * those files.
 */
#include "LineListOptions.h"

#include "LineDatabase.h"
#include "LineList.h"
#include "LineListSearch.h"
#include "ModelError.h"
#include "RunOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString pathName = QStringLiteral("line-list-path");
const QString listName = QStringLiteral("line-lists");

QString installedFolder()
{
    // Built from the program's own directory, not the current one, so an installation can be moved
    // as a whole. cleanPath removes any parent-directory steps from the joined path.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral(GLIMMERLINE_DATA_FROM_BIN "/") + QLatin1String(Fit::lineListsSubfolder)));
}

QString userFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location must stay empty: a QDir made from an empty path means the current
    // directory, and lists would be looked for there.
    return data.isEmpty() ? QString() : QDir(data).filePath(QLatin1String(Fit::lineListsSubfolder));
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

void declareLineListOptions(OptionList &options)
{
    options.addOption({pathName,
                      QStringLiteral("One more folder to look for line lists and databases in, before "
                                     "GLIMMERLINE_LINE_LISTS (colon-separated), ~/.local/share/glimmerline/"
                                     "line-lists and the installed share/glimmerline/line-lists; repeatable. "
                                     "--input and a --species SPEC may then name a list by its stem."),
                      QStringLiteral("DIR")});
    options.addOption({listName, QStringLiteral("Print every line list found in the line-list folders: name, "
                                               "species, range, lines, file and source.")});
}

bool lineListsRequested(const QCommandLineParser &parser)
{
    return parser.isSet(listName);
}

QStringList lineListFolders(const QCommandLineParser &parser)
{
    return Fit::lineListFolders(parser.values(pathName), qEnvironmentVariable(Fit::lineListsVariable), userFolder(),
                                installedFolder());
}

QString findNamedLineLists(const QStringList &folders, bool simulating, FormInputs &inputs, FitRequest *fit)
{
    inputs.inputFile = Fit::findLineList(inputs.inputFile, folders);
    if (fit)
        for (QString &speciesText : fit->species) {
            // A species text is a file, optionally followed by a comma and more settings. Only the
            // part before the first comma is looked up, and the rest is put back with its comma.
            // For list,rest the comma is at 4, so list is replaced and ,rest is kept.
            const qsizetype comma = speciesText.indexOf(QLatin1Char(','));
            const QString file = comma < 0 ? speciesText : speciesText.left(comma);
            speciesText = Fit::findLineList(file, folders) + (comma < 0 ? QString() : speciesText.mid(comma));
        }
    // Tested after the lookup, because a bare name may turn out to be a database only once it is
    // replaced by the file found.
    if (simulating && Fit::isSqliteFile(inputs.inputFile))
        return QStringLiteral("--input %1 is a line database; a simulation reads line lists in text form (the fit, "
                              "the batch and --boltzmann read databases).")
            .arg(inputs.inputFile);
    return QString();
}

int printLineLists(const QStringList &folders, QTextStream &out, QTextStream &err)
{
    out << "name\tspecies\trange_nm\tlines\tfile\tsource\n";
    int unreadable = 0;
    for (const Fit::FoundLineList &found : Fit::lineListsIn(folders)) {
        try {
            const Fit::LineListFile list = Fit::readLineListFile(found.path);
            // The lines need not be sorted by wavelength, so the range comes from a search for
            // both extremes in one pass.
            const auto [first, last] = std::minmax_element(
                list.lines.begin(), list.lines.end(),
                [](const Fit::Line &a, const Fit::Line &b) { return a.wavelength < b.wavelength; });
            out << found.name << '\t' << orDash(list.species) << '\t'
                << QStringLiteral("%1-%2").arg(first->wavelength, 0, 'f', 3).arg(last->wavelength, 0, 'f', 3) << '\t'
                << list.lines.size() << '\t' << found.path << '\t' << orDash(list.source) << '\n';
        } catch (const Fit::Error &error) {
            // One unreadable list does not end the table. It is reported on the error stream,
            // where it cannot disturb the tab-separated rows, and the count makes the final status
            // a failure.
            err << "glimmerline-sim: " << error.what() << Qt::endl;
            ++unreadable;
        }
    }
    out.flush();
    return unreadable == 0 ? ExitSuccess : ExitRunFailed;
}
