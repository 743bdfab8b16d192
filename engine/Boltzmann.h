#pragma once

#include <optional>
#include <vector>

// The Boltzmann stage's arithmetic, apart from its checks, log and file, so
// that intensities for another temperature come out with the same bits.
// Tables are 1-based: element 0 is a placeholder.
namespace Boltzmann {

// exp(-1.44 E / tk) for each line.
std::vector<double> factors(const std::vector<double> &energy, int lineCount, double tk);

// The population sum: g times the factor, over the lines in order.
double populationSum(const std::vector<int> &weight, const std::vector<double> &factor, int lineCount);

// A line's intensity before it is divided by the population sum.
inline double unnormalised(double factor, double strength, int weight)
{
    return factor * ((1e9 * strength) * weight);
}

// The intensities the stage leaves for a run at tk, or none where the stage
// would stop with an error or the table is shorter than lineCount.
std::optional<std::vector<double>> intensities(const std::vector<double> &energy,
                                               const std::vector<double> &strength,
                                               const std::vector<int> &weight, int lineCount, double tk);

} // namespace Boltzmann
