#include "ExactModel.h"

#include <cerf.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

namespace Fit {
namespace {

constexpr double wingFwhms = 50;
constexpr double wingFraction = 5e-5;
// Beyond this many FWHM from the centre the profile is the Lorentzian plus
// the first two terms of its Gaussian smoothing, integrated in closed form.
constexpr double coreFwhms = 6;
// Below this fraction of the line width the box changes nothing measurable.
constexpr double negligibleSquare = 1e-6;

struct GaussNode
{
    double x;
    double w;
};
constexpr GaussNode gauss3[] = {{-0.7745966692414834, 0.5555555555555556}, {0.0, 0.8888888888888888},
                                {0.7745966692414834, 0.5555555555555556}};
constexpr GaussNode gauss6[] = {{-0.9324695142031521, 0.1713244923791704}, {-0.6612093864662645, 0.3607615730481386},
                                {-0.2386191860831969, 0.4679139345726910}, {0.2386191860831969, 0.4679139345726910},
                                {0.6612093864662645, 0.3607615730481386}, {0.9324695142031521, 0.1713244923791704}};

// Far-wing pieces are short against their distance from the centre, so the
// arguments are mostly tiny; short series there spare the library calls.
double smallAtan(double x)
{
    if (std::fabs(x) > 1e-2)
        return std::atan(x);
    const double x2 = x * x;
    return x * (1 - x2 * (1.0 / 3 - x2 * (1.0 / 5 - x2 / 7)));
}

double smallLog1p(double y)
{
    if (std::fabs(y) > 1e-2)
        return std::log1p(y);
    return y * (1 - y * (1.0 / 2 - y * (1.0 / 3 - y * (1.0 / 4 - y * (1.0 / 5 - y / 6)))));
}

// Integrals of the profile V over [lo, hi]: area = ∫V, moment = ∫(q - u) V.
// Pieces are short against the profile's width near the centre and against
// the distance from it in the wings, where Gauss-Legendre converges fast.
class ProfileIntegrator
{
public:
    explicit ProfileIntegrator(const VoigtWidths &widths) : v(widths), core(coreFwhms * widths.fwhm) {}

    void integrate(double lo, double hi, double q, double &area, double &moment) const
    {
        const double length = hi - lo;
        if (!(length > 0))
            return;
        for (double edge : {-core, core})
            if (lo < edge && hi > edge) {
                integrate(lo, edge, q, area, moment);
                integrate(edge, hi, q, area, moment);
                return;
            }
        if (lo >= core || hi <= -core) {
            wing(lo, hi, q, area, moment);
            return;
        }
        if (lo < 0 && hi > 0) {
            integrate(lo, 0, q, area, moment);
            integrate(0, hi, q, area, moment);
            return;
        }
        const double distance = std::min(std::fabs(lo), std::fabs(hi));
        const double scale = std::max(v.fwhm, distance);
        if (length <= 0.3 * scale)
            apply(gauss3, lo, hi, q, area, moment);
        else if (length <= 0.6 * scale)
            apply(gauss6, lo, hi, q, area, moment);
        else {
            const double middle = 0.5 * (lo + hi);
            integrate(lo, middle, q, area, moment);
            integrate(middle, hi, q, area, moment);
        }
    }

    // V itself, by the same pieces: the library's Voigt near the centre, the
    // Lorentzian series beyond the core.
    double density(double u) const
    {
        if (std::fabs(u) < core)
            return voigt(u, v.sigma, v.gamma);
        const double g = v.gamma;
        const double s2 = v.sigma * v.sigma;
        const double D = u * u + g * g;
        const double L = g / (M_PI * D);
        const double L2 = 2 * g * (3 * u * u - g * g) / (M_PI * D * D * D);
        const double L4 = 24 * g * (5 * u * u * u * u - 10 * u * u * g * g + g * g * g * g) / (M_PI * D * D * D * D * D);
        return L + 0.5 * s2 * L2 + 0.125 * s2 * s2 * L4;
    }

private:
    VoigtWidths v;
    double core;

