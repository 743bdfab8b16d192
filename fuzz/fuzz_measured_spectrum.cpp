// The reader of measured spectra on arbitrary files.
#include "FuzzSupport.h"
#include "MeasuredSpectrum.h"

// Reads the input as one measured spectrum and reports unpaired x and y, fewer than minimumPoints
// points or wavelengths out of order. ReadError is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    const QString name = FuzzSupport::writeInput("measured.txt", data, size);
    try {
        const MeasuredSpectrum::Spectrum spectrum = MeasuredSpectrum::read(name);
        if (spectrum.x.size() != spectrum.y.size() || spectrum.x.size() < std::size_t(MeasuredSpectrum::minimumPoints))
            FuzzSupport::fail(QStringLiteral("a spectrum was read with too few or unpaired points"));
        for (std::size_t i = 1; i < spectrum.x.size(); ++i) {
            // The negated comparison also catches NaN, which a plain <= would let through.
            if (!(spectrum.x[i] > spectrum.x[i - 1]))
                FuzzSupport::fail(QStringLiteral("wavelengths not strictly ascending after reading"));
        }
    } catch (const MeasuredSpectrum::ReadError &) {
    }
    return 0;
}
