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

double interpolate(const std::vector<double> &x, const std::vector<double> &y, double at)
{
    const auto above = std::lower_bound(x.begin(), x.end(), at);
    const std::size_t b = std::size_t(above - x.begin());
    if (b == 0 || x[b] == at)
        return y[b];
    const double t = (at - x[b - 1]) / (x[b] - x[b - 1]);
    return y[b - 1] + t * (y[b] - y[b - 1]);
}

} // namespace

ResponseCurve makeResponse(const QString &lampFile, const QString &radianceFile)
{
    const MeasuredSpectrum::Spectrum lamp = readCurve(lampFile);
    const MeasuredSpectrum::Spectrum radiance = readCurve(radianceFile);
    const QString radianceName = QFileInfo(radianceFile).fileName();
    ResponseCurve curve;
    for (std::size_t i = 0; i < lamp.x.size(); ++i) {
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
        if (!(L > 0))
            throw InputError(QStringLiteral("The radiance %1 is %2 at %3 nm; it must be above zero where the lamp was measured")
                                 .arg(radianceName, number(L), number(lamp.x[i]))
                                 .toStdString());
        curve.x.push_back(lamp.x[i]);
        curve.r.push_back(lamp.y[i] / L);
    }
    if (curve.x.size() < 2)
        throw InputError(QStringLiteral("The radiance %1 (%2 to %3 nm) does not overlap the lamp's spectrum %4")
                             .arg(radianceName, number(radiance.x.front()), number(radiance.x.back()),
                                  QFileInfo(lampFile).fileName())
                             .toStdString());
    const double peak = *std::max_element(curve.r.begin(), curve.r.end());
    if (!(peak > 0))
        throw InputError(QStringLiteral("The lamp's spectrum %1 holds no counts above zero").arg(QFileInfo(lampFile).fileName()).toStdString());
    for (double &r : curve.r)
        r /= peak;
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
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        r[i] = x[i] > curve.x.back() ? curve.y.back() : interpolate(curve.x, curve.y, x[i]);
    return r;
}

std::string responseTable(const ResponseCurve &curve)
{
    std::ostringstream out;
    out << "# relative response, 1 at its maximum\n# wavelength_nm,response\n";
    char buffer[32];
    for (std::size_t i = 0; i < curve.x.size(); ++i) {
        out.write(buffer, std::to_chars(buffer, buffer + sizeof buffer, curve.x[i]).ptr - buffer);
        out << ',';
        out.write(buffer, std::to_chars(buffer, buffer + sizeof buffer, curve.r[i]).ptr - buffer);
        out << '\n';
    }
    return out.str();
}

} // namespace Fit
