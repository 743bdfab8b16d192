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

// Where the lines lie from the grid point: the offset of a line at Y is
// Y - pos below the point and pos - Y above it, as the scalar loop has it.
enum class Side { Below, Above };

// out[m] = voigtProfile(gdop, gl, offset of Y[m]) for m < count, with the
// same operations in the same order as the scalar function.
void profiles(const Point &point, const double *Y, double pos, Side side, double *out, std::size_t count);

} // namespace VoigtRow
