/*
 * Turns each line into a point of log intensity against upper-level energy, fits a weighted
 * straight line through the used points and derives the temperature from its slope. Sums are
 * gathered in one pass; a second pass over the stored points measures the residuals. Too few
 * lines, no spread in energy or a slope that does not fall each end the fit early with a message
 * and valid left false.
 */
#include "BoltzmannPlot.h"

#include "ExactModel.h"

#include <algorithm>
#include <cmath>

namespace Lines {
namespace {

BoltzmannPoint pointOf(const BoltzmannLine &line, bool energyForm)
{
    BoltzmannPoint point;
    point.x = line.energy;
    point.usable = line.area > 0 && line.areaError > 0 && std::isfinite(line.areaError) && line.weight > 0
                   && line.probability > 0;
    // Leaving here keeps used false whatever the user chose, and keeps zero or negative values out
    // of the logarithm and the divisions below.
    if (!point.usable)
        return point;
    const double intensity = energyForm ? line.area * line.wavelength : line.area;
    point.y = std::log(intensity / (line.weight * line.probability));
    // A relative error of the area is an absolute error of its logarithm. With area 200 ± 10 and
    // an uncertainty of 0.12, sigma is sqrt(0.05² + 0.12²) = 0.13.
    const double r = line.areaError / line.area;
    point.sigma = std::sqrt(r * r + line.relativeUncertainty * line.relativeUncertainty);
    point.used = line.used;
    return point;
}

} // namespace

BoltzmannFit fitBoltzmann(const BoltzmannInput &input)
{
    BoltzmannFit fit;
    double S = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    double lowest = INFINITY, highest = -INFINITY;
    for (const BoltzmannLine &line : input.lines) {
        const BoltzmannPoint point = pointOf(line, input.energyForm);
        fit.points.push_back(point);
        if (!point.used)
            continue;
        const double w = 1 / (point.sigma * point.sigma);
        S += w;
        Sx += w * point.x;
        Sy += w * point.y;
        Sxx += w * point.x * point.x;
        Sxy += w * point.x * point.y;
        lowest = std::min(lowest, point.x);
        highest = std::max(highest, point.x);
        ++fit.linesUsed;
    }
    if (fit.linesUsed > 0)
        fit.energySpanEv = (highest - lowest) / wavenumberPerEv;
    // Two points would fit exactly and make the divisor linesUsed - 2 of the reduced chi2 zero.
    if (fit.linesUsed < 3) {
        fit.message = QStringLiteral("Only %1 usable line%2 (identified, not blended, with an area): "
                                     "a Boltzmann plot needs at least three.")
                          .arg(fit.linesUsed)
                          .arg(fit.linesUsed == 1 ? QString() : QStringLiteral("s"));
        return fit;
    }
    // Determinant of the normal equations; it vanishes when all x are equal.
    const double delta = S * Sxx - Sx * Sx;
    if (!(delta > 0)) {
        fit.message = QStringLiteral("The usable lines all come from one upper level: the plot has no slope.");
        return fit;
    }
    fit.slope = (S * Sxy - Sx * Sy) / delta;
    fit.intercept = (Sxx * Sy - Sx * Sxy) / delta;
    double chi2 = 0, squares = 0;
    for (const BoltzmannPoint &point : fit.points) {
        if (!point.used)
            continue;
        const double r = point.y - (fit.intercept + fit.slope * point.x);
        chi2 += r * r / (point.sigma * point.sigma);
        squares += r * r;
    }
    fit.reducedChi2 = chi2 / (fit.linesUsed - 2);
    fit.scatter = std::sqrt(squares / fit.linesUsed);
    // Errors only ever grow: a reduced chi2 of 4 doubles them, one of 0.5 leaves them as they are.
    const double inflation = std::sqrt(std::max(1.0, fit.reducedChi2));
    fit.slopeError = std::sqrt(S / delta) * inflation;
    fit.interceptError = std::sqrt(Sxx / delta) * inflation;
    if (fit.energySpanEv < minimumSpanEv)
        fit.warning = QStringLiteral("The upper levels span only %1 eV, under %2 eV: the temperature is poorly "
                                     "determined.")
                          .arg(fit.energySpanEv, 0, 'f', 2)
                          .arg(minimumSpanEv, 0, 'f', 1);
    if (!(fit.slope < 0)) {
        fit.message = QStringLiteral("The points do not fall with energy (slope %1 per cm-1): no temperature.")
                          .arg(fit.slope, 0, 'g', 4);
        return fit;
    }
    // The populations go as exp(-c2 E / T), so the slope is -c2 / T and T has the same relative
    // error as the slope.
    fit.temperature = -Fit::c2 / fit.slope;
    fit.temperatureError = fit.temperature * fit.slopeError / std::abs(fit.slope);
    fit.valid = true;
    return fit;
}

} // namespace Lines
