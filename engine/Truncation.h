#pragma once

#include <climits>
#include <cmath>

// Double to int by truncation toward zero, as the grid formulas need it, but
// defined for every input: NaN gives 0 and values beyond the int range give
// INT_MIN or INT_MAX, so degenerate settings cannot cause undefined behaviour.
inline int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return INT_MAX;
    if (value <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(value);
}
