#include "GridModel.h"

#include "ExactModel.h"

#include <unsupported/Eigen/FFT>

#include <cerf.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <thread>

namespace Fit {
namespace {

// Lagrange weights on this many nodes spread a line and read the cumulative
// sum at a bound; the error falls as the sixth power of step over width.
constexpr int nodes = 6;
constexpr int nodesBelow = nodes / 2 - 1;
// Grid steps per FWHM of the narrowest line of a segment.
constexpr double stepsPerFwhm = 12;
// A segment's widths are expanded to second order about its middle; it is
// split while the third-order term could exceed this fraction of the peak.
constexpr double taylorTolerance = 1e-5;
// Terms below this fraction of the peak are left out.
constexpr double negligibleTerm = 1e-10;
// Wings are followed down to this fraction of the peak.
constexpr double wingFloor = 1e-11;
constexpr int smallestSegment = 16;
constexpr int largestGrid = 1 << 22;
// Above this grid size a single segment is split so that two threads can
// share it; on one thread too, so that the numbers do not depend on the threads.
constexpr int parallelGrid = 1 << 13;
// The cut kernels are sampled directly while sigma exceeds gamma / this.
constexpr double directSampling = 10;

enum Term { Base, Sigma, Gamma, SigmaSigma, SigmaGamma, GammaGamma, termCount };

using Complex = std::complex<double>;

// Lagrange weights of the nodes floor(u) - nodesBelow ... for position u:
// weight k is the product of (t - node m) over m != k, from products of the
// factors below and above k, over the constant prod (k - m).
int lagrange(double u, double *weights)
{
    static_assert(nodes == 6, "the denominators below are for six nodes");
    constexpr double denominators[nodes] = {-120, 24, -12, 12, -24, 120};
    const double cell = std::floor(u);
    const double t = u - cell;
    double d[nodes];
    for (int m = 0; m < nodes; ++m)
        d[m] = t - (m - nodesBelow);
    double below[nodes];
    below[0] = 1;
    for (int k = 1; k < nodes; ++k)
        below[k] = below[k - 1] * d[k - 1];
    double above = 1;
    for (int k = nodes - 1; k >= 0; --k) {
        weights[k] = below[k] * above / denominators[k];
        above *= d[k];
    }
    return int(cell) - nodesBelow;
}

int evenFftSize(int needed)
{
    int best = largestGrid * 2;
    for (int factor : {1, 3, 5, 9, 15})
        for (int size = 2 * factor; size < best; size *= 2)
            if (size >= needed) {
                best = size;
                break;
            }
    return best;
}

struct LineWidth
{
    double sigma;
    double gamma;
    double fwhm;
    double reach; // how far the grid follows the line
};

} // namespace

struct GridModel::Workspace
{
    Eigen::FFT<double> fft;
    std::vector<double> grid;
    std::vector<Complex> spectrum;
    std::vector<Complex> sum;
    std::vector<double> cumulative;
    std::vector<double> density;

