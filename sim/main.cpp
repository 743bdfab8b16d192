#include "ConvertCommand.h"
#include "Dispatcher.h"
#include "FitModule.h"
#include "HeapReuse.h"
#include "LineListOptions.h"
#include "LinesModule.h"
#include "RunOptions.h"
#include "Subcommands.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>
#include <clocale>
#include <csignal>

int main(int argc, char *argv[])
{
    HeapReuse::keepFreedMemory();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glimmerline-sim"));
    // The engine reads numbers with atof: the decimal point must be "."
    // whatever locale the user runs in.
    std::setlocale(LC_NUMERIC, "C");
    // Numbers on a command line come from scripts, so they are read in the
    // C form everywhere: "1.500" must not become 1500 under a German locale.
    QLocale::setDefault(QLocale::c());
    // Past a file size limit a write should fail and be reported, not kill
    // the process with a half-written file.
    std::signal(SIGXFSZ, SIG_IGN);

    QTextStream out(stdout);
    QTextStream err(stderr);

    const SubcommandParse command = parseSubcommand(QCoreApplication::arguments(), runnerOptions());
    switch (command.outcome) {
    case SubcommandParse::Outcome::Refused:
        err << command.problem << "\n"
            << "Try 'glimmerline-sim " << (command.command ? QLatin1String(command.command->name) : QLatin1String("COMMAND"))
            << " --help' for the options.\n";
        return ExitUsageError;
    case SubcommandParse::Outcome::Help:
        out << subcommandHelp(*command.command, runnerOptions(),
                              command.command->fits ? fitHelpText(err) : QString());
        return ExitSuccess;
    case SubcommandParse::Outcome::Flat:
    case SubcommandParse::Outcome::Translated:
        break;
    }
    const ParsedCommandLine parsed = parseCommandLine(command.outcome == SubcommandParse::Outcome::Translated
                                                          ? command.arguments
                                                          : QCoreApplication::arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::ShowHelp:
    case ParsedCommandLine::Action::ShowVersion:
        out << parsed.text;
        return ExitSuccess;
    case ParsedCommandLine::Action::RefuseUsage:
        err << "glimmerline-sim: " << parsed.text << "\n"
            << "Try 'glimmerline-sim --help' for the options.\n";
        return ExitUsageError;
    case ParsedCommandLine::Action::ImportNist:
        return runNistImport(parsed.nistImport, out, err);
    case ParsedCommandLine::Action::Convert:
        return runConvert(parsed.options.many, parsed.options.quiet, out, err);
    case ParsedCommandLine::Action::ListLineLists:
        return printLineLists(parsed.lineListFolders, out, err);
    case ParsedCommandLine::Action::MergeBatch:
        return runBatchModule(parsed.options, out, err);
    case ParsedCommandLine::Action::Run:
        break;
    }

    if (parsed.options.boltzmann)
        return runLinesModule(parsed.options, out, err);
    if (parsed.options.makeResponse)
        return runFitModule(parsed.options, out, err);
    if (parsed.options.fit)
        return parsed.options.many.batch() ? runBatchModule(parsed.options, out, err)
                                           : runFitModule(parsed.options, out, err);
    Dispatcher dispatcher(parsed.options, out, err);
    return dispatcher.run();
}
