/*
 * Checks the settings, builds the model's input from them and from the line table, and writes the
 * resulting pixels as the panel's spectrum file. The table must already hold wavenumbers and
 * normalised intensities, so the reading and Boltzmann stages have to run first. A refused setting
 * leaves by an exception before anything is computed or written, and runPipeline turns that into a
 * failed outcome.
 */
#include "Simulation.h"

#include "ConvolutionSteps.h"
#include "EngineText.h"
#include "ExactSpectrum.h"
#include "LineListCache.h"
#include "Settings.h"
#include "TextFile.h"

#include <string>

using EngineText::K;
using EngineText::number;
using EngineText::readDouble;

void Simulation::simulation_exact()
{
    const auto exactLine = [](const QString &message) {
        return QStringLiteral("CalculationPanel::simulation_exact() -> ") + message;
    };
    log(exactLine(QStringLiteral("Model: exact line shapes")));

    validateGridSettings(*settings);
    const double gG = readDouble(settings->gammagi);
    const double gL = readDouble(settings->gammali);
    // Negated so that nan is refused too: nan > 0 is false, whereas a test for gG <= 0 would let
    // it through.
    if (!(gG > 0))
        throw QStringLiteral("Gaussian width must be greater than 0!");
    if (gL < 0)
        throw QStringLiteral("Lorentzian width must not be negative!");

    ExactSpectrum::Input input;
    input.gaussian = gG;
    input.lorentzian = gL;
    input.square = readDouble(settings->square);
    input.broadening = readDouble(settings->scaleFactor);
    input.dopplerTemp = readDouble(settings->dopplerTemp);
    input.dopplerMass = readDouble(settings->dopplerMass);
    input.begin = readDouble(settings->wsa);
    input.end = readDouble(settings->wsz);
    input.pixelWidth = readDouble(settings->wsd);
    // The pixels are laid in nm whatever the "Wavenumber?" field says.
    if (!(0 < input.begin && input.begin < input.end))
        throw EngineText::couldNotGenerate(settings->outFile);
    if (!(input.pixelWidth > 0))
        throw QStringLiteral("Camera Pixel Width must be greater than 0!");
    if (input.square > input.end - input.begin)
        throw EngineText::squareTooWide();
    const long long pixels = ExactSpectrum::pixelCount(input.begin, input.end, input.pixelWidth);
    if (pixels <= 1)
        throw EngineText::couldNotGenerate(settings->outFile);
    // Tested before the line vectors are filled and the model runs, so a tiny pixel width ends in
    // this message and not in a huge allocation.
    if (pixels > maxspec)
        throw QStringLiteral("Camera Pixel Width %1 nm gives %2 pixels from %3 to %4 nm; at most %5 are possible.")
            .arg(number(input.pixelWidth))
            .arg(pixels)
            .arg(number(input.begin), number(input.end))
            .arg(maxspec);

    input.wavelength.reserve(static_cast<std::size_t>(lineCount));
    input.intensity.reserve(static_cast<std::size_t>(lineCount));
    // The table is 1-based with a placeholder at index 0, the input vectors are 0-based: line j
    // lands at j - 1. K / wavenumber undoes the reader's conversion, and since wavenumbers ascend,
    // the wavelengths go in descending.
    for (int j = 1; j <= lineCount; ++j) {
        input.wavelength.push_back(K / lineWavenumber[j]);
        input.intensity.push_back(lineIntensity[j]);
    }
    // Without a cache the model gets a null pointer and keeps nothing for a later panel.
    const ExactSpectrum::Result result =
        ExactSpectrum::compute(input, lineListCache ? &lineListCache->exactModel : nullptr);
    // Both widths are equal because the model averages over the requested pixels directly.
    requestedPixelWidth = input.pixelWidth;
    usedPixelWidth = input.pixelWidth;

    log(exactLine(QString::number(pixels) + QStringLiteral(" pixels of ") + number(input.pixelWidth)
                  + QStringLiteral(" nm from ") + number(input.begin) + QStringLiteral(" nm")));

    spectrumFile = ConvolutionSteps::spectrumFileName(QString::fromStdString(settings->outFile), shiftPanel,
                                                      panelNumber, QString::fromStdString(settings->temp));
    std::string text = "Lambda*[nm]*STP\n";
    text.reserve(text.size() + result.x.size() * 32);
    for (std::size_t i = 0; i < result.x.size(); ++i)
        ConvolutionSteps::appendSpectrumRecord(text, result.x[i], result.y[i]);
    TextFile::writeResult(spectrumFile, text);

    log(exactLine(QStringLiteral("Leaving exact model")));
}
