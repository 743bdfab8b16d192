#pragma once

#include <cstddef>

// One grid point's Voigt profiles for many lines at once, with the vector
// width of the processor the program runs on.
namespace VoigtRow {

// What is the same for every line at one grid point.
struct Point
{
    double gdop;    // Gaussian full width
    bool clamped;   // Doppler half width below the smallest one
    double y;       // Lorentz over Doppler half width
    double Y1;      // y + 1.5
    double Y2;      // Y1 * Y1
    double bound;   // |x| below this: the first region of w(z)
    double norm;    // h * sqrt(pi)
};

Point pointFor(double gdop, double gl);

// out[k] = weight[k] * voigtProfile(gdop, gl, offset[k]) for k < count, with
// the same operations in the same order as the scalar functions. The three
// arrays must have room for count rounded up to paddedCount().
void weightedProfiles(const Point &point, const double *offset, const double *weight, double *out,
                      std::size_t count);

// count rounded up to whole vectors.
std::size_t paddedCount(std::size_t count);

} // namespace VoigtRow