    Workspace() { fft.SetFlag(Eigen::FFT<double>::HalfSpectrum); }
};

struct GridModel::Segment
{
    int firstPixel = 0;
    int endPixel = 0;
    double x0 = 0;
    double h = 0;
    int M = 0;
    double sigma = 0; // widths the kernels are expanded about
    double gamma = 0;
    double taylorError = 0;
    double wing = 0;  // where the profile is cut, nm
    std::vector<int> terms;
    std::vector<std::vector<double>> kernels; // per term, M/2 + 1 real values
    std::vector<int> lineIndex;
    std::vector<int> lineNode;
    std::vector<double> lineWeights; // nodes per line
    std::vector<double> lineTerms;   // terms per line
    std::vector<int> boundNode;
    std::vector<double> boundWeights; // nodes per bound
};

namespace {

// The Voigt part of each term's kernel at the frequencies q / (M h).
void voigtSpectra(const GridModel::Segment &segment, int M, std::vector<std::vector<Complex>> &spectra)
{
    const int half = M / 2;
    spectra.assign(segment.terms.size(), std::vector<Complex>(std::size_t(half + 1)));
    const double sigma = segment.sigma;
    const double gamma = segment.gamma;
    for (int q = 0; q <= half; ++q) {
        const double f = q / (M * segment.h);
        const double exponent = 2 * M_PI * M_PI * sigma * sigma * f * f + 2 * M_PI * gamma * f;
        const double E = exponent > 745 ? 0.0 : std::exp(-exponent);
        const double dSigma = -4 * M_PI * M_PI * sigma * f * f;
        const double dGamma = -2 * M_PI * f;
        for (std::size_t t = 0; t < segment.terms.size(); ++t) {
            double factor = 1;
            switch (segment.terms[t]) {
            case Base: factor = 1; break;
            case Sigma: factor = dSigma; break;
            case Gamma: factor = dGamma; break;
            case SigmaSigma: factor = dSigma * dSigma - 4 * M_PI * M_PI * f * f; break;
            case SigmaGamma: factor = dSigma * dGamma; break;
            case GammaGamma: factor = dGamma * dGamma; break;
            }
            spectra[t][std::size_t(q)] = E * factor;
        }
    }
}

// Cutting the kernels from their closed-form transform needs a grid long
// enough that the Lorentzian wings wrapped around it stay far below the cut.
// How many times longer than the segment's grid the grid for cutting its
// kernels is; 0 when the wings beyond the cut are negligible.
int cutFactor(const GridModel::Segment &segment, double wing)
{
    const double fL = 2 * segment.gamma;
    const double fG = segment.sigma * 2 * std::sqrt(2 * std::log(2.0));
    const double fwhm = 0.5346 * fL + std::sqrt(0.2166 * fL * fL + fG * fG);
    if (!(segment.gamma * fwhm / (M_PI * wing * wing) > wingFloor))
        return 0;
    int factor = 1;
    while (double(segment.M) * factor * segment.h < std::max(2.5 * wing, 4500 * segment.gamma) && factor < 64)
        factor *= 2;
    return factor;
}

// Each term of the profile at x, per nm: the Voigt profile is Re F with
// F = w(z) / (a sqrt(pi)), z = (x + i gamma) / a, a = sigma sqrt(2). F is
// analytic in x + i gamma, so d/dgamma = i d/dx, and d/dsigma = sigma d2/dx2.
void termValues(const GridModel::Segment &segment, double x, double *values)
{
    const double a = segment.sigma * std::sqrt(2.0);
    _Complex double zc;
    __real__ zc = x / a;
    __imag__ zc = segment.gamma / a;
    const _Complex double wc = w_of_z(zc);
    const Complex z(__real__ zc, __imag__ zc);
    const Complex w0(__real__ wc, __imag__ wc);
    const Complex w1 = -2.0 * z * w0 + Complex(0, 2 / std::sqrt(M_PI));
    const Complex w2 = -2.0 * (w0 + z * w1);
    const Complex w3 = -2.0 * (2.0 * w1 + z * w2);
    const Complex w4 = -2.0 * (3.0 * w2 + z * w3);
    const double c = 1 / (a * std::sqrt(M_PI));
    const double sigma = segment.sigma;
    const double F2 = c * w2.real() / (a * a);
    for (std::size_t t = 0; t < segment.terms.size(); ++t) {
        switch (segment.terms[t]) {
        case Base: values[t] = c * w0.real(); break;
        case Sigma: values[t] = sigma * F2; break;
        case Gamma: values[t] = -c * w1.imag() / a; break;
        case SigmaSigma: values[t] = F2 + sigma * sigma * c * w4.real() / (a * a * a * a); break;
        case SigmaGamma: values[t] = -sigma * c * w3.imag() / (a * a * a); break;
        case GammaGamma: values[t] = -F2; break;
        }
    }
}

// Kernels in the Fourier domain: the Voigt profile (and its width
// derivatives) cut at the wing where the per-line integration cuts it, times
// the square box. Where the Gaussian is a fair part of the width, the cut
// profile is sampled directly and transformed once; the recurrence for the
// derivatives of w loses digits far out when the Gaussian is tiny, so there
// the cut is made on a longer grid, from the closed-form transform.
void fillKernels(GridModel::Segment &segment, double squareWidth, double wing, GridModel::Workspace &work)
{
    const int cutLength = cutFactor(segment, wing);
    const bool direct = cutLength > 0 && segment.sigma * directSampling > segment.gamma;
    const int factor = direct ? 1 : std::max(cutLength, 1);
    const int M = segment.M * factor;
    const std::size_t terms = segment.terms.size();
    std::vector<std::vector<Complex>> spectra;
    if (direct) {
        spectra.assign(terms, std::vector<Complex>(std::size_t(M / 2 + 1)));
        const int within = std::min(int(std::floor(wing / segment.h)), M / 2 - 1);
        std::vector<std::vector<double>> samples(terms, std::vector<double>(std::size_t(M), 0.0));
        std::vector<double> values(terms);
        for (int n = 0; n <= within; ++n) {
            termValues(segment, n * segment.h, values.data());
            for (std::size_t t = 0; t < terms; ++t) {
                samples[t][std::size_t(n)] = segment.h * values[t];
                if (n > 0)
                    samples[t][std::size_t(M - n)] = segment.h * values[t];
            }
        }
        for (std::size_t t = 0; t < terms; ++t)
            work.fft.fwd(spectra[t].data(), samples[t].data(), M);
    } else {
        voigtSpectra(segment, M, spectra);
    }
    if (cutLength > 0 && !direct) {
        std::vector<double> samples(static_cast<std::size_t>(M));
        const int within = int(std::floor(wing / segment.h));
        for (std::vector<Complex> &spectrum : spectra) {
            work.fft.inv(samples.data(), spectrum.data(), M);
            for (int n = within + 1; n < M - within; ++n)
                samples[std::size_t(n)] = 0;
            work.fft.fwd(spectrum.data(), samples.data(), M);
        }
    }
    const int half = segment.M / 2;
    segment.kernels.assign(terms, std::vector<double>(std::size_t(half + 1)));
    for (int q = 0; q <= half; ++q) {
        const double x = M_PI * squareWidth * q / (segment.M * segment.h);
        const double box = x > 1e-8 ? std::sin(x) / x : 1.0;
        for (std::size_t t = 0; t < terms; ++t)
            segment.kernels[t][std::size_t(q)] = spectra[t][std::size_t(q) * std::size_t(factor)].real() * box;
    }
}

// The values of a grid at the segment's pixel bounds, interpolated as the
// cumulative sum is, into bound order.
void readBounds(const GridModel::Segment &segment, const std::vector<double> &grid, std::vector<double> &values)
{
    values.resize(segment.boundNode.size());
    for (std::size_t b = 0; b < values.size(); ++b) {
        const double *weights = segment.boundWeights.data() + b * nodes;
        const double *Y = grid.data() + segment.boundNode[b];
        double value = 0;
        for (int k = 0; k < nodes; ++k)
            value += weights[k] * Y[k];
        values[b] = value;
    }
}

void applySegment(const GridModel::Segment &segment, const double *strengths, const std::vector<double> &widths,
                  double *output, double *shiftOutput, GridModel::Workspace &work)
{
    const int M = segment.M;
    const int half = M / 2;
    work.sum.assign(std::size_t(half + 1), Complex(0, 0));
    const std::size_t termCountHere = segment.terms.size();
    for (std::size_t t = 0; t < termCountHere; ++t) {
        work.grid.assign(std::size_t(M), 0.0);
        for (std::size_t l = 0; l < segment.lineIndex.size(); ++l) {
            const double w = strengths[segment.lineIndex[l]] * segment.lineTerms[l * termCountHere + t];
            if (w == 0)
                continue;
            const double *weights = segment.lineWeights.data() + l * nodes;
            int node = segment.lineNode[l];
            for (int k = 0; k < nodes; ++k, ++node)
                work.grid[std::size_t(node)] += w * weights[k];
        }
        work.spectrum.resize(std::size_t(half + 1));
        work.fft.fwd(work.spectrum.data(), work.grid.data(), M);
        const std::vector<double> &kernel = segment.kernels[t];
        for (int q = 0; q <= half; ++q)
            work.sum[std::size_t(q)] += work.spectrum[std::size_t(q)] * kernel[std::size_t(q)];
    }
    std::vector<double> &atBounds = work.grid; // free again: the strengths are spread
    // The profile itself, per grid step, before the sum is integrated: its
    // difference across a pixel is how the pixel changes with a shift.
    if (shiftOutput) {
        work.density.resize(std::size_t(M));
        work.fft.inv(work.density.data(), work.sum.data(), M);
        readBounds(segment, work.density, atBounds);
        for (int k = segment.firstPixel; k < segment.endPixel; ++k) {
            const std::size_t b = std::size_t(k - segment.firstPixel);
            shiftOutput[k] = -(atBounds[b + 1] - atBounds[b]) / (segment.h * widths[std::size_t(k)]);
        }
    }
    // The cumulative sum: a ramp for the mean, the rest integrated term by term.
    const double total = work.sum[0].real();
    work.sum[0] = 0;
    work.sum[std::size_t(half)] = 0;
    for (int q = 1; q < half; ++q)
        work.sum[std::size_t(q)] *= Complex(0, -double(M) / (2 * M_PI * q));
    work.cumulative.resize(std::size_t(M));
    work.fft.inv(work.cumulative.data(), work.sum.data(), M);
    for (int n = 0; n < M; ++n)
        work.cumulative[std::size_t(n)] += total * n / M;

    readBounds(segment, work.cumulative, atBounds);
    for (int k = segment.firstPixel; k < segment.endPixel; ++k) {
        const std::size_t b = std::size_t(k - segment.firstPixel);
        output[k] = (atBounds[b + 1] - atBounds[b]) / widths[std::size_t(k)];
    }
}

} // namespace

GridModel::GridModel() = default;
GridModel::~GridModel() = default;
GridModel::GridModel(GridModel &&) noexcept = default;
GridModel &GridModel::operator=(GridModel &&) noexcept = default;

bool GridModel::prepare(const std::vector<double> &centres, const std::vector<VoigtWidths> &lineWidthList,
                        const std::vector<double> &trueBounds,
                        const std::vector<double> &measuredBounds, const LineShape &shape,
                        const std::vector<char> &included, double budget)
{
    segments.clear();
    const int pixels = int(trueBounds.size()) - 1;
    measuredWidths.resize(std::size_t(std::max(pixels, 0)));
    for (int k = 0; k < pixels; ++k)
        measuredWidths[std::size_t(k)] = measuredBounds[std::size_t(k + 1)] - measuredBounds[std::size_t(k)];
    if (pixels < 1)
        return true;

    // The lines that reach the pixels, by wavelength, with their widths.
    std::vector<int> order;
    std::vector<LineWidth> widths(centres.size());
    const double halfBox = 0.5 * shape.squareWidth;
    double farthest = 0;
    for (std::size_t j = 0; j < centres.size(); ++j) {
        if (!included[j])
            continue;
        const VoigtWidths &v = lineWidthList[j];
        // Gaussian tails vanish within a few widths; Lorentzian ones are
        // followed as far as the per-line integration follows them.
        const double lorentzianReach = std::sqrt(v.gamma * v.fwhm / (M_PI * wingFloor));
        const double reach = std::min(lineReach(v, shape.squareWidth), std::max(8 * v.fwhm, lorentzianReach) + halfBox);
        widths[j] = {v.sigma, v.gamma, v.fwhm, reach};
        farthest = std::max(farthest, reach);
        order.push_back(int(j));
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return centres[std::size_t(a)] < centres[std::size_t(b)]; });
    std::vector<double> sortedWavelengths;
    for (int j : order)
        sortedWavelengths.push_back(centres[std::size_t(j)]);

