#pragma once

#include <QString>

#include <vector>

// Line-list entries with what identification and the Boltzmann plot need
// beyond the model's numbers: the species and the accuracy of A.
namespace Lines {

struct ListedLine
{
    double wavelength = 0;  // nm
    double energy = 0;      // upper level E_k, cm-1
    double weight = 0;      // g_k
    double probability = 0; // A_ki, 1/s
    QString species;
    QString grade;                // accuracy code of A, empty when the list has none
    double relativeUncertainty = 0; // of A, from the grade; 0 without one
};

// The relative uncertainty a NIST accuracy code stands for (AAA 0.003 ...
// E 0.7); NaN for a text that is no such code.
double gradeUncertainty(const QString &grade);

// Reads a list in the program's format. The species is field 6 (the file's
// stem when absent or "-"); field 13 is taken as the grade when it holds an
// accuracy code. Throws Fit::Error naming file and line.
std::vector<ListedLine> readListedLines(const QString &fileName);

} // namespace Lines
