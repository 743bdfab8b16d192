#pragma once

#include <QString>

#include <vector>

namespace Fit {

struct Line
{
    double wavelength = 0; // nm
    double energy = 0;     // upper level, cm-1
    double weight = 0;     // statistical weight g of the upper level
    double probability = 0; // transition probability A, 1/s
};

// Reads the program's line-list format: two header lines, then lines of at
// least five comma-separated fields (wavelength nm, E cm-1, index, g, A);
// further fields are ignored. Throws Fit::Error naming file and line.
std::vector<Line> readLineList(const QString &fileName);

} // namespace Fit