    const auto makeSegment = [&](int firstPixel, int endPixel) {
        auto segment = std::make_unique<Segment>();
        segment->firstPixel = firstPixel;
        segment->endPixel = endPixel;
        const double lo = trueBounds[std::size_t(firstPixel)];
        const double hi = trueBounds[std::size_t(endPixel)];
        const auto from = std::lower_bound(sortedWavelengths.begin(), sortedWavelengths.end(), lo - farthest);
        const auto to = std::upper_bound(sortedWavelengths.begin(), sortedWavelengths.end(), hi + farthest);
        double sigmaLow = INFINITY, sigmaHigh = 0, gammaLow = INFINITY, gammaHigh = 0, narrowest = INFINITY;
        double padding = 0;
        for (auto it = from; it != to; ++it) {
            const int j = order[std::size_t(it - sortedWavelengths.begin())];
            const LineWidth &w = widths[std::size_t(j)];
            const double lambda = *it;
            if (lambda + w.reach <= lo || lambda - w.reach >= hi)
                continue;
            segment->lineIndex.push_back(j);
            sigmaLow = std::min(sigmaLow, w.sigma);
            sigmaHigh = std::max(sigmaHigh, w.sigma);
            gammaLow = std::min(gammaLow, w.gamma);
            gammaHigh = std::max(gammaHigh, w.gamma);
            narrowest = std::min(narrowest, w.fwhm);
            padding = std::max(padding, w.reach);
        }
        if (segment->lineIndex.empty())
            return segment;
        segment->sigma = 0.5 * (sigmaLow + sigmaHigh);
        segment->gamma = 0.5 * (gammaLow + gammaHigh);
        const double fG = segment->sigma * 2 * std::sqrt(2 * std::log(2.0));
        const double fL = 2 * segment->gamma;
        const double centreFwhm = 0.5346 * fL + std::sqrt(0.2166 * fL * fL + fG * fG);
        VoigtWidths centreWidths;
        centreWidths.sigma = segment->sigma;
        centreWidths.gamma = segment->gamma;
        centreWidths.fwhm = centreFwhm;
        segment->wing = lineWing(centreWidths, shape.squareWidth);
        const double eSigma = 0.5 * (sigmaHigh - sigmaLow) * 2.3548 / centreFwhm;
        const double eGamma = 0.5 * (gammaHigh - gammaLow) * 2 / centreFwhm;
        segment->taylorError = eSigma * eSigma * eSigma + eGamma * eGamma * eGamma;
        segment->terms.push_back(Base);
        const bool sigmaVaries = eSigma > negligibleTerm;
        const bool gammaVaries = eGamma > negligibleTerm;
        if (sigmaVaries)
            segment->terms.push_back(Sigma);
        if (gammaVaries)
            segment->terms.push_back(Gamma);
        if (eSigma * eSigma > negligibleTerm)
            segment->terms.push_back(SigmaSigma);
        if (eSigma * eGamma > negligibleTerm)
            segment->terms.push_back(SigmaGamma);
        if (eGamma * eGamma > negligibleTerm)
            segment->terms.push_back(GammaGamma);

        segment->h = narrowest / stepsPerFwhm;
        // The kernels are cut, so a few nodes keep the wrapped ends apart.
        const double margin = (nodes + 2) * segment->h;
        const double span = hi - lo + 2 * (padding + margin);
        const double needed = span / segment->h + 1;
        segment->M = needed < largestGrid ? evenFftSize(int(needed)) : largestGrid * 2;
        segment->x0 = lo - padding - margin;
        return segment;
    };

