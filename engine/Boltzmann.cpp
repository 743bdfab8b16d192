/*
 * Computes normalised line intensities at temperature tk. intensities() checks the table sizes
 * first, because factors() and populationSum() index 1..lineCount unchecked; it then divides each
 * line's unnormalised value by the shared sum, so changing one line's weight shifts the others
 * too.
 */
#include "Boltzmann.h"

#include <cmath>

namespace Boltzmann {

std::vector<double> factors(const std::vector<double> &energy, int lineCount, double tk)
{
    // Element 0 stays 0.0, so that factor shares the tables' 1-based index.
    std::vector<double> factor(static_cast<std::size_t>(lineCount) + 1);
    for (int i = 1; i <= lineCount; ++i)
        factor[i] = std::exp((-1.44 * energy[i]) / tk);
    return factor;
}

double populationSum(const std::vector<int> &weight, const std::vector<double> &factor, int lineCount)
{
    double wnorm = 0;
    for (int j = 1; j <= lineCount; ++j)
        wnorm = wnorm + weight[j] * factor[j];
    return wnorm;
}

std::optional<std::vector<double>> intensities(const std::vector<double> &energy,
                                               const std::vector<double> &strength,
                                               const std::vector<int> &weight, int lineCount, double tk)
{
    const std::size_t size = static_cast<std::size_t>(lineCount) + 1;
    // !(tk > 0) also refuses NaN, which tk <= 0 would let through.
    if (!(tk > 0) || lineCount < 0 || energy.size() < size || strength.size() < size || weight.size() < size)
        return std::nullopt;
    const std::vector<double> factor = factors(energy, lineCount, tk);
    const double wnorm = populationSum(weight, factor, lineCount);
    // With lineCount 0 the sum is 0, so an empty table yields nullopt rather than an empty vector.
    if (!(std::isfinite(wnorm) && wnorm > 0))
        return std::nullopt;
    std::vector<double> intensity(static_cast<std::size_t>(lineCount) + 1, 0.0);
    for (int k = 1; k <= lineCount; ++k) {
        intensity[k] = unnormalised(factor[k], strength[k], weight[k]) / wnorm;
        if (!std::isfinite(intensity[k]))
            return std::nullopt;
    }
    return intensity;
}

} // namespace Boltzmann