    // Far from the centre V = L + s2/2 L2 + s2^2/8 L4 + ... (Ln the n-th derivative
    // of the Lorentzian, s2 = sigma^2); these and u times these have
    // antiderivatives in closed form.
    void wing(double p, double q, double w, double &area, double &moment) const
    {
        const double g = v.gamma;
        const double s2 = v.sigma * v.sigma;
        const double piInverse = 1 / M_PI;
        const auto L = [&](double u) { return g * piInverse / (u * u + g * g); };
        const auto L1 = [&](double u) {
            const double D = u * u + g * g;
            return -2 * g * piInverse * u / (D * D);
        };
        const auto L2 = [&](double u) {
            const double D = u * u + g * g;
            return 2 * g * piInverse * (3 * u * u - g * g) / (D * D * D);
        };
        const auto L3 = [&](double u) {
            const double D = u * u + g * g;
            return 24 * g * piInverse * u * (g * g - u * u) / (D * D * D * D);
        };
        // atan(q/g) - atan(p/g) without cancellation; p and q lie on the same side.
        const double angle = g > 0 ? smallAtan(g * (q - p) / (g * g + p * q)) : 0.0;
        const double a = angle * piInverse + 0.5 * s2 * (L1(q) - L1(p)) + 0.125 * s2 * s2 * (L3(q) - L3(p));
        const double logRatio = g > 0 ? smallLog1p((q - p) * (q + p) / (p * p + g * g)) : 0.0;
        const double firstMoment = 0.5 * g * piInverse * logRatio
                                   + 0.5 * s2 * ((q * L1(q) - L(q)) - (p * L1(p) - L(p)))
                                   + 0.125 * s2 * s2 * ((q * L3(q) - L2(q)) - (p * L3(p) - L2(p)));
        area += a;
        moment += w * a - firstMoment;
    }

