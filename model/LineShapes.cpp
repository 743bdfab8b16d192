#include "LineShapes.h"

#include <algorithm>
#include <cmath>

namespace Fit {
namespace {

// Narrower than any physical line; keeps the profile a function.
constexpr double sigmaFloor = 1e-7;

// CGS constants for the van der Waals width.
constexpr double electronCharge = 4.80320471e-10; // statcoulomb
constexpr double hbar = 1.054571817e-27;          // erg s
constexpr double bohrRadius = 5.29177210903e-9;   // cm
constexpr double boltzmann = 1.380649e-16;        // erg/K
constexpr double atomicMass = 1.66053906660e-24;  // g
constexpr double lightSpeed = 2.99792458e10;      // cm/s

VoigtWidths compose(double gaussianFwhm, double lorentzianFwhm)
{
    VoigtWidths widths;
    widths.sigma = std::max(gaussianFwhm / (2 * std::sqrt(2 * std::log(2.0))), sigmaFloor);
    widths.gamma = std::max(lorentzianFwhm / 2, 0.0);
    const double fG = widths.sigma * 2 * std::sqrt(2 * std::log(2.0));
    const double fL = 2 * widths.gamma;
    widths.fwhm = 0.5346 * fL + std::sqrt(0.2166 * fL * fL + fG * fG);
    return widths;
}

double dopplerFwhm(double lambda, const LineShape &shape)
{
    return lambda * 7.1623e-7 * std::sqrt(std::max(shape.dopplerTemp, 0.0) / shape.dopplerMass);
}

double fixedPressureFwhm(double lambda, const LineShape &shape)
{
    return 2.008 * shape.broadening * lambda * lambda / 1e7;
}

// (n_e / n_ref)^power times the tabulated temperature dependence.
double starkFactor(const LineTerms &terms, const LineShape &shape)
{
    if (!(shape.electronDensity > 0))
        return 0;
    double factor = std::pow(shape.electronDensity / terms.starkDensity, terms.starkPower);
    if (terms.starkTemperature > 0 && shape.electronTemperature > 0 && terms.starkTemperaturePower != 0)
        factor *= std::pow(shape.electronTemperature / terms.starkTemperature, -terms.starkTemperaturePower);
    return factor;
}

} // namespace

bool LineShape::operator==(const LineShape &other) const
{
    return shift == other.shift && gaussian == other.gaussian && lorentzian == other.lorentzian
           && broadening == other.broadening && dopplerTemp == other.dopplerTemp && dopplerMass == other.dopplerMass
           && squareWidth == other.squareWidth && stretch == other.stretch && stretchCentre == other.stretchCentre
           && electronDensity == other.electronDensity && electronTemperature == other.electronTemperature
           && pressure == other.pressure && perturberMass == other.perturberMass
           && perturberPolarizability == other.perturberPolarizability;
}

VoigtWidths lineWidths(double lambda, const LineShape &shape)
{
    const double fG = std::hypot(dopplerFwhm(lambda, shape), shape.gaussian);
    const double fL = fixedPressureFwhm(lambda, shape) + shape.lorentzian;
    return compose(fG, fL);
}

VoigtWidths lineWidths(double lambda, const LineTerms &terms, const LineShape &shape)
{
    if (!terms.any())
        return lineWidths(lambda, shape);
    const double fG = std::hypot(dopplerFwhm(lambda, shape), shape.gaussian);
    const double fL = fixedPressureFwhm(lambda, shape) + shape.lorentzian + starkWidth(terms, shape)
                      + vanDerWaalsWidth(lambda, terms, shape);
    return compose(fG, fL);
}

double lineShift(const LineTerms &terms, const LineShape &shape)
{
    return terms.starkShift == 0 ? 0.0 : terms.starkShift * starkFactor(terms, shape);
}

double starkWidth(const LineTerms &terms, const LineShape &shape)
{
    return terms.starkWidth == 0 ? 0.0 : terms.starkWidth * starkFactor(terms, shape);
}

// Lindholm-Foley impact width of an r^-6 potential, FWHM 8.08 C6^(2/5) v^(3/5) N
// in angular frequency, with Unsold's C6 = e^2 alpha (<R^2>_u - <R^2>_l) / hbar
// and v the mean relative speed of emitter and perturber at the gas temperature.
// Resonance broadening of the emitter's own ground-state atoms adds linearly in N.
double vanDerWaalsWidth(double lambda, const LineTerms &terms, const LineShape &shape)
{
    if (!(shape.pressure > 0) || !(shape.dopplerTemp > 0) || (terms.radiusDifference == 0 && terms.resonance == 0))
        return 0;
    const double N = shape.pressure * 10 / (boltzmann * shape.dopplerTemp); // cm^-3 (Pa -> dyn/cm^2)
    double fwhm = 0;
    if (terms.radiusDifference != 0) {
        const double alpha = shape.perturberPolarizability * bohrRadius * bohrRadius * bohrRadius;
        const double C6 = electronCharge * electronCharge * alpha * std::fabs(terms.radiusDifference) * bohrRadius
                          * bohrRadius / hbar;
        const double mu = shape.dopplerMass * shape.perturberMass / (shape.dopplerMass + shape.perturberMass) * atomicMass;
        const double v = std::sqrt(8 * boltzmann * shape.dopplerTemp / (M_PI * mu));
        const double omega = 8.08 * std::pow(C6, 0.4) * std::pow(v, 0.6) * N; // rad/s
        const double lambdaCm = lambda * 1e-7;
        fwhm += lambdaCm * lambdaCm * omega / (2 * M_PI * lightSpeed) * 1e7; // nm
    }
    fwhm += terms.resonance * N * 1e6;
    return fwhm;
}

} // namespace Fit
