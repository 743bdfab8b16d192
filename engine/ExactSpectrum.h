#pragma once

#include <memory>
#include <vector>

// A panel's spectrum through the fit's exact model: every line an
// area-normalised Voigt profile, boxed by the square profile and averaged
// over each pixel of the requested grid, with no intermediate grid that could
// move or widen it.
namespace ExactSpectrum {

struct Input
{
    std::vector<double> wavelength; // nm, per line
    std::vector<double> intensity;  // per line, as the Boltzmann stage leaves it
    double gaussian = 0;            // apparatus FWHM, nm
    double lorentzian = 0;          // apparatus FWHM, nm
    double square = 0;              // box width, nm
    double broadening = 0;          // pressure broadening scale factor
    double dopplerTemp = 300;       // K
    double dopplerMass = 14;        // amu
    double begin = 0;               // first pixel centre, nm
    double end = 0;                 // no pixel centre beyond this, nm
    double pixelWidth = 0;          // nm
};

struct Result
{
    std::vector<double> x; // pixel centres, nm
    std::vector<double> y;
};

// Pixels from begin to end at the given width, counted as the classic
// pipeline counts them; 0 for a range or width that gives none.
long long pixelCount(double begin, double end, double pixelWidth);

// The model of one panel, kept for the next panel of the same run: panels
// that share lines, pixels and line shape differ only in the intensities, so
// the line responses are computed once.
class Reuse
{
public:
    Reuse();
    ~Reuse();
    Reuse(Reuse &&) noexcept;
    Reuse &operator=(Reuse &&) noexcept;

    struct Kept;
    std::unique_ptr<Kept> kept;
};

// y is the pixel average of sum_j I_j V_j times lambdaC / 200, lambdaC the
// middle of the range: the classic pipeline's factor lambda / 200 taken once
// for the whole range, so that peaks read on its scale while line areas do
// not depend on wavelength.
Result compute(const Input &input, Reuse *reuse = nullptr);

} // namespace ExactSpectrum