    template <std::size_t n>
    void apply(const GaussNode (&nodes)[n], double lo, double hi, double q, double &area, double &moment) const
    {
        const double half = 0.5 * (hi - lo);
        const double middle = 0.5 * (hi + lo);
        double a = 0;
        double m = 0;
        for (const GaussNode &node : nodes) {
            const double u = middle + half * node.x;
            const double value = node.w * voigt(u, v.sigma, v.gamma);
            a += value;
            m += (q - u) * value;
        }
        area += half * a;
        moment += half * m;
    }
};

} // namespace

namespace {

// Far enough that the Lorentzian wing, gamma / (pi u^2), stays below a
// small fraction of the peak, which a wide box lowers to about 1 / (fwhm + box).
double wingOf(const VoigtWidths &widths, bool box, double squareWidth)
{
    const double peak = 1 / (widths.fwhm + (box ? squareWidth : 0.0));
    return std::max(wingFwhms * widths.fwhm, std::sqrt(widths.gamma / (M_PI * wingFraction * peak)));
}

// Pixels [begin, end) overlapping [centre - reach, centre + reach].
void pixelsReached(const std::vector<double> &bounds, double centre, double reach, int &begin, int &end)
{
    const int pixels = int(bounds.size()) - 1;
    const auto lowBound = std::upper_bound(bounds.begin(), bounds.end(), centre - reach);
    const auto highBound = std::lower_bound(bounds.begin(), bounds.end(), centre + reach);
    begin = std::max(int(lowBound - bounds.begin()) - 1, 0);
    end = std::min(int(highBound - bounds.begin()), pixels);
}

} // namespace

double lineWing(const VoigtWidths &widths, double squareWidth)
{
    return wingOf(widths, squareWidth > negligibleSquare * widths.fwhm, squareWidth);
}

double lineReach(const VoigtWidths &widths, double squareWidth)
{
    const bool box = squareWidth > negligibleSquare * widths.fwhm;
    return wingOf(widths, box, squareWidth) + (box ? 0.5 * squareWidth : 0.0);
}

std::vector<double> pixelBounds(const std::vector<double> &x)
{
    const std::size_t n = x.size();
    std::vector<double> bounds(n + 1);
    if (n == 0)
        return {};
    if (n == 1) {
        bounds = {x[0], x[0]};
        return bounds;
    }
    for (std::size_t i = 1; i < n; ++i)
        bounds[i] = 0.5 * (x[i - 1] + x[i]);
    bounds[0] = x[0] - 0.5 * (x[1] - x[0]);
    bounds[n] = x[n - 1] + 0.5 * (x[n - 1] - x[n - 2]);
    return bounds;
}

// With F the profile's integral from -W and H the integral of F, the box of
// width s gives the cumulative G(t) = (H(t + s/2) - H(t - s/2)) / s, and a
// pixel's average is the difference of G at its bounds over its width. F and
// H are accumulated piece by piece along the sorted evaluation points.
void pixelResponse(const std::vector<double> &bounds, double centre, const VoigtWidths &widths, double squareWidth,
                   int &first, std::vector<double> &response)
{
    ResponseWorkspace work;
    pixelResponse(bounds, centre, widths, squareWidth, first, response, work);
}

void pixelResponse(const std::vector<double> &bounds, double centre, const VoigtWidths &widths, double squareWidth,
                   int &first, std::vector<double> &response, ResponseWorkspace &work, std::vector<double> *slope)
{
    if (slope)
        slope->clear();
    response.clear();
    first = 0;
    const int pixels = int(bounds.size()) - 1;
    if (pixels < 1)
        return;
    const bool box = squareWidth > negligibleSquare * widths.fwhm;
    const double wing = wingOf(widths, box, squareWidth);
    const double halfBox = box ? 0.5 * squareWidth : 0.0;
    const double reach = wing + halfBox;
    int begin = 0;
    int end = 0;
    pixelsReached(bounds, centre, reach, begin, end);
    if (begin >= end)
        return;

    // Evaluation points relative to the centre: each bound minus and plus half the box.
    const int boundCount = end - begin + 1;
    std::vector<double> &points = work.points;
    points.clear();
    for (int k = begin; k <= end; ++k)
        points.push_back(bounds[std::size_t(k)] - centre - halfBox);
    if (box) {
        for (int k = begin; k <= end; ++k)
            points.push_back(bounds[std::size_t(k)] - centre + halfBox);
        std::inplace_merge(points.begin(), points.begin() + boundCount, points.end());
    }

    const ProfileIntegrator integrator(widths);
    std::vector<double> &F = work.F;
    std::vector<double> &H = work.H;
    F.resize(points.size());
    H.resize(points.size());
    double previous = std::min(points.front(), -wing);
    double f = 0;
    double h = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double p = points[i];
        const double lo = std::max(previous, -wing);
        const double hi = std::min(p, wing);
        double area = 0;
        double moment = 0;
        if (hi > lo)
            integrator.integrate(lo, hi, p, area, moment);
        h += (p - previous) * f + moment;
        f += area;
        F[i] = f;
        H[i] = h;
        previous = p;
    }

    // Cumulative G at every bound, found by position in the merged points.
    // With it, the profile itself at every bound (q = dG/dt), for the slope.
    std::vector<double> &G = work.G;
    std::vector<double> &q = work.q;
    G.resize(std::size_t(boundCount));
    q.resize(slope ? std::size_t(boundCount) : 0);
    if (!box) {
        std::copy(F.begin(), F.begin() + boundCount, G.begin());
        for (std::size_t k = 0; k < q.size(); ++k) {
            const double t = points[k];
            q[k] = std::fabs(t) <= wing ? integrator.density(t) : 0.0;
        }
    } else {
        std::size_t at = 0;
        for (int k = 0; k < boundCount; ++k) {
            const double t = bounds[std::size_t(begin + k)] - centre;
            while (points[at] != t - halfBox)
                ++at;
            std::size_t upper = at + 1;
            while (points[upper] != t + halfBox)
                ++upper;
            G[std::size_t(k)] = (H[upper] - H[at]) / squareWidth;
            if (slope)
                q[std::size_t(k)] = (F[upper] - F[at]) / squareWidth;
        }
    }

    first = begin;
    response.resize(std::size_t(end - begin));
    if (slope)
        slope->resize(std::size_t(end - begin));
    for (int k = 0; k < end - begin; ++k) {
        const double width = bounds[std::size_t(begin + k + 1)] - bounds[std::size_t(begin + k)];
        response[std::size_t(k)] = (G[std::size_t(k + 1)] - G[std::size_t(k)]) / width;
        if (slope)
            (*slope)[std::size_t(k)] = -(q[std::size_t(k + 1)] - q[std::size_t(k)]) / width;
    }
}

