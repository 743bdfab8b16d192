#pragma once

#include "Simulation.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <new>

// The grid stages' work arrays: fixed blocks of maxspec + 2 doubles, asked
// for without throwing so that a failure can be retried once and reported.
namespace WorkArrays {

inline std::unique_ptr<double[]> request()
{
    return std::unique_ptr<double[]>(new (std::nothrow) double[Simulation::maxspec + 2]);
}

// A second attempt for an array that could not be had; gives up with the
// run's memory error.
inline void retry(std::unique_ptr<double[]> &array)
{
    if (array)
        return;
    array = request();
    if (!array)
        throw QStringLiteral("Cannot allocate enough memory!");
}

// Keeps an array from an earlier run of the panel or asks for one. Fresh
// memory is left untouched: only the part a run uses costs time.
inline void reuseOrRequest(std::unique_ptr<double[]> &array)
{
    if (!array)
        array = request();
}

// Zeroes elements 0 .. used + 1, the part of the grid a run reads.
inline void clearUsed(const std::unique_ptr<double[]> &array, int used)
{
    const int end = std::min(std::max(used, 0) + 2, Simulation::maxspec + 2);
    std::fill(array.get(), array.get() + end, 0.0);
}

} // namespace WorkArrays
