/*
 * Finds peaks in a spectrum and measures each by least squares. The spectrum is scaled to
 * intensities near one and smoothed, and local maxima that stand far enough out of the noise
 * become candidates. Neighbouring candidates are chained into groups, and each group is fitted to
 * the unsmoothed data with a sloping baseline, one common width scale, and an area and centre per
 * peak. Errors come from the covariance of that fit, with the noise of the whole spectrum as a
 * floor. Intensities are scaled back at the end.
 */
#include "Peaks.h"
#include "IntensityUnit.h"

#include "Fit.h"

#include <Eigen/Dense>

#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Lines {
namespace {

constexpr double fwhmPerSigma = 2.3548200450309493; // 2 sqrt(2 ln 2)
// Peaks closer than this many widths share their wings and are fitted together.
constexpr double touchingWidths = 3.0;
// A fit window reaches this many widths beyond its outer peaks.
constexpr double windowWidths = 4.0;
// Limits of the factor a group fit applies to the instrument's sigma and gamma; they stop a peak
// from collapsing below the pixels or spreading into the baseline.
constexpr double minWidthScale = 0.3;
constexpr double maxWidthScale = 3.0;

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A plain sum of the two widths, used as a length scale for windows, grouping and step sizes; the
// reported peak width comes from fwhmAt instead.
double instrumentFwhm(double lambda, const Fit::LineShape &shape)
{
    return Fit::lineWidths(lambda, shape).fwhm + shape.squareWidth;
}

// Central difference inside the axis and one-sided at its ends. Needs at least two points,
// otherwise hi equals lo and the division fails.
double spacingAt(const std::vector<double> &x, std::size_t i)
{
    const std::size_t lo = i > 0 ? i - 1 : i;
    const std::size_t hi = i + 1 < x.size() ? i + 1 : i;
    return (x[hi] - x[lo]) / double(hi - lo);
}

struct Smoothed
{
    std::vector<double> values;
    double noiseFactor = 1; // standard deviation of a smoothed point per unit noise
};

// A Gaussian of half the instrument width: noise drops, neighbours stay apart.
Smoothed smooth(const std::vector<double> &y, double sigmaPixels)
{
    Smoothed result;
    const int half = int(std::ceil(3 * sigmaPixels));
    // Below 0.3 pixels a neighbour would weigh less than 0.4 percent of the centre, so the data is
    // passed on unchanged and noiseFactor stays 1.
    if (sigmaPixels < 0.3 || half < 1) {
        result.values = y;
        return result;
    }
    std::vector<double> kernel(std::size_t(2 * half + 1));
    for (int k = -half; k <= half; ++k)
        kernel[std::size_t(k + half)] = std::exp(-0.5 * k * k / (sigmaPixels * sigmaPixels));
    const double sum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
    double squares = 0;
    for (double &w : kernel) {
        w /= sum;
        squares += w * w;
    }
    // Independent noise adds in squares, so weights that sum to 1 shrink it by the root of their
    // summed squares; three equal weights of 1/3 would give 0.58.
    result.noiseFactor = std::sqrt(squares);
    const int n = int(y.size());
    result.values.resize(y.size());
    for (int i = 0; i < n; ++i) {
        double value = 0;
        // Beyond either end the first or last point is repeated, which keeps the weights summing
        // to 1 and the edges from sagging.
        for (int k = -half; k <= half; ++k)
            value += kernel[std::size_t(k + half)] * y[std::size_t(std::clamp(i + k, 0, n - 1))];
        result.values[std::size_t(i)] = value;
    }
    return result;
}

// A local maximum of the smoothed spectrum. Its prominence is stored already divided by the
// smoothed noise, not in intensity units.
struct Candidate
{
    int index = 0;
    double position = 0; // nm
    double prominence = 0;
};

// How far a maximum rises above the higher of the lowest points on either
// side, looking no further than window points or the next higher point.
double prominenceAt(const std::vector<double> &s, int i, int window)
{
    const int n = int(s.size());
    double leftMin = s[std::size_t(i)];
    // Equal points do not stop the walk, a higher one does. In 1, 4, 2, 5 the maximum 4 has minima
    // 1 on the left and 2 on the right, so its prominence is 4 - 2 = 2.
    for (int k = i - 1; k >= std::max(0, i - window) && s[std::size_t(k)] <= s[std::size_t(i)]; --k)
        leftMin = std::min(leftMin, s[std::size_t(k)]);
    double rightMin = s[std::size_t(i)];
    for (int k = i + 1; k <= std::min(n - 1, i + window) && s[std::size_t(k)] <= s[std::size_t(i)]; ++k)
        rightMin = std::min(rightMin, s[std::size_t(k)]);
    return s[std::size_t(i)] - std::max(leftMin, rightMin);
}

// The vertex of the parabola through a maximum and its neighbours.
double refinedPosition(const std::vector<double> &x, const std::vector<double> &s, int i)
{
    if (i <= 0 || i + 1 >= int(s.size()))
        return x[std::size_t(i)];
    const double ym = s[std::size_t(i - 1)], y0 = s[std::size_t(i)], yp = s[std::size_t(i + 1)];
    const double curvature = ym - 2 * y0 + yp;
    // Without downward curvature there is no vertex to find, and dividing by zero is avoided; the
    // grid point stands.
    if (curvature >= 0)
        return x[std::size_t(i)];
    // For 2, 4, 3 the curvature is -3 and the offset 0.5 * (2 - 3) / -3 = 0.17, a sixth of a pixel
    // to the right. It is then scaled by the spacing on that side, as the axis may be uneven.
    const double offset = std::clamp(0.5 * (ym - yp) / curvature, -0.5, 0.5);
    return x[std::size_t(i)] + offset * (offset > 0 ? x[std::size_t(i + 1)] - x[std::size_t(i)]
                                                     : x[std::size_t(i)] - x[std::size_t(i - 1)]);
}

// The fit of one group of touching peaks: baseline a + b (x - xMid), one
// width scale s for the group, and an area A and centre c per peak.
class GroupFit
{
public:
    // Covers the pixels from begin up to but not including end; n pixels have n + 1 edges, hence
    // the extra bound. x and y are held by reference, so the search must outlive the fit.
    GroupFit(const PeakSearch &search, const std::vector<double> &bounds, int begin, int end)
        : x(search.x), y(search.y), bounds(bounds.begin() + begin, bounds.begin() + end + 1), shape(search.shape),
          begin(begin), end(end)
    {
        // Centres are fitted as positions on the measured axis, so a shift in the shape would
        // offset them all.
        shape.shift = 0;
        xMid = 0.5 * (x[std::size_t(begin)] + x[std::size_t(end - 1)]);
    }

