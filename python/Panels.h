#pragma once

#include <QString>

#include <vector>

// The panels of a run as glimmerline-sim runs them, one per temperature,
// with the spectrum files written to a directory of their own and read
// back: the numbers are those of the runner's files.
namespace Panels {

struct Input
{
    QString inputFile;                 // the line list
    std::vector<double> temperatures;  // K, or eV with electronvolt
    bool electronvolt = false;
    double begin = 0;                  // nm
    double end = 0;                    // nm
    double pixelWidth = 0;             // nm
    double lorentzian = 0;             // apparatus FWHM, nm
    double gaussian = 0;               // apparatus FWHM, nm
    double square = 0;                 // nm
    double scaleFactor = 0;            // pressure broadening scale
    double dopplerTemp = 300;          // K
    double dopplerMass = 14;           // amu
    int wavenumber = 1;                // the form's Wavenumber? flag
    bool exactModel = false;           // the fit's line shapes instead of the classic pipeline
};

struct Spectrum
{
    std::vector<double> x; // nm
    std::vector<double> y;
    QString notice; // what the runner tells on standard error about the panel, e.g. a widened pixel
};

// One spectrum per temperature, in order. Throws PythonErrors::BadValue for
// a value the panels refuse, PythonErrors::FileProblem when the line list
// cannot be read or holds something that is not a line.
std::vector<Spectrum> run(const Input &input);

} // namespace Panels
