/*
 * Lays out a pixel grid over the requested range and evaluates a Fit::ExactModel on it. compute()
 * creates or reuses the model, whose lines and shape are set at creation, and finish() then loads
 * the current intensities before evaluating and scaling. A caller that passes the same Reuse again
 * skips the rebuild while wavelengths, grid and shape are unchanged.
 */
#include "ExactSpectrum.h"

#include "ExactModel.h"

#include <cmath>
#include <stdexcept>

namespace ExactSpectrum {

// Counts pixel centres including both ends: 500 to 501 in steps of 0.25 gives 5, and begin == end
// gives 1. The negated tests also turn NaN into 0.
long long pixelCount(double begin, double end, double pixelWidth)
{
    if (!(pixelWidth > 0) || !(end >= begin))
        return 0;
    const double count = std::floor((end - begin) / pixelWidth + 1.0);
    return std::isfinite(count) ? static_cast<long long>(count) : 0;
}

namespace {

Result finish(const Input &input, Result result, Fit::ExactModel &model)
{
    model.setStrengthFactors(input.intensity);
    result.y.resize(result.x.size());
    if (!result.x.empty())
        model.spectrum(1.0, 0.0, result.y.data());
    // One factor, taken at the midpoint, serves the whole range: 390 to 410 gives 400 / 200 = 2.
    const double scale = 0.5 * (input.begin + input.end) / 200.0;
    for (double &value : result.y)
        value *= scale;
    return result;
}

} // namespace

struct Reuse::Kept
{
    std::vector<double> wavelength;
    std::vector<double> x;
    Fit::LineShape shape;
    Fit::ExactModel model;
};

// Defined below Kept because destroying or moving it needs the complete type.
Reuse::Reuse() = default;
Reuse::~Reuse() = default;
Reuse::Reuse(Reuse &&) noexcept = default;
Reuse &Reuse::operator=(Reuse &&) noexcept = default;

Result compute(const Input &input, Reuse *reuse)
{
    if (input.wavelength.size() != input.intensity.size())
        throw std::invalid_argument("One intensity per line is needed");
    const long long n = pixelCount(input.begin, input.end, input.pixelWidth);

    Result result;
    result.x.resize(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i)
        result.x[static_cast<std::size_t>(i)] = input.begin + static_cast<double>(i) * input.pixelWidth;

    Fit::LineShape shape;
    shape.gaussian = input.gaussian;
    shape.lorentzian = input.lorentzian;
    shape.squareWidth = input.square;
    shape.broadening = input.broadening;
    shape.dopplerTemp = input.dopplerTemp;
    shape.dopplerMass = input.dopplerMass;

    // Intensities are left out of this comparison because finish() sets them on every call;
    // anything new that goes into building the model must be added to it.
    const bool same = reuse && reuse->kept && reuse->kept->wavelength == input.wavelength && reuse->kept->x == result.x
                      && reuse->kept->shape == shape;
    if (!same) {
        // The intensities enter as strength factors of lines with g A = 1 and
        // no upper-level energy, so that the model's Boltzmann factor is 1 and
        // the panel's own intensities stay as they are.
        std::vector<Fit::Line> lines(input.wavelength.size());
        for (std::size_t j = 0; j < lines.size(); ++j) {
            lines[j].wavelength = input.wavelength[j];
            lines[j].weight = 1;
            lines[j].probability = 1;
        }
        auto kept = std::make_unique<Reuse::Kept>(
            Reuse::Kept{input.wavelength, result.x, shape, Fit::ExactModel(std::move(lines), Fit::pixelBounds(result.x))});
        kept->model.setShape(shape);
        if (reuse)
            reuse->kept = std::move(kept);
        else
            return finish(input, std::move(result), kept->model);
    }
    return finish(input, std::move(result), reuse->kept->model);
}

} // namespace ExactSpectrum
