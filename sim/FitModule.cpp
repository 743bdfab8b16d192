/*
 * Finds the fit module at run time and calls one of its exported functions by symbol name.
 * Candidates are tried in order and the first that yields the symbol wins; if none does, the
 * collected load errors go to err in one line.
 */
#include "FitModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

// Beside the program in a build tree; in its library folder once installed.
QStringList moduleCandidates()
{
    // applicationDirPath() needs the QCoreApplication to exist already.
    const QDir programDirectory(QCoreApplication::applicationDirPath());
    return {programDirectory.filePath(QStringLiteral("glimmerline-sim-fit")),
            programDirectory.filePath(QStringLiteral(GLIMMERLINE_FIT_MODULE_FROM_BIN "/glimmerline-sim-fit"))};
}

} // namespace

namespace {

int runModuleFunction(const char *symbol, const RunOptions &options, QTextStream &out, QTextStream &err)
{
    QStringList errors;
    for (const QString &candidate : moduleCandidates()) {
        // Never unloaded: the solver's libraries stay until the process ends.
        QLibrary module(candidate);
        // resolve() loads the library itself and gives null on failure. The cast is unchecked, so
        // the exported function must keep exactly the signature of RunFitFunction.
        const auto runFit = reinterpret_cast<RunFitFunction>(module.resolve(symbol));
        if (runFit)
            return runFit(&options, &out, &err);
        // One message is kept per candidate, so the final line explains every path tried.
        errors << module.errorString();
    }
    err << "glimmerline-sim: the fit module could not be loaded: " << errors.join(QStringLiteral("; ")) << Qt::endl;
    return ExitRunFailed;
}

} // namespace

int runFitModule(const RunOptions &options, QTextStream &out, QTextStream &err)
{
    return runModuleFunction(runFitSymbol, options, out, err);
}

int runBatchModule(const RunOptions &options, QTextStream &out, QTextStream &err)
{
    return runModuleFunction(runBatchSymbol, options, out, err);
}

// Returns an empty text when no candidate offers the help symbol.
QString fitHelpText(QTextStream &err)
{
    QStringList errors;
    for (const QString &candidate : moduleCandidates()) {
        QLibrary module(candidate);
        if (const auto help = reinterpret_cast<FitHelpFunction>(module.resolve(fitHelpSymbol))) {
            QString text;
            help(&text);
            return text;
        }
        errors << module.errorString();
    }
    err << "glimmerline-sim: the fit module could not be loaded: " << errors.join(QStringLiteral("; ")) << Qt::endl;
    return QString();
}
