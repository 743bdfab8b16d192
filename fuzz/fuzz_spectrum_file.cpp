// Reading a spectrum file back, as the graph and the runner do.
#include "FuzzSupport.h"
#include "SpectrumFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    const SpectrumFile::Data spectrum = SpectrumFile::read(FuzzSupport::writeInput("spectrum.dat", data, size));
    if (spectrum.x.size() != spectrum.y.size())
        FuzzSupport::fail(QStringLiteral("x and y counts differ"));
    if (!spectrum.x.empty()) {
        const SpectrumFile::Extent range = SpectrumFile::extent(spectrum);
        SpectrumFile::limitsLine(range.yMax, range.yMin);
    }
    return 0;
}
