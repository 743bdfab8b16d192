#include "ExactSpectrum.h"

#include "ExactModel.h"

#include <cmath>
#include <stdexcept>

namespace ExactSpectrum {

long long pixelCount(double begin, double end, double pixelWidth)
{
    if (!(pixelWidth > 0) || !(end >= begin))
        return 0;
    const double count = std::floor((end - begin) / pixelWidth + 1.0);
    return std::isfinite(count) ? static_cast<long long>(count) : 0;
}

Result compute(const Input &input)
{
    if (input.wavelength.size() != input.intensity.size())
        throw std::invalid_argument("One intensity per line is needed");
    const long long n = pixelCount(input.begin, input.end, input.pixelWidth);

    Result result;
    result.x.resize(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i)
        result.x[static_cast<std::size_t>(i)] = input.begin + static_cast<double>(i) * input.pixelWidth;

    // The intensities enter as strength factors of lines with g A = 1 and
    // no upper-level energy, so that the model's Boltzmann factor is 1 and
    // the panel's own intensities stay as they are.
    std::vector<Fit::Line> lines(input.wavelength.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        lines[j].wavelength = input.wavelength[j];
        lines[j].weight = 1;
        lines[j].probability = 1;
    }
    Fit::ExactModel model(std::move(lines), Fit::pixelBounds(result.x));
    model.setStrengthFactors(input.intensity);

    Fit::LineShape shape;
    shape.gaussian = input.gaussian;
    shape.lorentzian = input.lorentzian;
    shape.squareWidth = input.square;
    shape.broadening = input.broadening;
    shape.dopplerTemp = input.dopplerTemp;
    shape.dopplerMass = input.dopplerMass;
    model.setShape(shape);

    result.y.resize(result.x.size());
    if (n > 0)
        model.spectrum(1.0, 0.0, result.y.data());
    const double scale = 0.5 * (input.begin + input.end) / 200.0;
    for (double &value : result.y)
        value *= scale;
    return result;
}

} // namespace ExactSpectrum
