#pragma once

#include <vector>

// Brings one curve onto another for drawing them together: the scale and
// offset that make scale * y + offset closest to the reference, in the least
// squares sense, over the points inside the reference's x range. The scale
// is never negative: a curve drawn upside down would pass for the other's
// shape.
namespace CurveScaling {

struct Fit
{
    bool valid = false; // false when fewer than two points overlap
    double scale = 1.0;
    double offset = 0.0;
    int points = 0;
    // Only a negative scale fitted: the curves do not share their shape.
    // The curve is then given the reference's mean and spread instead.
    bool onlyNegativeFits = false;
};

// Reference values at the curve's x come from linear interpolation; both x
// vectors ascend.
Fit fit(const std::vector<double> &referenceX, const std::vector<double> &referenceY,
        const std::vector<double> &x, const std::vector<double> &y);

// y mapped through the fit.
std::vector<double> apply(const Fit &fit, const std::vector<double> &y);

} // namespace CurveScaling
