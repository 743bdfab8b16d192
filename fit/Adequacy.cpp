/*
 * Judges from the residuals whether a fitted model explains its data. neighbourNoise() estimates
 * the noise from second differences, and holdsSignal() uses it to tell a spectrum from mere
 * scatter. assessAdequacy() tests the whole residual first, for size, for long runs of one sign
 * and for too many outliers. Only when these pass does it look at single peaks through
 * worstPeak(), and the first test that fails supplies the message. Residuals, noise, lines and
 * measured values must share one unit.
 */
#include "Adequacy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fit {
namespace {

// Takes a copy because nth_element reorders it. For an even count the upper of the two middle
// values is returned, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The values must not be empty, as the mean divides by their number; the caller asks for more than
// two. The residuals 1, -1, 1, -1 give c0 = 4 and c1 = -3, so -0.75, while constant ones give 0 by
// the last test.
double lagOneAutocorrelation(const std::vector<double> &r)
{
    double mean = 0;
    for (double v : r)
        mean += v;
    mean /= double(r.size());
    double c0 = 0;
    double c1 = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        c0 += (r[i] - mean) * (r[i] - mean);
        if (i + 1 < r.size())
            c1 += (r[i] - mean) * (r[i + 1] - mean);
    }
    return c0 > 0 ? c1 / c0 : 0.0;
}

const QString advice = QStringLiteral(" Check the line list, the instrument and the response.");

struct PeakCheck
{
    // Stays -1 when no peak was measured or none had a ratio above 0.
    int top = -1;
    double ratio = 0;
};

// Every peak of the lines that stands above the noise, from the highest
// down; each one's residual within a few half widths of its top against the
// noise there (the larger of the whole spectrum's and the window's own).
// Returns the worst peak; a peak inside a window already looked at is part of it.
PeakCheck worstPeak(const AdequacyInput &input)
{
    constexpr std::size_t mostPeaks = 500;
    constexpr int fewestPoints = 5;
    const std::vector<double> &L = input.lines;
    const int n = int(L.size());
    PeakCheck worst;
    // The negated comparison also turns away a NaN noise. Spectra of unequal length are left
    // unjudged rather than read past their end.
    if (n < 3 || input.measured.size() != L.size() || input.residuals.size() != L.size() || !(input.noise > 0))
        return worst;
    std::vector<int> tops;
    // The left neighbour may be equal but the right one must be lower, so a flat top counts once,
    // at its last point: 5, 7, 7, 4 yields only the second 7.
    for (int i = 1; i + 1 < n; ++i)
        if (L[std::size_t(i)] > localPeakNoises * input.noise && L[std::size_t(i)] >= L[std::size_t(i - 1)]
            && L[std::size_t(i)] > L[std::size_t(i + 1)])
            tops.push_back(i);
    std::sort(tops.begin(), tops.end(), [&](int a, int b) { return L[std::size_t(a)] > L[std::size_t(b)]; });
    if (tops.size() > mostPeaks)
        tops.resize(mostPeaks);
    std::vector<char> seen(std::size_t(n), 0);
    for (int top : tops) {
        if (seen[std::size_t(top)])
            continue;
        const double half = 0.5 * L[std::size_t(top)];
        int left = top;
        while (left > 0 && L[std::size_t(left)] > half)
            --left;
        int right = top;
        while (right + 1 < n && L[std::size_t(right)] > half)
            ++right;
        // right - left is the full width at half height in points. With left 96 and right 104 and
        // localHalfWidths at 3, reach is 12 and the window holds 25 points.
        const int reach = int(std::ceil(localHalfWidths * 0.5 * (right - left)));
        const int begin = std::max(top - reach, 0);
        const int end = std::min(top + reach + 1, n);
        // Marked before the size test, so that lower peaks inside a window too short to judge are
        // skipped as well.
        std::fill(seen.begin() + begin, seen.begin() + end, 1);
        if (end - begin < fewestPoints)
            continue;
        const std::vector<double> window(input.measured.begin() + begin, input.measured.begin() + end);
        // The window's own scatter may exceed the global noise, for instance on a bright peak;
        // taking the larger keeps that scatter from counting as a misfit.
        const double noise = std::max(input.noise, neighbourNoise(window));
        double sum = 0;
        for (int i = begin; i < end; ++i)
            sum += input.residuals[std::size_t(i)] * input.residuals[std::size_t(i)];
        const double ratio = sum / (end - begin) / (noise * noise);
        if (ratio > worst.ratio)
            worst = {top, ratio};
    }
    return worst;
}

} // namespace

QString noiseRatioText(double ratio)
{
    return QString::number(ratio, 'f', ratio >= 100 ? 0 : 2);
}

