// The configuration-file reader on arbitrary files.
#include "ConfigFile.h"
#include "FuzzSupport.h"

// Reads the input as a configuration file and reports a result with more than fieldCount entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    const QString name = FuzzSupport::writeInput("input.cfg", data, size);
    QString error;
    const std::optional<QStringList> lines = ConfigFile::read(name, &error);
    if (lines && lines->size() > ConfigFile::fieldCount)
        FuzzSupport::fail(QStringLiteral("more than seven fields read"));
    // The file was just written, so a read without lines has to come with an error text.
    if (!lines && error.isEmpty())
        FuzzSupport::fail(QStringLiteral("an existing file read as missing"));
    return 0;
}
