// The import of line-list exports from the atomic spectra database. What an
// import produces must be a line list the engine's reader takes whole.
#include "AsdExport.h"
#include "FuzzSupport.h"
#include "ImportError.h"
#include "LineListImport.h"
#include "Settings.h"
#include "Simulation.h"

// Imports the input as a database export with a default request, writes the resulting text to a
// file and has the engine's reader load it. An accepted import must be readable and give the same
// line count on both sides.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    const QString name = FuzzSupport::writeInput("export.tsv", data, size);
    nist::ImportedLineList list;
    try {
        list = nist::importLineList(nist::AsdExport::fromFile(name), nist::ImportRequest{});
    } catch (const nist::ImportError &) {
        // A refused export ends the run here, since there is no list to hand to the reader.
        return 0;
    }

    QFile output(QStringLiteral("imported.csv"));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(list.text.toUtf8()) < 0)
        FuzzSupport::fail(QStringLiteral("cannot write the imported list"));
    // Closing flushes QFile's buffer, so the reader, which opens the file by name, finds all of
    // the text.
    output.close();
    Settings settings;
    settings.file = "imported.csv";
    Simulation simulation(1, false);
    simulation.settings = &settings;
    try {
        simulation.simulation_readFile();
    } catch (const QString &message) {
        FuzzSupport::fail(QStringLiteral("the reader refuses an imported list: ") + message);
    }
    if (simulation.lineCount != list.lineCount)
        FuzzSupport::fail(QStringLiteral("the import counts %1 lines, the reader %2")
                              .arg(list.lineCount)
                              .arg(simulation.lineCount));
    return 0;
}
