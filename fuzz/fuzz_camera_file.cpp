// The multi-spectrum reader (camera files, column text) on arbitrary files.
#include "FuzzSupport.h"
#include "SpectrumSet.h"

// Reads the input as a multi-spectrum file and reports a set that has no spectra or axis, an axis
// that does not ascend, or a spectrum that lacks a label or a value for each axis point. ReadError
// is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    const QString name = FuzzSupport::writeInput("camera.bin", data, size);
    try {
        MeasuredSpectrum::SetOptions options;
        options.binRows = 1 + int(size % 3);
        // The input size picks the options: 10 bytes give binRows 2 and rows {1, 4}, while a
        // multiple of three uses the defaults.
        if (size % 3 != 0)
            options.rows = MeasuredSpectrum::IndexRange{1, int(size % 7) + 1};
        const MeasuredSpectrum::SpectrumSet set = MeasuredSpectrum::readSet(name, size % 3 == 0 ? MeasuredSpectrum::SetOptions() : options);
        if (set.spectra.empty() || set.x.empty())
            FuzzSupport::fail(QStringLiteral("a set was read without spectra or axis"));
        for (std::size_t i = 1; i < set.x.size(); ++i)
            if (!(set.x[i] > set.x[i - 1]))
                FuzzSupport::fail(QStringLiteral("axis not strictly ascending after reading"));
        for (const MeasuredSpectrum::LabelledSpectrum &spectrum : set.spectra)
            if (spectrum.y.size() != set.x.size() || spectrum.label.isEmpty())
                FuzzSupport::fail(QStringLiteral("a spectrum without label or with a length other than the axis"));
    } catch (const MeasuredSpectrum::ReadError &) {
    }
    return 0;
}
