#pragma once

#include <QString>

#include <functional>
#include <vector>

// Whether a fitted model explains the data: the residual is compared with the
// noise the spectrum shows between neighbouring points, and checked for
// structure that noise would not have.
namespace Fit {

// Reduced chi2 above this many times the noise variance (the residual about
// twice the noise) says the model misses something the noise cannot explain.
constexpr double inadequateNoiseRatio = 4;
// Residuals of white noise have a lag-1 autocorrelation near 0 (spread
// 1/sqrt(n)); a model that misses a line shape leaves runs of one sign.
constexpr double inadequateAutocorrelation = 0.5;
// A robust fit that sets aside more than this share of the points is not
// dealing with spikes but with a model that fails.
constexpr double inadequateOutlierShare = 0.03;
// A point counts as set aside by the Cauchy loss when its weight falls below
// 0.1, that is when the residual exceeds three times the loss scale.
constexpr double outlierScales = 3;
// A peak is looked at on its own when its top stands this many times the
// noise above the baseline, within this many half widths of its top.
constexpr double localPeakNoises = 10;
constexpr double localHalfWidths = 3;
// Looked at point by point, the residual of one peak may be this many times
// the noise variance before the model is said to miss that peak's shape.
constexpr double inadequateLocalRatio = 4;

// Standard deviation of the noise from the scatter between neighbouring
// points: the median absolute deviation of the second differences, which
// lines wider than a few pixels hardly move. sigma, when not empty, holds each
// point's expected noise; the result is then in units of it.
double neighbourNoise(const std::vector<double> &y, const std::vector<double> &sigma = {});

// The noise ratio as the summary and the messages write it.
QString noiseRatioText(double ratio);

// A point standing out from the spectrum's median by more than this many
// noise standard deviations is signal; white noise of a million points
// stays within about 5.3 of them.
constexpr double signalNoiseMultiple = 6;

// Whether anything in y stands out of the noise between its neighbouring
// points: a camera frame of zeros, or of noise alone, holds no signal, and
// a fit to it only finds its parameters' bounds.
bool holdsSignal(const std::vector<double> &y);

struct AdequacyInput
{
    std::vector<double> residuals; // measured - model, divided by sigma when weighted
    double noise = 0;              // neighbourNoise() of the data, in the same units
    int dof = 0;
    double robustScale = 0;        // the Cauchy loss scale in the same units; 0 without robust loss
    // For the look at each peak: the model's lines alone (without baseline
    // and slope) and the measured values, in the units of the residuals, on
    // the same points; empty to look at the whole only. nameAt names the
    // line that makes the model at a point.
    std::vector<double> lines;
    std::vector<double> measured;
    std::function<QString(int point)> nameAt;
};

struct Adequacy
{
    bool adequate = true;
    double noiseRatio = 0;      // reduced chi2 over noise^2
    double autocorrelation = 0; // of the residuals at lag 1
    int outliers = 0;
    QString message;            // empty when adequate
    double worstLocalRatio = 0; // over the peaks, residual variance over the noise variance
};

Adequacy assessAdequacy(const AdequacyInput &input);

} // namespace Fit
