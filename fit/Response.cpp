/*
 * Divides a lamp's measured counts by its tabulated radiance, smooths the ratio and scales it to a
 * peak of 1; also reads a finished response back and formats one as text. makeResponse keeps the
 * plain ratio in raw and the smoothed one in r, both over the same x. responseAt gives a response
 * file's values at the caller's own points. Both rely on interpolate, which needs ascending x, and
 * both turn the reader's ReadError into InputError, so that a bad file and a bad value reach the
 * caller as the same type.
 */
#include "Response.h"

#include "Fit.h"
#include "MeasuredSpectrum.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace Fit {
namespace {

MeasuredSpectrum::Spectrum readCurve(const QString &fileName)
{
    try {
        return MeasuredSpectrum::read(fileName, 2, MeasuredSpectrum::minimumPointsToDraw);
    } catch (const MeasuredSpectrum::ReadError &error) {
        throw InputError(error.what());
    }
}

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

// Needs x ascending and at no higher than x.back(), since x[b] is read without a check for the
// end. Below x.front() the result is y.front(). With x {400, 410}, y {2, 4} and at 405, b is 1, t
// is 0.5 and the result is 3.
double interpolate(const std::vector<double> &x, const std::vector<double> &y, double at)
{
    const auto above = std::lower_bound(x.begin(), x.end(), at);
    const std::size_t b = std::size_t(above - x.begin());
    if (b == 0 || x[b] == at)
        return y[b];
    const double t = (at - x[b - 1]) / (x[b] - x[b - 1]);
    return y[b - 1] + t * (y[b] - y[b - 1]);
}

// Needs at least two points, so that there is a step. The median keeps a few wide gaps from
// setting the width; of an even count the upper middle is taken, so steps 1 and 3 give 3.
double medianStep(const std::vector<double> &x)
{
    std::vector<double> steps;
    for (std::size_t i = 1; i < x.size(); ++i)
        steps.push_back(x[i] - x[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

// The peak must be above zero; makeResponse makes sure of it before both calls.
void normalise(std::vector<double> &r)
{
    const double peak = *std::max_element(r.begin(), r.end());
    for (double &value : r)
        value /= peak;
}

} // namespace

std::vector<double> smoothLocally(const std::vector<double> &x, const std::vector<double> &y, double fwhm)
{
    // Written as a negation so that NaN, like zero or a negative width, returns y unsmoothed.
    if (!(fwhm > 0))
        return y;
    const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    // At 4 sigma the weight has fallen to exp(-8), about 0.0003, so points farther out are left
    // out.
    const double reach = 4 * sigma;
    std::vector<double> smoothed(y.size());
    // As x ascends, both ends of the window only move forward, so one pass serves all points.
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        while (x[i] - x[first] > reach)
            ++first;
        while (last + 1 < x.size() && x[last + 1] - x[i] <= reach)
            ++last;
        // Weighted sums for a line in d, the distance from x[i] in sigmas. As d is 0 at x[i], the
        // line's intercept is the smoothed value and its slope is not needed.
        double s0 = 0, s1 = 0, s2 = 0, t0 = 0, t1 = 0;
        for (std::size_t j = first; j <= last; ++j) {
            const double d = (x[j] - x[i]) / sigma;
            const double w = std::exp(-0.5 * d * d);
            s0 += w;
            s1 += w * d;
            s2 += w * d * d;
            t0 += w * y[j];
            t1 += w * d * y[j];
        }
        const double det = s0 * s2 - s1 * s1;
        // A lone point in reach has no slope to fit: its mean is itself.
        smoothed[i] = det > 1e-12 * s0 * s0 ? (s2 * t0 - s1 * t1) / det : t0 / s0;
    }
    return smoothed;
}

ResponseCurve makeResponse(const ResponseInput &input)
{
    const QString &lampFile = input.lampFile;
    const MeasuredSpectrum::Spectrum lamp = readCurve(lampFile);
    const MeasuredSpectrum::Spectrum radiance = readCurve(input.radianceFile);
    const QString radianceName = QFileInfo(input.radianceFile).fileName();
    ResponseCurve curve;
    for (std::size_t i = 0; i < lamp.x.size(); ++i) {
        // Tested before the count's sign, so a point outside the table is dropped even when
        // negative. It also keeps interpolate within its range.
        if (lamp.x[i] < radiance.x.front() || lamp.x[i] > radiance.x.back()) {
            ++curve.outsideRadiance;
            continue;
        }
        // A negative count would give a negative response, which no fit can use.
        if (lamp.y[i] < 0)
            throw InputError(QStringLiteral("The lamp's spectrum %1 holds %2 counts at %3 nm; a response is made from "
                                            "counts of zero or more")
                                 .arg(QFileInfo(lampFile).fileName(), number(lamp.y[i]), number(lamp.x[i]))
                                 .toStdString());
        const double L = interpolate(radiance.x, radiance.y, lamp.x[i]);
        // The negation refuses NaN too, and the division below never meets zero.
        if (!(L > 0))
            throw InputError(QStringLiteral("The radiance %1 is %2 at %3 nm; it must be above zero where the lamp was measured")
                                 .arg(radianceName, number(L), number(lamp.x[i]))
                                 .toStdString());
        curve.x.push_back(lamp.x[i]);
        curve.raw.push_back(lamp.y[i] / L);
    }
    if (curve.x.size() < 2)
        throw InputError(QStringLiteral("The radiance %1 (%2 to %3 nm) does not overlap the lamp's spectrum %4")
                             .arg(radianceName, number(radiance.x.front()), number(radiance.x.back()),
                                  QFileInfo(lampFile).fileName())
                             .toStdString());
    const double peak = *std::max_element(curve.raw.begin(), curve.raw.end());
    if (!(peak > 0))
        throw InputError(QStringLiteral("The lamp's spectrum %1 holds no counts above zero").arg(QFileInfo(lampFile).fileName()).toStdString());
    normalise(curve.raw);
    curve.instrumentFromPixels = !input.instrumentFwhm;
    // Pixels 0.5 nm apart give an instrument width of 1.5 nm and a smoothing of 4.5 nm. A width
    // given as 0 counts as known, and the default smoothing is then 0, which leaves raw as it is.
    curve.instrumentNm = input.instrumentFwhm ? *input.instrumentFwhm : 3 * medianStep(curve.x);
    curve.smoothingNm = input.smoothingNm ? *input.smoothingNm : 3 * curve.instrumentNm;
    curve.r = smoothLocally(curve.x, curve.raw, curve.smoothingNm);
    // A steep fall over few points can take the fitted line below zero there.
    for (std::size_t i = 0; i < curve.r.size(); ++i)
        if (!(curve.r[i] > 0))
            throw InputError(QStringLiteral("The response smoothed over %1 nm is %2 at %3 nm; a smaller "
                                            "--response-smoothing keeps it above zero")
                                 .arg(number(curve.smoothingNm), number(curve.r[i]), number(curve.x[i]))
                                 .toStdString());
    // Smoothing changes the height of the peak, so r needs a scaling of its own.
    normalise(curve.r);
    return curve;
}

std::vector<double> responseAt(const QString &responseFile, const std::vector<double> &x, double first, double last)
{
    MeasuredSpectrum::Spectrum curve;
    try {
        curve = MeasuredSpectrum::read(responseFile, 2, 2);
    } catch (const MeasuredSpectrum::ReadError &error) {
        throw InputError(error.what());
    }
    const QString name = QFileInfo(responseFile).fileName();
    if (curve.x.front() > first || curve.x.back() < last)
        throw InputError(QStringLiteral("The response %1 covers %2 to %3 nm; it does not reach %4 nm of the fitted range")
                             .arg(name, number(curve.x.front()), number(curve.x.back()),
                                  number(curve.x.front() > first ? first : last))
                             .toStdString());
    for (std::size_t k = 0; k < curve.x.size(); ++k) {
        const bool inside = (k + 1 < curve.x.size() && curve.x[k + 1] >= first) && (k == 0 || curve.x[k - 1] <= last);
        if (inside && !(curve.y[k] > 0 && std::isfinite(curve.y[k])))
            throw InputError(QStringLiteral("The response %1 holds %2 at %3 nm, inside the fitted range; a response must be above zero there")
                                 .arg(name, number(curve.y[k]), number(curve.x[k]))
                                 .toStdString());
    }
    // x may run past the curve's ends, where the nearest end value is used: above the last point
    // by the test here, below the first by interpolate itself.
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        r[i] = x[i] > curve.x.back() ? curve.y.back() : interpolate(curve.x, curve.y, x[i]);
    return r;
}

std::string responseTable(const std::vector<double> &x, const std::vector<double> &r)
{
    std::ostringstream out;
    out << "# relative response, 1 at its maximum\n# wavelength_nm,response\n";
    char buffer[32];
    for (std::size_t i = 0; i < x.size(); ++i) {
        // to_chars writes the shortest text that reads back as the same double, whatever the
        // locale. It adds no terminating null, so the length comes from ptr.
        out.write(buffer, std::to_chars(buffer, buffer + sizeof buffer, x[i]).ptr - buffer);
        out << ',';
        out.write(buffer, std::to_chars(buffer, buffer + sizeof buffer, r[i]).ptr - buffer);
        out << '\n';
    }
    return out.str();
}

} // namespace Fit