    int points() const { return end - begin; }

    // Pixel responses of a peak of unit area at centre c with width scale s, on the window.
    Eigen::VectorXd response(double c, double s) const
    {
        // The widths are taken at the peak's own wavelength and then scaled by s. The square width
        // is passed on unscaled.
        Fit::VoigtWidths widths = Fit::lineWidths(c, shape);
        widths.sigma *= s;
        widths.gamma *= s;
        widths.fwhm *= s;
        int first = 0;
        std::vector<double> values;
        Fit::pixelResponse(bounds, c, widths, shape.squareWidth, first, values);
        Eigen::VectorXd window = Eigen::VectorXd::Zero(points());
        // The profile's values start at pixel first, which may lie before the window, and may run
        // past its end; only the overlap is copied, and the rest stays zero.
        for (int k = std::max(first, 0); k < std::min(first + int(values.size()), points()); ++k)
            window[k] = values[std::size_t(k - first)];
        return window;
    }

    // Parameters are laid out as a, b, s, then A and c for each peak: two peaks make 7 entries,
    // and (7 - 3) / 2 = 2.
    int peakCount(const Eigen::VectorXd &p) const { return int(p.size() - 3) / 2; }

    Eigen::VectorXd model(const Eigen::VectorXd &p) const
    {
        Eigen::VectorXd m(points());
        for (int k = 0; k < points(); ++k)
            m[k] = p[0] + p[1] * (x[std::size_t(begin + k)] - xMid);
        for (int j = 0; j < peakCount(p); ++j)
            m += p[3 + 2 * j] * response(p[4 + 2 * j], p[2]);
        return m;
    }