    std::vector<std::pair<int, int>> pending{{0, pixels}};
    while (!pending.empty()) {
        const auto [first, end] = pending.back();
        pending.pop_back();
        std::unique_ptr<Segment> segment = makeSegment(first, end);
        const bool tooCoarse = segment->taylorError > taylorTolerance || segment->M > largestGrid;
        const bool lonely = segments.empty() && pending.empty() && first == 0 && end == pixels
                            && segment->M > parallelGrid;
        if ((tooCoarse || lonely) && end - first >= 2 * smallestSegment) {
            const int middle = first + (end - first) / 2;
            pending.emplace_back(middle, end);
            pending.emplace_back(first, middle);
            continue;
        }
        if (segment->M > largestGrid)
            return false;
        segments.push_back(std::move(segment));
    }

    // Laying out the kernels and one pass must cost less than the budget.
    double estimate = 0;
    for (const std::unique_ptr<Segment> &segment : segments) {
        if (segment->lineIndex.empty())
            continue;
        const double terms = double(segment->terms.size());
        const double M = segment->M;
        const int cutLength = cutFactor(*segment, segment->wing);
        const double longM = M * cutLength;
        // A sample of w(z) costs about as much as a few hundred operations.
        const bool direct = cutLength > 0 && segment->sigma * directSampling > segment->gamma;
        const double kernelCost = direct ? terms * M * std::log2(M) * 2 + 300 * segment->wing / segment->h
                                  : longM > 0 ? terms * longM * std::log2(longM) * 16
                                              : 0.0;
        estimate += (terms + 1) * M * std::log2(M) * 2 + kernelCost;
    }
    if (estimate > budget) {
        segments.clear();
        return false;
    }
    // The FFT keeps its twiddle factors per size: a workspace of its own for
    // each shape would compute them again at every step of a fit.
    if (!workspaces[0])
        workspaces[0] = std::make_unique<Workspace>();
    Workspace &kernelWork = *workspaces[0];
    for (const std::unique_ptr<Segment> &pointer : segments) {
        Segment &segment = *pointer;
        if (segment.lineIndex.empty())
            continue;
        fillKernels(segment, shape.squareWidth, segment.wing, kernelWork);
        const std::size_t terms = segment.terms.size();
        segment.lineNode.resize(segment.lineIndex.size());
        segment.lineWeights.resize(segment.lineIndex.size() * nodes);
        segment.lineTerms.resize(segment.lineIndex.size() * terms);
        for (std::size_t l = 0; l < segment.lineIndex.size(); ++l) {
            const int j = segment.lineIndex[l];
            const double u = (centres[std::size_t(j)] - segment.x0) / segment.h;
            segment.lineNode[l] = lagrange(u, segment.lineWeights.data() + l * nodes);
            const double dSigma = widths[std::size_t(j)].sigma - segment.sigma;
            const double dGamma = widths[std::size_t(j)].gamma - segment.gamma;
            for (std::size_t t = 0; t < terms; ++t) {
                double c = 1;
                switch (segment.terms[t]) {
                case Base: c = 1; break;
                case Sigma: c = dSigma; break;
                case Gamma: c = dGamma; break;
                case SigmaSigma: c = 0.5 * dSigma * dSigma; break;
                case SigmaGamma: c = dSigma * dGamma; break;
                case GammaGamma: c = 0.5 * dGamma * dGamma; break;
                }
                segment.lineTerms[l * terms + t] = c;
            }
        }
        const int boundCount = segment.endPixel - segment.firstPixel + 1;
        segment.boundNode.resize(std::size_t(boundCount));
        segment.boundWeights.resize(std::size_t(boundCount) * nodes);
        for (int b = 0; b < boundCount; ++b) {
            const double u = (trueBounds[std::size_t(segment.firstPixel + b)] - segment.x0) / segment.h;
            segment.boundNode[std::size_t(b)] = lagrange(u, segment.boundWeights.data() + std::size_t(b) * nodes);
        }
    }
    return true;
}

