#include "Profiles.h"

#include <cmath>

namespace {

// Published CPF12 tables: abscissas T and weights C, S.
constexpr double T[6] = {0.314240376, 0.947788391, 1.59768264, 2.27950708, 3.02063703, 3.8897249};
constexpr double C[6] = {1.01172805, -0.75197147, 1.2557727e-2, 1.00220082e-2, -2.42068135e-4, 5.00848061e-7};
constexpr double S[6] = {1.393237, 0.231152406, -0.155351466, 6.21836624e-3, 9.19082986e-5, -6.27525958e-7};

// 2 sqrt(ln 2): full width at half maximum over the Gaussian's 1/e half width.
constexpr double fwhmToHalfWidth = 1.6651092223153954;
constexpr double sqrtPi = 1.7724538509055159;
// Smallest 1/e Doppler half width used for normalising.
constexpr double minimumHalfWidth = 0.01;

} // namespace

void complexProbability(double x, double y, double &re, double &im)
{
    re = 0;
    im = 0;
    const double Y1 = y + 1.5;
    const double Y2 = Y1 * Y1;

    if (y > 0.85 || std::fabs(x) < 18.1 * y + 1.65) {
        for (int k = 0; k < 6; ++k) {
            double R = x - T[k];
            double D = 1.0 / (R * R + Y2);
            const double D1 = Y1 * D;
            const double D2 = R * D;
            R = x + T[k];
            D = 1.0 / (R * R + Y2);
            const double D3 = Y1 * D;
            const double D4 = R * D;
            re += C[k] * (D1 + D3) - S[k] * (D2 - D4);
            im += C[k] * (D2 + D4) + S[k] * (D1 - D3);
        }
        return;
    }

    // Near the real axis far from the centre: the Gaussian term plus a
    // correction that vanishes with y.
    if (std::fabs(x) < 12)
        re = std::exp(-(x * x));
    const double Y3 = y + 3;
    for (int k = 0; k < 6; ++k) {
        double R = x - T[k];
        double R2 = R * R;
        double D = 1.0 / (R2 + Y2);
        const double D1 = Y1 * D;
        const double D2 = R * D;
        re += y * (C[k] * (R * D2 - 1.5 * D1) + S[k] * Y3 * D2) / (R2 + 2.25);
        R = x + T[k];
        R2 = R * R;
        D = 1.0 / (R2 + Y2);
        const double D3 = Y1 * D;
        const double D4 = R * D;
        re += y * (C[k] * (R * D4 - 1.5 * D3) - S[k] * Y3 * D4) / (R2 + 2.25);
        im += C[k] * (D2 + D4) + S[k] * (D1 - D3);
    }
}

double voigtProfile(double gaussFwhm, double lorentzFwhm, double offset)
{
    const double alphaD = gaussFwhm / fwhmToHalfWidth;
    // A very narrow Gaussian is widened to the smallest half width; x must
    // use the same width as y and the normalisation, or the area is wrong.
    const bool clamped = std::fabs(alphaD) < minimumHalfWidth;
    const double h = clamped ? minimumHalfWidth : alphaD;
    const double x = clamped ? offset / minimumHalfWidth : (offset * fwhmToHalfWidth) / gaussFwhm;
    const double y = (0.5 * lorentzFwhm) / h;
    double re = 0;
    double im = 0;
    complexProbability(x, y, re, im);
    return re / (h * sqrtPi);
}