    Eigen::VectorXd residual(const Eigen::VectorXd &p) const
    {
        Eigen::VectorXd r(points());
        for (int k = 0; k < points(); ++k)
            r[k] = y[std::size_t(begin + k)];
        // Data minus model. minimise relies on this sign: J^T times the residual then points
        // downhill and the step is added.
        return r - model(p);
    }

    Eigen::MatrixXd jacobian(const Eigen::VectorXd &p) const
    {
        const int n = peakCount(p);
        Eigen::MatrixXd J = Eigen::MatrixXd::Zero(points(), p.size());
        for (int k = 0; k < points(); ++k) {
            J(k, 0) = 1;
            J(k, 1) = x[std::size_t(begin + k)] - xMid;
        }
        // Baseline and area columns are exact because the model is linear in them. Centre and
        // width use central differences, the centre step being a ten-thousandth of the local width
        // so that it suits any dispersion.
        const double hs = 1e-4;
        for (int j = 0; j < n; ++j) {
            const double A = p[3 + 2 * j], c = p[4 + 2 * j];
            const double hc = 1e-4 * instrumentFwhm(c, shape);
            J.col(3 + 2 * j) = response(c, p[2]);
            J.col(4 + 2 * j) = A * (response(c + hc, p[2]) - response(c - hc, p[2])) / (2 * hc);
            // Summed over the peaks because they share one width scale; the centre and area
            // columns each belong to one peak.
            J.col(2) += A * (response(c, p[2] + hs) - response(c, p[2] - hs)) / (2 * hs);
        }
        return J;
    }

    // Keeps the width scale sensible and each centre near where it was found.
    void clamp(Eigen::VectorXd &p, const Eigen::VectorXd &start) const
    {
        // The centre limits are taken from the start of the minimisation, not from the previous
        // step, so a centre cannot creep onto a neighbour's line over many iterations.
        p[2] = std::clamp(p[2], minWidthScale, maxWidthScale);
        for (int j = 0; j < peakCount(p); ++j) {
            const double reach = instrumentFwhm(start[4 + 2 * j], shape);
            p[4 + 2 * j] = std::clamp(p[4 + 2 * j], start[4 + 2 * j] - reach, start[4 + 2 * j] + reach);
        }
    }

    // Baseline and areas solved exactly for the centres and width in p.
    void solveLinear(Eigen::VectorXd &p) const
    {
        // With centres and width fixed the model is linear, so one least-squares solve gives the
        // rest. It has to run before minimise: with areas of zero the centre and width columns of
        // the Jacobian vanish. Pivoted QR copes with nearly equal columns from close peaks.
        const int n = peakCount(p);
        Eigen::MatrixXd M(points(), 2 + n);
        Eigen::VectorXd target(points());
        for (int k = 0; k < points(); ++k) {
            M(k, 0) = 1;
            M(k, 1) = x[std::size_t(begin + k)] - xMid;
            target[k] = y[std::size_t(begin + k)];
        }
        for (int j = 0; j < n; ++j)
            M.col(2 + j) = response(p[4 + 2 * j], p[2]);
        const Eigen::VectorXd solution = M.colPivHouseholderQr().solve(target);
        p[0] = solution[0];
        p[1] = solution[1];
        for (int j = 0; j < n; ++j)
            p[3 + 2 * j] = solution[2 + j];
    }

