#pragma once

#include "ExactModel.h"

#include <limits>
#include <vector>

// Finding the peaks of a measured spectrum and measuring each with the
// instrument's line shape.
namespace Lines {

struct PeakSearch
{
    std::vector<double> x; // nm, ascending
    std::vector<double> y;
    Fit::LineShape shape;  // the instrument's line shape; shift is ignored
    // A peak stands out of its surroundings by this many noise standard
    // deviations of the smoothed spectrum.
    double threshold = 5;
    double rangeBegin = std::numeric_limits<double>::quiet_NaN(); // nm, NaN = whole axis
    double rangeEnd = std::numeric_limits<double>::quiet_NaN();
};

struct Peak
{
    double centre = 0, centreError = 0; // nm
    double height = 0, heightError = 0; // above the local baseline, intensity unit
    double width = 0, widthError = 0;   // FWHM, nm
    double area = 0, areaError = 0;     // intensity unit x nm
    double baseline = 0;                // at the centre
    double prominence = 0;              // in noise standard deviations of the smoothed spectrum
    int group = 0;                      // peaks fitted together share a group
};

struct PeakResult
{
    double noise = 0; // standard deviation of one point, from the point-to-point scatter
    std::vector<Peak> peaks; // by centre
};

// Point-to-point noise: the median absolute second difference, which lines
// a few pixels wide barely move, scaled to one point's standard deviation.
double pointNoise(const std::vector<double> &y);

// Throws Fit::Error for an axis too short or not ascending.
PeakResult findPeaks(const PeakSearch &search);

} // namespace Lines
