#pragma once

#include <vector>

// The Voigt regime of the grid stage: every grid point takes the profiles of
// the lines within 50 line widths.
namespace VoigtGrid {

struct Grid
{
    double *position;
    double *intensity;
    int anzstep;
    double wavnui;
    double wavstep;
};

enum class Path {
    Scalar, // one line at a time on one thread: the reference
    Vector, // several lines per vector, grid points spread over threads
};

// The grid values for another set of line intensities, from the same pass:
// each profile value is evaluated once and weighted by every set.
struct Weighting
{
    const std::vector<double> *intensity = nullptr; // 1..n
    std::vector<double> values;                     // filled, 1..anzstep
    double sum = 0;                                 // of the values, as the grid's own is returned
};

// Fills position[1..anzstep] and intensity[1..anzstep]; returns the sum of
// the grid values. Both paths give the same bits; so does every thread count
// (threads <= 0: as many as threadCount() allows), and every weighting in
// others gets the bits a pass of its own would give.
double spreadVoigtProfiles(const Grid &grid, const std::vector<double> &Y,
                           const std::vector<double> &intensity, int n, int lali, double dvdn0,
                           double gl, Path path = Path::Vector, int threads = 0,
                           std::vector<Weighting> *others = nullptr);

// The cores of this machine, at most GLIMMERLINE_THREADS when that is set.
int threadCount();

} // namespace VoigtGrid
