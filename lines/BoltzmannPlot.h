#pragma once

#include <QString>

#include <vector>

// The Boltzmann plot: ln(area / (g A)) of lines of one species against the
// energy of their upper levels, and the temperature from its slope.
namespace Lines {

// 1 eV in cm-1.
constexpr double wavenumberPerEv = 8065.543937;
// Under this span of upper-level energies the slope says little.
constexpr double minimumSpanEv = 0.5;

struct BoltzmannLine
{
    double wavelength = 0;  // nm
    double energy = 0;      // E_k, cm-1
    double weight = 0;      // g_k
    double probability = 0; // A_ki, 1/s
    double area = 0, areaError = 0;
    double relativeUncertainty = 0; // of A, from its grade
    bool used = true;               // the user's choice; unusable lines stay out whatever it says
};

struct BoltzmannInput
{
    std::vector<BoltzmannLine> lines;
    // ln(area lambda / (g A)) for spectra calibrated in energy rather than photons.
    bool energyForm = false;
};

struct BoltzmannPoint
{
    double x = 0;     // E_k, cm-1
    double y = 0;
    double sigma = 0; // of y
    bool usable = false; // a positive area with an error, g and A
    bool used = false;   // usable and chosen
};

struct BoltzmannFit
{
    std::vector<BoltzmannPoint> points; // one per input line, in order
    bool valid = false;   // at least three used lines and a falling line
    QString message;      // why not valid
    QString warning;      // the energy span is too small, in words
    double slope = 0, slopeError = 0;         // per cm-1
    double intercept = 0, interceptError = 0;
    double temperature = 0, temperatureError = 0; // K
    int linesUsed = 0;
    double energySpanEv = 0;
    double scatter = 0;     // rms distance of the used points from the line, in y
    double reducedChi2 = 0; // of the weighted fit
};

// The weights are 1 / sigma_y^2 with sigma_y^2 = (areaError / area)^2 + u_A^2.
// The errors are scaled up by sqrt(reduced chi2) when the points scatter
// more than their errors say.
BoltzmannFit fitBoltzmann(const BoltzmannInput &input);

} // namespace Lines
