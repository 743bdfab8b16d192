#pragma once

#include "LineShapes.h"

#include <complex>
#include <memory>
#include <vector>

// The line sum of the exact model through uniform grids and FFTs: the line
// strengths are spread onto a fine grid, convolved with the Voigt profile and
// the square box in the Fourier domain, integrated there and read off at the
// pixel bounds. The cost hardly depends on the number of lines.
namespace Fit {

class GridModel
{
public:
    struct Segment;
    struct Workspace;

    GridModel();
    ~GridModel();
    GridModel(GridModel &&) noexcept;
    GridModel &operator=(GridModel &&) noexcept;

    // Lays out segments, grids and kernels for a shape. centres and widths
    // are each line's at that shape; trueBounds are the pixel bounds in true
    // wavelength, ascending; included[j] says whether line j reaches a pixel
    // (as the per-line integration decides); the others' centres and widths
    // are not read. Returns
    // false when the grids would cost more than budget (in the units of cost())
    // or a line is too narrow for any affordable grid.
    bool prepare(const std::vector<double> &centres, const std::vector<VoigtWidths> &widths,
                 const std::vector<double> &trueBounds,
                 const std::vector<double> &measuredBounds, const LineShape &shape, const std::vector<char> &included,
                 double budget);

    // S[k] = sum_j strengths[j] * response_j[k] on every pixel, for each of
    // the channels (one strength vector and one output per channel), on two
    // threads when twoThreads is set and there is more than one job.
    // shiftOutput, when not null, receives the first channel's derivative
    // with respect to a shift of the true bounds by -1: minus the difference
    // of the line sum's profile at each pixel's bounds over its width.
    void apply(const std::vector<const double *> &strengths, const std::vector<double *> &outputs, bool twoThreads,
               double *shiftOutput = nullptr) const;

    // A rough operation count of one apply with one channel.
    double cost() const;

private:
    std::vector<std::unique_ptr<Segment>> segments;
    std::vector<double> measuredWidths;
    mutable std::unique_ptr<Workspace> workspaces[2]; // one per thread
};

} // namespace Fit