ExactModel::ExactModel(std::vector<Line> lineList, std::vector<double> pixelBoundList, Integration integration)
    : lines(std::move(lineList)), bounds(std::move(pixelBoundList)), method(integration),
      twoThreads(std::thread::hardware_concurrency() > 1)
{
    const bool positive = std::all_of(lines.begin(), lines.end(), [](const Line &line) {
        return std::isfinite(line.wavelength) && line.wavelength > 0;
    });
    if (!positive || lines.empty())
        return;
    byWavelength.resize(lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j)
        byWavelength[j] = int(j);
    std::stable_sort(byWavelength.begin(), byWavelength.end(), [&](int a, int b) {
        return lines[std::size_t(a)].wavelength < lines[std::size_t(b)].wavelength;
    });
    sortedWavelengths.reserve(lines.size());
    for (int j : byWavelength)
        sortedWavelengths.push_back(lines[std::size_t(j)].wavelength);
}

void ExactModel::setShape(const LineShape &newShape)
{
    if (computed && !interrupted && newShape == shape)
        return;
    if (!(1 + newShape.stretch > 0))
        throw std::invalid_argument("The stretch must be above -1");
    shape = newShape;
    prepareShape();
    computed = true;
}

void ExactModel::holdShape()
{
    // A fit's temperature scan alone evaluates one shape this often.
    constexpr double heldEvaluations = 60;
    if (!computed || held)
        return;
    held = true;
    if (gridReady && !responsesReady && !interrupted && responseCost < heldEvaluations * gridCost)
        computeResponses();
}

void ExactModel::setIntegration(Integration integration)
{
    if (integration == method)
        return;
    method = integration;
    if (computed)
        prepareShape();
}

void ExactModel::setStrengthFactors(std::vector<double> factors)
{
    if (!factors.empty() && factors.size() != lines.size())
        throw std::invalid_argument("One strength factor per line is needed");
    if (factors == strengthFactors)
        return;
    strengthFactors = std::move(factors);
    heldSums.clear();
}

void ExactModel::setLineTerms(std::vector<LineTerms> lineTerms)
{
    if (!lineTerms.empty() && lineTerms.size() != lines.size())
        throw std::invalid_argument("One set of line terms per line is needed");
    const bool any = std::any_of(lineTerms.begin(), lineTerms.end(), [](const LineTerms &t) { return t.any(); });
    if (!any)
        lineTerms.clear();
    const auto same = [](const LineTerms &a, const LineTerms &b) {
        return a.starkWidth == b.starkWidth && a.starkShift == b.starkShift && a.starkDensity == b.starkDensity
               && a.starkPower == b.starkPower && a.starkTemperature == b.starkTemperature
               && a.starkTemperaturePower == b.starkTemperaturePower && a.radiusDifference == b.radiusDifference
               && a.resonance == b.resonance;
    };
    if (lineTerms.size() == terms.size() && std::equal(lineTerms.begin(), lineTerms.end(), terms.begin(), same))
        return;
    terms = std::move(lineTerms);
    ownTerms = !terms.empty();
    if (computed)
        prepareShape();
}

VoigtWidths ExactModel::widthsOf(std::size_t j) const
{
    return ownTerms ? lineWidths(lines[j].wavelength, terms[j], shape) : lineWidths(lines[j].wavelength, shape);
}

double ExactModel::centreOf(std::size_t j) const
{
    return ownTerms ? lines[j].wavelength + lineShift(terms[j], shape) : lines[j].wavelength;
}

void ExactModel::prepareShape()
{
    trueBounds.resize(bounds.size());
    for (std::size_t k = 0; k < bounds.size(); ++k)
        trueBounds[k] = (bounds[k] - shape.shift + shape.stretch * shape.stretchCentre) / (1 + shape.stretch);
    responsesReady = false;
    interrupted = false;
    held = false;
    heldSums.clear();
    gridReady = false;
    gridSpent = 0;
    findReachingLines();
    if (method == Integration::Fast && pixelCount() > 0)
        gridReady = grid.prepare(centres, widths, trueBounds, bounds, shape, reaching, responseCost);
    if (gridReady)
        gridCost = grid.cost();
    else
        computeResponses();
}

