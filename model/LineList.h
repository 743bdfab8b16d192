#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

#include <vector>

namespace Fit {

struct Line
{
    double wavelength = 0; // nm
    double energy = 0;     // upper level, cm-1
    double weight = 0;     // statistical weight g of the upper level
    double probability = 0; // transition probability A, 1/s
    double uncertainty = std::numeric_limits<double>::quiet_NaN(); // relative, of A, from its grade; NaN: no grade

    // Molecular lines: the upper state's energy split as energy = vibrational
    // + rotational, with its quantum numbers. NaN and -1 on atomic lines.
    double vibrationalEnergy = std::numeric_limits<double>::quiet_NaN(); // E_v, cm-1
    double rotationalEnergy = std::numeric_limits<double>::quiet_NaN();  // E_J, cm-1
    int v = -1;                                                          // v' of the upper state
    double J = std::numeric_limits<double>::quiet_NaN();                 // J' of the upper state
    QByteArray branch;                                                   // e.g. "P1", "R2"; empty when unknown
    int component = -1;                                                  // fine-structure component of the upper state

    // Atomic lines, for pressure and Stark broadening: the lower level's
    // energy and both levels' J; NaN when the list does not give them.
    double lowerEnergy = std::numeric_limits<double>::quiet_NaN(); // cm-1
    double upperJ = std::numeric_limits<double>::quiet_NaN();
    double lowerJ = std::numeric_limits<double>::quiet_NaN();

    bool molecular() const { return vibrationalEnergy == vibrationalEnergy; }
};

// The relative uncertainty bound of an accuracy grade of A (AAA, AA, A+, A,
// B+, B, C+, C, D+, D, E; E taken as 70 %); NaN for an empty or unknown grade.
double gradeUncertainty(const QByteArray &grade);

// Reads the program's line-list format: two header lines, then lines of at
// least five comma-separated fields (wavelength nm, E cm-1, index, g, A);
// the accuracy grade of A is read from field 13 when present; further fields are ignored. Throws Fit::Error naming file and line.
std::vector<Line> readLineList(const QString &fileName);

} // namespace Fit