// sigma must be empty or as long as y. Fewer than four points give 0, which callers have to read
// as no estimate.
double neighbourNoise(const std::vector<double> &y, const std::vector<double> &sigma)
{
    if (y.size() < 4)
        return 0;
    // Second differences: a line's slope across a few pixels cancels, its curvature mostly does.
    std::vector<double> steps(y.size() - 2);
    for (std::size_t i = 1; i + 1 < y.size(); ++i) {
        double &step = steps[i - 1];
        step = y[i + 1] - 2 * y[i] + y[i - 1];
        // The weights 1, -2, 1 give a difference 1 + 4 + 1 = 6 times the variance of one point,
        // hence the square root of 6. With sigma each neighbour enters with its own variance.
        step /= sigma.empty() ? std::sqrt(6.0)
                              : std::sqrt(sigma[i - 1] * sigma[i - 1] + 4 * sigma[i] * sigma[i] + sigma[i + 1] * sigma[i + 1]);
    }
    const double centre = median(steps);
    for (double &step : steps)
        step = std::fabs(step - centre);
    // The factor 1.4826 turns a median absolute deviation into the standard deviation of normally
    // distributed noise.
    return 1.4826 * median(steps);
}

bool holdsSignal(const std::vector<double> &y)
{
    if (y.empty())
        return false;
    const double noise = neighbourNoise(y);
    const double centre = median(y);
    double farthest = 0;
    for (double value : y)
        farthest = std::max(farthest, std::fabs(value - centre));
    // Strictly greater, so a constant frame, with both sides 0, holds no signal. One bright pixel
    // among many zeros does, because the noise is still 0 there.
    return farthest > signalNoiseMultiple * noise;
}

Adequacy assessAdequacy(const AdequacyInput &input)
{
    Adequacy result;
    // The points a robust loss sets aside do not count against the model twice.
    const auto isOutlier = [&](double r) { return input.robustScale > 0 && std::fabs(r) > outlierScales * input.robustScale; };
    double chi2 = 0;
    for (double r : input.residuals)
        if (!isOutlier(r))
            chi2 += r * r;
        else
            ++result.outliers;
    // Points set aside leave both the sum and the degrees of freedom, so that chi2 / dof remains a
    // mean over the points kept.
    const int dof = input.dof - result.outliers;
    const double reduced = dof > 0 ? chi2 / dof : std::numeric_limits<double>::quiet_NaN();
    // Without a noise estimate a remaining residual counts as infinitely large against it, and a
    // perfect fit as 0.
    result.noiseRatio = input.noise > 0 ? reduced / (input.noise * input.noise)
                                        : (reduced > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    result.autocorrelation = input.residuals.size() > 2 ? lagOneAutocorrelation(input.residuals) : 0.0;

    const std::size_t n = input.residuals.size();
    // Written as a negated comparison so that a NaN ratio, from having no degrees of freedom left,
    // counts as inadequate.
    if (!(result.noiseRatio <= inadequateNoiseRatio)) {
        result.message = QStringLiteral("The model does not explain the data: noise ratio %1, above %2.")
                             .arg(noiseRatioText(result.noiseRatio))
                             .arg(inadequateNoiseRatio)
                         + advice;
    } else if (result.autocorrelation > inadequateAutocorrelation) {
        result.message = QStringLiteral("The model does not explain the data: the residual runs in long stretches "
                                        "of one sign (autocorrelation %1 between neighbours).")
                             .arg(QString::number(result.autocorrelation, 'f', 2))
                         + advice;
    } else if (n > 0 && double(result.outliers) > inadequateOutlierShare * double(n)) {
        result.message = QStringLiteral("The model does not explain the data: the robust loss set aside %1 of %2 "
                                        "points (%3 %).")
                             .arg(result.outliers)
                             .arg(n)
                             .arg(QString::number(100.0 * result.outliers / double(n), 'f', 1))
                         + advice;
    }
    // The local look is skipped once a message exists, so worstLocalRatio is then still 0.
    if (result.message.isEmpty() && !input.lines.empty()) {
        const PeakCheck peak = worstPeak(input);
        result.worstLocalRatio = peak.ratio;
        if (peak.top >= 0 && peak.ratio > inadequateLocalRatio) {
            const QString name = input.nameAt ? input.nameAt(peak.top) : QString();
            // The message gives the root of the ratio, a residual in units of the noise: a ratio
            // of 9 is written as 3.0.
            result.message = QStringLiteral("The model does not explain the data: it misses the shape of %1 "
                                            "(residual %2× the noise within %3 half widths of its peak).")
                                 .arg(name.isEmpty() ? QStringLiteral("a line") : name)
                                 .arg(QString::number(std::sqrt(peak.ratio), 'f', 1))
                                 .arg(localHalfWidths)
                             + advice;
        }
    }
    result.adequate = result.message.isEmpty();
    return result;
}

} // namespace Fit