// No line reaches farther than this from its wavelength with the current
// shape. For positive wavelengths the Doppler and pressure widths are
// monotonic in lambda, so the widths at the two ends of the list bound all
// others; lines with terms of their own are bounded one by one. The box,
// counted whenever it is positive, only lowers the peak and adds its half
// width. Infinity when no such bound is known.
double ExactModel::farthestReach() const
{
    if (sortedWavelengths.empty())
        return std::numeric_limits<double>::infinity();
    const VoigtWidths a = lineWidths(sortedWavelengths.front(), shape);
    const VoigtWidths b = lineWidths(sortedWavelengths.back(), shape);
    double fwhm = std::max(a.fwhm, b.fwhm);
    double gamma = std::max(a.gamma, b.gamma);
    double moved = 0;
    if (ownTerms)
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (terms[j].any()) {
                const VoigtWidths own = lineWidths(lines[j].wavelength, terms[j], shape);
                fwhm = std::max(fwhm, own.fwhm);
                gamma = std::max(gamma, own.gamma);
                moved = std::max(moved, std::fabs(lineShift(terms[j], shape)));
            }
    const double box = std::max(shape.squareWidth, 0.0);
    const double wing = std::max(wingFwhms * fwhm, std::sqrt(gamma * (fwhm + box) / (M_PI * wingFraction)));
    // Rounding in the per-line sums must not put a reaching line outside.
    const double reach = (wing + 0.5 * box) * (1 + 1e-6) + moved;
    return std::isfinite(reach) ? reach : std::numeric_limits<double>::infinity();
}

// Which lines reach a pixel, as the per-line integration decides, and what
// integrating them would cost. Lines farther from the pixels than any line
// reaches are left out by bisection on the sorted wavelengths.
void ExactModel::findReachingLines()
{
    // Operations of one integrated pixel against those the grid's cost counts.
    constexpr double pixelCost = 400;
    reaching.assign(lines.size(), 0);
    centres.resize(lines.size());
    widths.resize(lines.size());
    responseCost = 0;
    if (pixelCount() < 1)
        return;
    const auto visit = [&](std::size_t j) {
        centres[j] = centreOf(j);
        widths[j] = widthsOf(j);
        int begin = 0;
        int end = 0;
        pixelsReached(trueBounds, centres[j], lineReach(widths[j], shape.squareWidth), begin, end);
        reaching[j] = begin < end;
        responseCost += pixelCost * std::max(end - begin, 0);
    };
    const double reach = farthestReach();
    if (!std::isfinite(reach) || !(trueBounds.front() <= trueBounds.back())) {
        for (std::size_t j = 0; j < lines.size(); ++j)
            visit(j);
        return;
    }
    const auto from = std::lower_bound(sortedWavelengths.begin(), sortedWavelengths.end(), trueBounds.front() - reach);
    const auto to = std::upper_bound(sortedWavelengths.begin(), sortedWavelengths.end(), trueBounds.back() + reach);
    for (auto it = from; it < to; ++it)
        visit(std::size_t(byWavelength[std::size_t(it - sortedWavelengths.begin())]));
}

// Lines [begin, end) into values, with offsets relative to the start of values.
void ExactModel::computeLines(std::size_t begin, std::size_t end, std::vector<double> &values,
                              std::vector<double> &slopeValues, ResponseWorkspace &workspace) const
{
    values.clear();
    slopeValues.clear();
    std::vector<double> &response = workspace.response;
    std::vector<double> *slope = shiftSlopes ? &workspace.slope : nullptr;
    // With a stretch the pixels are mapped to true wavelengths; the response
    // stays a density per measured nm.
    const bool stretched = shape.stretch != 0;
    const std::vector<double> &pixels = stretched ? trueBounds : bounds;
    const double offset = stretched ? 0.0 : shape.shift;
    const double perMeasured = 1 / (1 + shape.stretch);
    for (std::size_t j = begin; j < end; ++j) {
        if (stopped())
            return;
        int first = 0;
        pixelResponse(pixels, centres[j] + offset, widths[j], shape.squareWidth, first, response, workspace, slope);
        if (stretched)
            for (double &value : response)
                value *= perMeasured;
        firstPixel[j] = first;
        responseBegin[j] = int(values.size());
        values.insert(values.end(), response.begin(), response.end());
        if (slope) {
            // The shift moves the true bounds by -1 / (1 + stretch) each.
            if (stretched)
                for (double &value : *slope)
                    value *= perMeasured * perMeasured;
            slopeValues.insert(slopeValues.end(), slope->begin(), slope->end());
        }
    }
}

