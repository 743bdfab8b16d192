/*
 * Loads the line module at run time and hands the run over to it. The candidate paths are tried in
 * order, and the first library that provides the entry symbol decides the exit status.
 */
#include "LinesModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

int runLinesModule(const RunOptions &options, QTextStream &out, QTextStream &err)
{
    // Beside the program in a build tree; in its library folder once installed.
    const QDir programDirectory(QCoreApplication::applicationDirPath());
    const QStringList candidates{
        programDirectory.filePath(QStringLiteral("glimmerline-sim-lines")),
        programDirectory.filePath(QStringLiteral(GLIMMERLINE_FIT_MODULE_FROM_BIN "/glimmerline-sim-lines"))};
    QStringList errors;
    for (const QString &candidate : candidates) {
        QLibrary module(candidate);
        // resolve loads the library if needed and gives null when either the loading or the symbol
        // lookup fails, so one test covers both. The cast is unchecked: the exported function must
        // keep the exact signature of RunLinesFunction.
        const auto runLines = reinterpret_cast<RunLinesFunction>(module.resolve(runLinesSymbol));
        if (runLines)
            return runLines(&options, &out, &err);
        // Each failure is kept, so the final message explains every path tried.
        errors << module.errorString();
    }
    err << "glimmerline-sim: the line module could not be loaded: " << errors.join(QStringLiteral("; ")) << Qt::endl;
    return ExitRunFailed;
}