    // Levenberg-Marquardt from p; returns chi2 at the end.
    double minimise(Eigen::VectorXd &p) const
    {
        const Eigen::VectorXd start = p;
        double chi2 = residual(p).squaredNorm();
        double lambda = 1e-3;
        for (int iteration = 0; iteration < 100; ++iteration) {
            const Eigen::MatrixXd J = jacobian(p);
            const Eigen::MatrixXd JtJ = J.transpose() * J;
            const Eigen::VectorXd g = J.transpose() * residual(p);
            bool improved = false;
            double decrease = 0;
            // Raises the damping tenfold until a step lowers chi2. Success divides it by ten for
            // the next iteration, moving from short gradient steps towards full Gauss-Newton ones.
            while (lambda < 1e12) {
                Eigen::MatrixXd damped = JtJ;
                // Damping scales with each diagonal entry, so parameters of very different size
                // are treated alike; the tiny floor keeps a zero diagonal from staying zero.
                for (int i = 0; i < damped.rows(); ++i)
                    damped(i, i) += lambda * std::max(JtJ(i, i), 1e-300);
                Eigen::VectorXd trial = p + damped.ldlt().solve(g);
                clamp(trial, start);
                const double trialChi2 = residual(trial).squaredNorm();
                if (std::isfinite(trialChi2) && trialChi2 < chi2) {
                    decrease = chi2 - trialChi2;
                    p = trial;
                    chi2 = trialChi2;
                    lambda = std::max(lambda / 10, 1e-12);
                    improved = true;
                    break;
                }
                lambda *= 10;
            }
            // Ends when no damping helps or the gain is negligible relative to chi2.
            if (!improved || decrease <= 1e-12 * chi2)
                break;
        }
        return chi2;
    }

