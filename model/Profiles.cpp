#include "Profiles.h"

#include "Cpf12.h"

#include <cmath>

using namespace Cpf12;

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
