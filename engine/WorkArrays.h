#pragma once

#include "Simulation.h"

#include <QString>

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

} // namespace WorkArrays
