/*
 * Turns the options for importing a NIST export into a request, and runs that request. Parsing
 * fills either the options or a refusal text for the user when an import is asked for, never both.
 * The run passes the paths and the request to the importer, then prints a summary or translates
 * the error into a message and an exit status.
 */
#include "NistImportCommand.h"

#include "ImportError.h"
#include "RunOptions.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

const QString importName = QStringLiteral("import-nist");
const QString outputName = QStringLiteral("output");
const QString spectrumName = QStringLiteral("spectrum");
const QString minName = QStringLiteral("min-nm");
const QString maxName = QStringLiteral("max-nm");

// Checked with the runner's other numeric options.
std::optional<double> wavelengthOption(const QCommandLineParser &parser, const QString &name)
{
    // An absent limit stays distinct from a limit of 0. Text that is not a number becomes 0, and
    // the decimal sign is a point whatever the locale.
    if (!parser.isSet(name))
        return std::nullopt;
    return parser.value(name).trimmed().toDouble();
}

} // namespace

void declareNistImportOptions(OptionList &options)
{
    options.addOption({importName,
                       QStringLiteral("Convert the NIST ASD lines export FILE (tab-delimited or CSV) into a "
                                      "line-list file and exit, without running the panels."),
                       QStringLiteral("FILE")});
    options.addOption({outputName, QStringLiteral("With --import-nist: the line-list file to write."),
                       QStringLiteral("FILE")});
    options.addOption({spectrumName,
                       QStringLiteral("With --import-nist: the spectrum to take, for example \"Ar I\"; needed "
                                      "when the export holds several."),
                       QStringLiteral("NAME")});
    options.addOption({minName, QStringLiteral("With --import-nist: the shortest wavelength to keep [nm]."),
                       QStringLiteral("NM")});
    options.addOption({maxName, QStringLiteral("With --import-nist: the longest wavelength to keep [nm]."),
                       QStringLiteral("NM")});
}

NistImportParse parseNistImportOptions(const QCommandLineParser &parser)
{
    NistImportParse result;
    if (!parser.isSet(importName)) {
        for (const QString &name : {outputName, spectrumName, minName, maxName}) {
            if (parser.isSet(name)) {
                result.refusal = QStringLiteral("--%1 belongs to --import-nist.").arg(name);
                break;
            }
        }
        return result;
    }

    // Filled in a local first and copied to the result only when both file names are there, so a
    // caller that finds options set can rely on having both. An absent spectrum name is passed on
    // as an empty text.
    NistImportOptions options;
    options.exportPath = parser.value(importName);
    options.outputPath = parser.value(outputName);
    options.request.spectrum = parser.value(spectrumName);
    options.request.minNm = wavelengthOption(parser, minName);
    options.request.maxNm = wavelengthOption(parser, maxName);
    if (options.exportPath.isEmpty())
        result.refusal = QStringLiteral("--import-nist needs the export's file name.");
    else if (options.outputPath.isEmpty())
        result.refusal = QStringLiteral("--import-nist needs --output FILE, the line-list file to write.");
    else
        result.options = options;
    return result;
}

int runNistImport(const NistImportOptions &options, QTextStream &out, QTextStream &err)
{
    try {
        // Reading, selecting and writing all happen in this one call, so the kind of the error is
        // what tells them apart below.
        const nist::ImportedLineList list = nist::importToFile(options.exportPath, options.request, options.outputPath);
        out << list.summary() << "\n";
        return ExitSuccess;
    } catch (const nist::ImportError &error) {
        err << "glimmerline-sim: " << error.message();
        // The importer's message knows nothing of the command line, so the option that resolves
        // this case is named here.
        if (error.kind() == nist::ImportError::Kind::SeveralSpectra)
            err << " Choose one with --spectrum.";
        err << "\n";
        // Writing is the one step that can fail with sound input.
        return error.kind() == nist::ImportError::Kind::WriteFailed ? ExitRunFailed : ExitUsageError;
    }
}
