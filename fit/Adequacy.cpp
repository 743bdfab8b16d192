#include "Adequacy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fit {
namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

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

} // namespace

QString noiseRatioText(double ratio)
{
    return QString::number(ratio, 'f', ratio >= 100 ? 0 : 2);
}

double neighbourNoise(const std::vector<double> &y, const std::vector<double> &sigma)
{
    if (y.size() < 4)
        return 0;
    // Second differences: a line's slope across a few pixels cancels, its curvature mostly does.
    std::vector<double> steps(y.size() - 2);
    for (std::size_t i = 1; i + 1 < y.size(); ++i) {
        double &step = steps[i - 1];
        step = y[i + 1] - 2 * y[i] + y[i - 1];
        step /= sigma.empty() ? std::sqrt(6.0)
                              : std::sqrt(sigma[i - 1] * sigma[i - 1] + 4 * sigma[i] * sigma[i] + sigma[i + 1] * sigma[i + 1]);
    }
    const double centre = median(steps);
    for (double &step : steps)
        step = std::fabs(step - centre);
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
    const int dof = input.dof - result.outliers;
    const double reduced = dof > 0 ? chi2 / dof : std::numeric_limits<double>::quiet_NaN();
    result.noiseRatio = input.noise > 0 ? reduced / (input.noise * input.noise)
                                        : (reduced > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    result.autocorrelation = input.residuals.size() > 2 ? lagOneAutocorrelation(input.residuals) : 0.0;

    const std::size_t n = input.residuals.size();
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
    result.adequate = result.message.isEmpty();
    return result;
}

} // namespace Fit