// Two halves of the list in two threads when there is enough to share.
void ExactModel::computeResponses() const
{
    firstPixel.assign(lines.size(), 0);
    responseBegin.assign(lines.size() + 1, 0);
    const std::size_t middle = lines.size() >= 200 && twoThreads ? lines.size() / 2 : lines.size();
    std::exception_ptr failure;
    std::thread second;
    if (middle < lines.size())
        second = std::thread([&] {
            try {
                computeLines(middle, lines.size(), secondHalf, secondSlopes, secondWork);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    try {
        computeLines(0, middle, responses, slopes, work);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    if (failure)
        std::rethrow_exception(failure);
    // A stopped computation leaves the responses unready: the next shape recomputes them.
    if (stopped()) {
        interrupted = true;
        return;
    }
    if (middle < lines.size()) {
        const int base = int(responses.size());
        for (std::size_t j = middle; j < lines.size(); ++j)
            responseBegin[j] += base;
        responses.insert(responses.end(), secondHalf.begin(), secondHalf.end());
        slopes.insert(slopes.end(), secondSlopes.begin(), secondSlopes.end());
    }
    responseBegin[lines.size()] = int(responses.size());
    responsesReady = true;
}

void ExactModel::setShiftDerivative(bool wanted)
{
    if (wanted == shiftSlopes)
        return;
    shiftSlopes = wanted;
    if (computed)
        prepareShape();
}

void ExactModel::spectrum(double temperature, double eRef, double *S, double *dSdT, double *dSdShift) const
{
    LineSums sums;
    sums.S = {S};
    if (dSdT)
        sums.dSdT = {dSdT};
    if (dSdShift)
        sums.dSdShift = {dSdShift};
    spectrum(Population(eRef), &temperature, sums);
}

void ExactModel::spectrum(const Population &population, const double *temperatures, const LineSums &sums) const
{
    const std::size_t columns = std::size_t(population.columnCount());
    if (sums.S.size() != columns || (!sums.dSdT.empty() && sums.dSdT.size() != columns * std::size_t(population.temperatureCount()))
        || (!sums.dSdShift.empty() && sums.dSdShift.size() != columns))
        throw std::logic_error("The line sums do not match the population's columns");
    if (!sums.dSdShift.empty() && !shiftSlopes)
        throw std::logic_error("dS/dshift was not asked for");
    const std::size_t n = std::size_t(pixelCount());
    const bool derivatives = std::any_of(sums.dSdT.begin(), sums.dSdT.end(), [](double *d) { return d != nullptr; });
    const bool keepSum = held && !derivatives && sums.dSdShift.empty();
    const std::vector<double> T(temperatures, temperatures + population.temperatureCount());
    if (keepSum)
        for (const HeldSum &kept : heldSums)
            if (kept.temperatures == T && kept.population == population) {
                for (std::size_t c = 0; c < columns; ++c)
                    std::copy(kept.S.begin() + std::ptrdiff_t(c * n), kept.S.begin() + std::ptrdiff_t((c + 1) * n),
                              sums.S[c]);
                return;
            }
    sum(population, temperatures, sums);
    // More than two scans' worth would be temperatures that do not come back.
    constexpr std::size_t mostHeldSums = 100;
    if (keepSum && heldSums.size() < mostHeldSums && !interrupted && !stopped()) {
        HeldSum kept{population, T, {}};
        kept.S.reserve(columns * n);
        for (double *S : sums.S)
            kept.S.insert(kept.S.end(), S, S + n);
        heldSums.push_back(std::move(kept));
    }
}

void ExactModel::sum(const Population &population, const double *temperatures, const LineSums &sums) const
{
    const int n = pixelCount();
    const int columns = population.columnCount();
    const int temperatureCount = population.temperatureCount();
    const auto fillAll = [&](double value) {
        for (const std::vector<double *> *outputs : {&sums.S, &sums.dSdT, &sums.dSdShift})
            for (double *output : *outputs)
                if (output)
                    std::fill(output, output + n, value);
    };
    // Once the passes through the grid have cost as much as the responses
    // would, the responses are computed and summed from then on. The grid
    // sums one column only.
    if (gridReady && !responsesReady && ((!held && gridSpent >= responseCost) || columns > 1))
        computeResponses();
    if (interrupted) {
        fillAll(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const auto factorOf = [&](std::size_t j) { return strengthFactors.empty() ? 1.0 : strengthFactors[j]; };
    if (!responsesReady) {
        std::vector<double> w(lines.size());
        for (std::size_t j = 0; j < lines.size(); ++j)
            w[j] = reaching[j] ? population.weight(lines[j], factorOf(j), temperatures) : 0.0;
        std::vector<std::vector<double>> dw;
        std::vector<const double *> strengths{w.data()};
        std::vector<double *> outputs{sums.S[0]};
        for (int p = 0; p < int(sums.dSdT.size()); ++p) {
            if (!sums.dSdT[std::size_t(p)])
                continue;
            std::vector<double> d(lines.size());
            for (std::size_t j = 0; j < lines.size(); ++j)
                d[j] = population.derivative(lines[j], temperatures, p, w[j]);
            dw.push_back(std::move(d));
        }
        for (int p = 0, at = 0; p < int(sums.dSdT.size()); ++p)
            if (sums.dSdT[std::size_t(p)]) {
                strengths.push_back(dw[std::size_t(at++)].data());
                outputs.push_back(sums.dSdT[std::size_t(p)]);
            }
        double *dSdShift = sums.dSdShift.empty() ? nullptr : sums.dSdShift[0];
        grid.apply(strengths, outputs, twoThreads, dSdShift);
        gridSpent += gridCost * double(strengths.size());
        if (dSdShift)
            for (int k = 0; k < n; ++k)
                dSdShift[k] /= 1 + shape.stretch;
        return;
    }
    fillAll(0.0);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const int count = responseBegin[j + 1] - responseBegin[j];
        if (count == 0)
            continue;
        const Line &line = lines[j];
        const int c = population.columnOf(line);
        if (c < 0)
            continue;
        const double w = population.weight(line, factorOf(j), temperatures);
        const double *r = responses.data() + responseBegin[j];
        double *s = sums.S[std::size_t(c)] + firstPixel[j];
        for (int k = 0; k < count; ++k)
            s[k] += w * r[k];
        for (int p = 0; p < temperatureCount && !sums.dSdT.empty(); ++p) {
            double *d = sums.dSdT[std::size_t(p * columns + c)];
            if (!d)
                continue;
            const double dw = population.derivative(line, temperatures, p, w);
            d += firstPixel[j];
            for (int k = 0; k < count; ++k)
                d[k] += dw * r[k];
        }
        if (!sums.dSdShift.empty()) {
            const double *slope = slopes.data() + responseBegin[j];
            double *d = sums.dSdShift[std::size_t(c)] + firstPixel[j];
            for (int k = 0; k < count; ++k)
                d[k] += w * slope[k];
        }
    }
}

std::vector<double> modelSpectrum(const std::vector<Line> &lines, const std::vector<double> &x, const LineShape &shape,
                                  double temperature)
{
    ExactModel model(lines, pixelBounds(x));
    model.setShape(shape);
    std::vector<double> S(x.size());
    model.spectrum(temperature, 0, S.data());
    return S;
}

int ExactModel::linesInRange() const
{
    return int(std::count(reaching.begin(), reaching.end(), 1));
}

double ExactModel::lowestEnergyInRange() const
{
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < lines.size(); ++j)
        if (reaching[j])
            lowest = std::min(lowest, lines[j].energy);
    return std::isfinite(lowest) ? lowest : 0.0;
}

} // namespace Fit