    // The Voigt part alone, without the square width.
    double fwhmAt(double c) const { return Fit::lineWidths(c, shape).fwhm; }

private:
    const std::vector<double> &x;
    const std::vector<double> &y;
    // Only the window's pixels: the profile is not worked out beyond them.
    std::vector<double> bounds;
    Fit::LineShape shape;
    int begin;
    int end;
    double xMid = 0;
};

// Returns x.size() when every point lies below value, so callers must bound it before indexing.
int firstAtOrAbove(const std::vector<double> &x, double value)
{
    return int(std::lower_bound(x.begin(), x.end(), value) - x.begin());
}

std::vector<Peak> fitGroup(const PeakSearch &search, const std::vector<double> &bounds,
                           const std::vector<Candidate> &group, double noise, int groupNumber)
{
    const std::vector<double> &x = search.x;
    const double lowWidth = instrumentFwhm(group.front().position, search.shape);
    const double highWidth = instrumentFwhm(group.back().position, search.shape);
    const int n = int(group.size());
    // Returns a half-open pixel range, cut to the spectrum. At least five pixels are kept beyond
    // each outer candidate: a single peak away from the ends gets 11 points or more for its 5
    // parameters.
    const auto windowFor = [&](double widthScale) {
        const int begin = std::min(firstAtOrAbove(x, group.front().position - windowWidths * widthScale * lowWidth),
                                   group.front().index - 5);
        const int end = std::max(firstAtOrAbove(x, group.back().position + windowWidths * widthScale * highWidth),
                                 group.back().index + 6);
        return std::make_pair(std::max(begin, 0), std::min(end, int(x.size())));
    };
    const auto fitIn = [&](std::pair<int, int> window, Eigen::VectorXd &p) {
        GroupFit fit(search, bounds, window.first, window.second);
        fit.solveLinear(p);
        return fit.minimise(p);
    };

    // Starts from the instrument's own width and the candidates' positions; fitIn fills in the
    // baseline and areas.
    Eigen::VectorXd p(3 + 2 * n);
    p[0] = p[1] = 0;
    p[2] = 1;
    for (int j = 0; j < n; ++j)
        p[4 + 2 * j] = group[std::size_t(j)].position;
    std::pair<int, int> window = windowFor(1);
    double chi2 = fitIn(window, p);
    // Lines wider than the instrument's (a wrong form, or broadening the
    // model does not know) need a window that holds their wings.
    if (p[2] > 1.3) {
        // A scale of 2 doubles the reach from 4 to 8 instrument widths. The second fit starts from
        // the first one's centres and width.
        window = windowFor(p[2]);
        chi2 = fitIn(window, p);
    }
    const int begin = window.first, end = window.second;
    // Must use the final window, because p[0] refers to the middle of the window it was fitted on.
    GroupFit fit(search, bounds, begin, end);

    // Can be zero or negative near the ends of the spectrum, where the window is cut short; the
    // noise alone then sets the variance.
    const int dof = fit.points() - int(p.size());
    // The noise of the whole spectrum is the floor: a few points of one
    // window say little about it, but a misfit must widen the errors.
    const double variance = std::max(noise * noise, dof > 0 ? chi2 / dof : 0.0);
    const Eigen::MatrixXd J = fit.jacobian(p);
    const Eigen::MatrixXd JtJ = J.transpose() * J;
    Eigen::FullPivLU<Eigen::MatrixXd> lu(JtJ);
    // A singular matrix means the data cannot separate some parameters. The errors become NaN
    // while the fitted values are still reported.
    const bool invertible = lu.isInvertible();
    const Eigen::MatrixXd covariance = invertible ? Eigen::MatrixXd(variance * lu.inverse())
                                                  : Eigen::MatrixXd::Constant(p.size(), p.size(), NAN);
    const auto error = [&](int i) { return covariance(i, i) >= 0 ? std::sqrt(covariance(i, i)) : NAN; };

    std::vector<Peak> peaks;
    for (int j = 0; j < n; ++j) {
        Peak peak;
        const double A = p[3 + 2 * j], c = p[4 + 2 * j];
        const Eigen::VectorXd unit = fit.response(c, p[2]);
        // The largest pixel response for unit area turns an area into a height, so the height is
        // that of the highest pixel, not of the ideal profile.
        const double peakValue = unit.maxCoeff();
        peak.centre = c;
        peak.centreError = error(4 + 2 * j);
        peak.area = A;
        peak.areaError = error(3 + 2 * j);
        peak.height = A * peakValue;
        peak.heightError = peak.areaError * peakValue;
        peak.width = p[2] * fit.fwhmAt(c);
        peak.widthError = error(2) * fit.fwhmAt(c);
        // The fitted line evaluated at the peak, with the same window middle that GroupFit
        // subtracts.
        peak.baseline = p[0] + p[1] * (c - 0.5 * (x[std::size_t(begin)] + x[std::size_t(end - 1)]));
        peak.prominence = group[std::size_t(j)].prominence;
        peak.group = groupNumber;
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace

double pointNoise(const std::vector<double> &y)
{
    if (y.size() < 3)
        return 0;
    std::vector<double> second(y.size() - 2);
    // The second difference cancels any constant or linear trend: 10, 12, 14 gives 0, so a sloping
    // background does not count as noise.
    for (std::size_t i = 1; i + 1 < y.size(); ++i)
        second[i - 1] = y[i - 1] - 2 * y[i] + y[i + 1];
    const double centre = median(second);
    for (double &d : second)
        d = std::abs(d - centre);
    // A second difference of white noise has variance 6 sigma^2; 1.4826 MAD
    // is the standard deviation of a normal distribution.
    return 1.482602218505602 * median(second) / std::sqrt(6.0);
}

namespace {

PeakResult findPeaksNearUnitScale(const PeakSearch &search);


} // namespace

// The search works on intensities near one, whatever their unit, and
// reports in that unit.
PeakResult findPeaks(const PeakSearch &search)
{
    const double unit = intensityUnit(search.y);
    // Spares the copy when no scaling is needed.
    if (unit == 1)
        return findPeaksNearUnitScale(search);
    PeakSearch scaled = search;
    for (double &v : scaled.y)
        v /= unit;
    // Centres and widths are in nm and prominence is a ratio to the noise, so these need no
    // scaling back.
    PeakResult result = findPeaksNearUnitScale(scaled);
    result.noise *= unit;
    for (Peak &peak : result.peaks)
        for (double *value : {&peak.height, &peak.heightError, &peak.area, &peak.areaError, &peak.baseline})
            *value *= unit;
    return result;
}

namespace {

PeakResult findPeaksNearUnitScale(const PeakSearch &search)
{
    const std::vector<double> &x = search.x;
    const std::vector<double> &y = search.y;
    if (x.size() < 5 || x.size() != y.size())
        throw Fit::Error("The spectrum has too few points to look for peaks");
    // Written as a negation so that NaN in the axis is rejected too.
    for (std::size_t i = 1; i < x.size(); ++i)
        if (!(x[i] > x[i - 1]))
            throw Fit::Error("The spectrum's wavelengths do not ascend");

    PeakResult result;
    result.noise = pointNoise(y);
    // Each limit falls back separately. The range restricts where candidates may lie; smoothing,
    // noise and fit windows still use points outside it.
    const double lo = std::isnan(search.rangeBegin) ? x.front() : search.rangeBegin;
    const double hi = std::isnan(search.rangeEnd) ? x.back() : search.rangeEnd;
    const double middle = 0.5 * (lo + hi);
    // A range beyond the axis would give an index past the end, hence the bound.
    const std::size_t middleIndex = std::size_t(std::min(firstAtOrAbove(x, middle), int(x.size()) - 1));
    const double fwhmPixels = instrumentFwhm(middle, search.shape) / spacingAt(x, middleIndex);
    const Smoothed smoothed = smooth(y, 0.5 * fwhmPixels / fwhmPerSigma);
    const double smoothedNoise = result.noise * smoothed.noiseFactor;
    const int window = std::max(3, int(std::ceil(3 * fwhmPixels)));
    const std::vector<double> &s = smoothed.values;

    std::vector<Candidate> candidates;
    for (int i = 1; i + 1 < int(s.size()); ++i) {
        if (x[std::size_t(i)] < lo || x[std::size_t(i)] > hi)
            continue;
        // Strict on the left but not on the right, so a flat top counts once, at its left edge. A
        // step on a rising flank such as 1, 3, 3, 4 also passes but has prominence 0.
        if (!(s[std::size_t(i)] > s[std::size_t(i - 1)] && s[std::size_t(i)] >= s[std::size_t(i + 1)]))
            continue;
        const double prominence = prominenceAt(s, i, window);
        // A noiseless spectrum takes every maximum that rises at all.
        const double inNoise = smoothedNoise > 0 ? prominence / smoothedNoise : (prominence > 0 ? INFINITY : 0);
        if (inNoise >= search.threshold)
            candidates.push_back({i, refinedPosition(x, s, i), inNoise});
    }

    const std::vector<double> bounds = Fit::pixelBounds(x);
    std::size_t first = 0;
    int groupNumber = 0;
    // Grouping compares neighbours, so a group can be longer than the limit: with width 0.1 nm the
    // limit is 0.3 nm, and peaks at 500.0, 500.2 and 500.4 form one group.
    while (first < candidates.size()) {
        std::size_t last = first + 1;
        while (last < candidates.size()
               && candidates[last].position - candidates[last - 1].position
                      < touchingWidths * instrumentFwhm(candidates[last].position, search.shape))
            ++last;
        const std::vector<Candidate> group(candidates.begin() + std::ptrdiff_t(first),
                                           candidates.begin() + std::ptrdiff_t(last));
        for (Peak &peak : fitGroup(search, bounds, group, result.noise, groupNumber))
            result.peaks.push_back(peak);
        ++groupNumber;
        first = last;
    }
    // Fitting moves centres, which can swap close peaks, so the candidates' order no longer holds.
    // Group numbers stay as assigned.
    std::stable_sort(result.peaks.begin(), result.peaks.end(),
                     [](const Peak &a, const Peak &b) { return a.centre < b.centre; });
    return result;
}

} // namespace

} // namespace Lines
