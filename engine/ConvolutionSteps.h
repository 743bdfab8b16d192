#pragma once

#include <QString>
#include <QTextStream>

#include <string>
#include <vector>

// The arithmetic of the convolution stage, on plain 1-based arrays, so each
// step can be checked on its own.
namespace ConvolutionSteps {

constexpr int maxprofile = 2000;

// Moves the intensities of the wavenumber grid (already converted to
// wavelengths in A, descending) onto the uniform wavelength grid
// x_j = lambdaMin + (j - 1) * dlambda, j = 1..m, keeping each point's area.
// The result goes to C[1..m] and is copied back into B[1..m].
void resample(const double *A, double *B, double *C, int m, double lambdaMin, double dlambda,
              double oldStep);

struct ApparatusProfile
{
    std::vector<double> profile; // maxprofile + 1 values, in grid points from the centre
    int nside = 0;
    int fwhmPoints = 0;          // 2i + 1 for the first i below half maximum; 0 when none
};

// The Voigt apparatus profile tabulated in grid points and cut where it falls
// below a thousandth of its peak.
ApparatusProfile tabulateVoigtProfile(double gL, double gG, double dlambda);

// profile[0] + 2 * (profile[1] + ... + profile[nside - 1]).
double normalisationTotal(const std::vector<double> &profile, int nside);

// C[i] = sum over j = -nside..nside of B[clamp(i - j)] * profile[|j|], i = 1..m;
// points beyond either end repeat the end point.
void convolve(const double *B, double *C, int m, const std::vector<double> &profile, int nside);

// Half width of the square profile in grid points.
int squareHalfWidth(double sq, double dlambda);

// Boxcar of 2 * half + 1 points over C[0..m]; B receives the sums.
void applySquareProfile(double *B, double *C, int m, int half);

struct PixelLayout
{
    double pixelStart = 0;
    double pixelEnd = 0;
    double pixelWidth = 0;
    int pixelCount = 0;
};

PixelLayout layPixels(double wsa, double wsz, double wsd, double lambdaMin, double lambdaMax,
                      double dlambda);

// Averages spectrum[1..m] (point q at lambdaMin + (q - 1) * dlambda) over the
// camera pixels, in place: spectrum[p + 1] becomes the mean of pixel p.
void reduceToPixels(double *spectrum, int m, double lambdaMin, double dlambda,
                    const PixelLayout &pixels);

// One line of the spectrum file: wavelength, eight spaces, value; values
// below 1e-15 (negative ones included) are written as "0.00000".
void appendSpectrumRecord(std::string &out, double x, double y);
void writeSpectrumRecord(QTextStream &out, double x, double y);

QString spectrumFileName(const QString &outFile, bool shiftPanel, int panelNumber,
                         const QString &temp);

} // namespace ConvolutionSteps
