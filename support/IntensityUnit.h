#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// A power of two near the largest finite intensity, 1 when there is none:
// dividing by it is exact, and solvers' absolute tolerances then meet numbers
// near one whatever the unit of the intensities.
inline double intensityUnit(const std::vector<double> &y)
{
    double largest = 0;
    for (double v : y)
        if (std::isfinite(v))
            largest = std::max(largest, std::fabs(v));
    if (!(largest > 0) || !std::isfinite(largest))
        return 1;
    return std::ldexp(1.0, std::ilogb(largest));
}
