#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

// Equal to the last bit, where == would call two NaNs different and the two
// zeros the same: for deciding whether kept results still hold.
inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Elements 1..count of two 1-based tables.
inline bool sameBits(const std::vector<double> &a, const std::vector<double> &b, int count)
{
    if (count < 0)
        return false;
    const std::size_t size = static_cast<std::size_t>(count) + 1;
    return a.size() >= size && b.size() >= size
           && std::memcmp(a.data() + 1, b.data() + 1, static_cast<std::size_t>(count) * sizeof(double)) == 0;
}