void GridModel::apply(const std::vector<const double *> &strengths, const std::vector<double *> &outputs,
                      bool twoThreads, double *shiftOutput) const
{
    for (double *output : outputs)
        std::fill(output, output + measuredWidths.size(), 0.0);
    if (shiftOutput)
        std::fill(shiftOutput, shiftOutput + measuredWidths.size(), 0.0);
    // Jobs are (segment, channel) pairs; each writes its own pixels only, so
    // the result does not depend on how they are shared out.
    for (std::unique_ptr<Workspace> &work : workspaces)
        if (!work)
            work = std::make_unique<Workspace>();
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    for (std::size_t s = 0; s < segments.size(); ++s)
        if (!segments[s]->lineIndex.empty())
            for (std::size_t c = 0; c < strengths.size(); ++c)
                jobs.emplace_back(s, c);
    const auto run = [&](std::size_t begin, std::size_t step) {
        Workspace &work = *workspaces[begin];
        for (std::size_t i = begin; i < jobs.size(); i += step) {
            const auto [s, c] = jobs[i];
            applySegment(*segments[s], strengths[c], measuredWidths, outputs[c], c == 0 ? shiftOutput : nullptr, work);
        }
    };
    if (jobs.size() < 2 || !twoThreads) {
        run(0, 1);
        return;
    }
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            run(1, 2);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        run(0, 2);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure)
        std::rethrow_exception(failure);
}

double GridModel::cost() const
{
    double total = 0;
    for (const std::unique_ptr<Segment> &segment : segments)
        if (!segment->lineIndex.empty())
            total += (double(segment->terms.size()) + 1) * segment->M * std::log2(double(segment->M)) * 2
                     + double(segment->lineIndex.size() * segment->terms.size()) * nodes;
    return total;
}

} // namespace Fit
