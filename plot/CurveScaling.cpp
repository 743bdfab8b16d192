/*
 * Lays one sampled curve over another by finding a scale and an offset for its y values and
 * applying them. fit pairs each usable point with the reference interpolated at the same x, then
 * solves a straight line over the pairs from their means and centred sums. apply evaluates that
 * line. Nothing is kept between calls: a Fit that is not valid still holds scale 1 and offset 0,
 * so applying it changes no value.
 */
#include "CurveScaling.h"

#include <algorithm>
#include <cmath>

namespace CurveScaling {

namespace {

// The reference at x, linearly between its neighbours; x lies in its range.
double interpolate(const std::vector<double> &rx, const std::vector<double> &ry, double x)
{
    // This is the first reference x not below x, so x lies between rx[j - 1] and rx[j]. With rx
    // {1, 2, 4} and x = 3, j is 2, t is 0.5 and the result is halfway between ry[1] and ry[2].
    const auto upper = std::lower_bound(rx.begin(), rx.end(), x);
    const std::size_t j = std::size_t(upper - rx.begin());
    if (j == 0)
        return ry.front();
    if (j >= rx.size())
        return ry.back();
    const double x0 = rx[j - 1];
    const double x1 = rx[j];
    if (x1 == x0)
        return ry[j];
    const double t = (x - x0) / (x1 - x0);
    return ry[j - 1] + t * (ry[j] - ry[j - 1]);
}

} // namespace

Fit fit(const std::vector<double> &referenceX, const std::vector<double> &referenceY,
        const std::vector<double> &x, const std::vector<double> &y)
{
    Fit result;
    const std::size_t referenceCount = std::min(referenceX.size(), referenceY.size());
    if (referenceCount < 2)
        return result;
    const std::vector<double> rx(referenceX.begin(), referenceX.begin() + referenceCount);
    const std::vector<double> ry(referenceY.begin(), referenceY.begin() + referenceCount);

    std::vector<double> m;
    std::vector<double> s;
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The range test is negated so that a NaN x, which fails both comparisons, is skipped too.
        if (!(x[i] >= rx.front() && x[i] <= rx.back()) || !std::isfinite(y[i]))
            continue;
        const double reference = interpolate(rx, ry, x[i]);
        if (!std::isfinite(reference))
            continue;
        m.push_back(y[i]);
        s.push_back(reference);
    }
    result.points = static_cast<int>(m.size());
    if (m.size() < 2)
        return result;

    // Centred sums: intensities near 1e14 with small variations would lose
    // every digit in the one-pass form.
    const double n = double(m.size());
    double meanM = 0, meanS = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        meanM += m[i] / n;
        meanS += s[i] / n;
    }
    double varM = 0, varS = 0, covMS = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        varM += (m[i] - meanM) * (m[i] - meanM);
        varS += (s[i] - meanS) * (s[i] - meanS);
        covMS += (m[i] - meanM) * (s[i] - meanS);
    }
    result.valid = true;
    // A flat curve has no shape to scale: it is only moved onto the mean.
    if (!(varM > 0)) {
        result.scale = 1.0;
        result.offset = meanS - meanM;
        return result;
    }
    // For m {1, 2, 3} and s {2, 4, 6} this is 4 / 2 = 2, and the offset becomes 4 - 2 * 2 = 0.
    result.scale = covMS / varM;
    if (result.scale < 0) {
        result.onlyNegativeFits = true;
        // This is the ratio of the two standard deviations: varS 8 and varM 2 give a scale of 2.
        result.scale = std::sqrt(varS / varM);
    }
    result.offset = meanS - result.scale * meanM;
    return result;
}

std::vector<double> apply(const Fit &fit, const std::vector<double> &y)
{
    std::vector<double> mapped(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        mapped[i] = fit.scale * y[i] + fit.offset;
    return mapped;
}

} // namespace CurveScaling
