#include "VoigtGrid.h"

#include "OnThreads.h"
#include "Profiles.h"
#include "VoigtRow.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace VoigtGrid {

namespace {

// The lines a grid point takes, in the order their values are added: the
// nearest line at or above the point, the lines below it downwards, then
// the lines above it upwards; take(j, offset) gets each with its offset
// signed as the profile is evaluated.
template <typename Take>
void forEachLineOf(const std::vector<double> &Y, int n, int k, double pos, double w, Take take)
{
    const double lo = pos - 50 * w;
    const double hi = pos + 50 * w;
    if (k <= n)
        take(k, Y[k] - pos);
    for (int j = std::min(k - 1, n); j >= 1; --j) {
        if (Y[j] - lo < 1e-15)
            break;
        take(j, Y[j] - pos);
    }
    int j = k + 1;
    if (j <= n) {
        take(j, pos - Y[j]);
        while (hi - Y[j] >= 1e-15 && j < n) {
            ++j;
            take(j, pos - Y[j]);
        }
    }
}

struct Scan
{
    const std::vector<double> &Y;
    int n;
    double dvdn0;
    double gl;
};

double scalarPoint(const Scan &scan, const std::vector<double> &intensity, int k, double pos)
{
    const double gdop = scan.dvdn0 * pos;
    double value = 0;
    forEachLineOf(scan.Y, scan.n, k, pos, scan.gl + gdop, [&](int j, double offset) {
        value += intensity[j] * voigtProfile(gdop, scan.gl, offset);
    });
    return value;
}

// The lines forEachLineOf takes, as two runs of the table.
struct LineRuns
{
    int bottom, top; // the nearest line and those below it, added downwards
    int above, last; // the lines above it, added upwards
};

// The same lines as forEachLineOf, found by bisection: Y ascends, so each
// of its stopping tests holds on one side of a single index.
LineRuns linesOf(const std::vector<double> &Y, int n, int k, double pos, double w)
{
    const double lo = pos - 50 * w;
    const double hi = pos + 50 * w;
    const double *first = Y.data() + 1;
    LineRuns runs{};
    const int below = std::min(k - 1, n);
    runs.top = k <= n ? k : below;
    runs.bottom = static_cast<int>(
        std::partition_point(first, first + std::max(below, 0), [lo](double y) { return y - lo < 1e-15; })
        - Y.data());
    runs.above = k + 1;
    runs.last = k;
    if (k + 1 <= n) {
        // The first line past hi is taken too, as the scan takes it.
        const double *stop = std::partition_point(Y.data() + k + 1, Y.data() + n,
                                                  [hi](double y) { return hi - y >= 1e-15; });
        runs.last = static_cast<int>(stop - Y.data());
    }
    return runs;
}

// A grid point's lines: the two runs and their lengths.
struct PointLines
{
    LineRuns runs{};
    std::size_t below = 0; // the nearest line and those below it
    std::size_t above = 0;
    std::size_t count() const { return below + above; }
};

PointLines pointLines(const Scan &scan, int k, double pos)
{
    PointLines lines;
    lines.runs = linesOf(scan.Y, scan.n, k, pos, scan.gl + scan.dvdn0 * pos);
    lines.below = static_cast<std::size_t>(std::max(lines.runs.top - lines.runs.bottom + 1, 0));
    lines.above = static_cast<std::size_t>(std::max(lines.runs.last - lines.runs.above + 1, 0));
    return lines;
}

// A point's profile values in the order the scalar loop adds them: the
// nearest line first, then downwards, then upwards.
void profileValues(const Scan &scan, double pos, const PointLines &lines, double *out)
{
    const VoigtRow::Point point = VoigtRow::pointFor(scan.dvdn0 * pos, scan.gl);
    VoigtRow::profiles(point, scan.Y.data() + lines.runs.bottom, pos, VoigtRow::Side::Below, out, lines.below);
    VoigtRow::profiles(point, scan.Y.data() + lines.runs.above, pos, VoigtRow::Side::Above, out + lines.below,
                       lines.above);
    std::reverse(out, out + lines.below);
}

// Up to four sets of intensities side by side per line, so that one vector
// product and one vector sum serve them all; each lane is added on its own,
// with the bits the scalar loop gives. Unused lanes hold zeros.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
constexpr std::size_t lanesPerVector = 4;

constexpr int pointsSideBySide = 4;

// Where the m-th value a point adds comes from: the nearest line and those
// below it downwards, then those above it upwards.
struct LineOrder
{
    int top;
    int below;
    int upwardBase; // above - below: the line of value m >= below is upwardBase + m

    explicit LineOrder(const PointLines &lines)
        : top(lines.runs.top), below(static_cast<int>(lines.below)),
          upwardBase(lines.runs.above - static_cast<int>(lines.below))
    {
    }
    int lineOf(int m) const { return m < below ? top - m : upwardBase + m; }
};

// Each point's weighted profile values added one by one in the scalar loop's
// order, every lane at once; the points' sums advance side by side, so one
// waits for the adder while the others use it. Also compiled for AVX2, whose
// vectors hold all four lanes; the processor picks at load time.
__attribute__((target_clones("avx2", "default"))) void weightedSums(const std::vector<Lanes> &I,
                                                                    const PointLines *lines,
                                                                    const std::vector<double> *profiles,
                                                                    int points, Lanes *sums)
{
    Lanes s[pointsSideBySide] = {};
    std::size_t common = lines[0].count();
    for (int p = 1; p < points; ++p)
        common = std::min(common, lines[p].count());
    if (points == pointsSideBySide) {
        const LineOrder o0(lines[0]), o1(lines[1]), o2(lines[2]), o3(lines[3]);
        const double *v0 = profiles[0].data(), *v1 = profiles[1].data(), *v2 = profiles[2].data(),
                     *v3 = profiles[3].data();
        for (int m = 0; m < static_cast<int>(common); ++m) {
            s[0] += I[o0.lineOf(m)] * v0[m];
            s[1] += I[o1.lineOf(m)] * v1[m];
            s[2] += I[o2.lineOf(m)] * v2[m];
            s[3] += I[o3.lineOf(m)] * v3[m];
        }
    } else {
        common = 0;
    }
    for (int p = 0; p < points; ++p) {
        const LineOrder order(lines[p]);
        const double *v = profiles[p].data();
        for (int m = static_cast<int>(common); m < static_cast<int>(lines[p].count()); ++m)
            s[p] += I[order.lineOf(m)] * v[m];
        sums[p] = s[p];
    }
}

// Runs work(first, last) over [1, count] in blocks on up to `threads`
// threads; the first error is passed on once all have stopped.
template <typename Work>
void inBlocks(int count, int threads, Work work)
{
    constexpr int block = 64;
    const int blocks = (count + block - 1) / block;
    threads = std::max(1, std::min(threads, blocks));
    std::atomic<int> next{0};
    onThreads(threads, [&](int) {
        try {
            for (int b = next++; b < blocks; b = next++)
                work(b * block + 1, std::min(count, (b + 1) * block));
        } catch (...) {
            next = blocks; // the others stop after their current block
            throw;
        }
    });
}

} // namespace

int threadCount()
{
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    const char *cap = std::getenv("GLIMMERLINE_THREADS");
    if (!cap || !*cap)
        return cores;
    char *end = nullptr;
    const long limit = std::strtol(cap, &end, 10);
    if (*end != '\0' || limit < 1)
        return cores;
    return static_cast<int>(std::min<long>(limit, cores));
}

namespace {

// One grid's values: the grid's own or another weighting's.
struct Output
{
    const std::vector<double> &intensity;
    double *values; // 1..anzstep
};

double sumOf(const double *values, int anzstep)
{
    double sum = 0;
    for (int i = 1; i <= anzstep; ++i)
        sum += values[i];
    return sum;
}

// The intensities of outputs[first ..] side by side, lines 0..n.
std::vector<Lanes> sideBySide(const std::vector<Output> &outputs, std::size_t first, int n)
{
    std::vector<Lanes> I(static_cast<std::size_t>(n) + 1);
    for (std::size_t lane = 0; lane < lanesPerVector && first + lane < outputs.size(); ++lane) {
        const std::vector<double> &intensity = outputs[first + lane].intensity;
        for (int j = 1; j <= n; ++j)
            I[j][lane] = intensity[j];
    }
    return I;
}

} // namespace

double spreadVoigtProfiles(const Grid &grid, const std::vector<double> &Y,
                           const std::vector<double> &intensity, int n, int lali, double dvdn0,
                           double gl, Path path, int threads, std::vector<Weighting> *others)
{
    const Scan scan{Y, n, dvdn0, gl};

    // The nearest line at or above each point, found in one forward pass.
    std::vector<int> nearest(static_cast<std::size_t>(std::max(grid.anzstep, 0)) + 1);
    int k = lali;
    for (int i = 1; i <= grid.anzstep; ++i) {
        const double pos = grid.wavnui + (i - 1) * grid.wavstep;
        grid.position[i] = pos;
        while (k <= n && Y[k] < pos && Y[k] > 0)
            ++k;
        nearest[i] = k;
    }

    std::vector<Output> outputs{{intensity, grid.intensity}};
    if (others) {
        for (Weighting &other : *others) {
            other.values.assign(nearest.size(), 0.0);
            outputs.push_back({*other.intensity, other.values.data()});
        }
    }

    if (path == Path::Scalar) {
        for (const Output &output : outputs) {
            for (int i = 1; i <= grid.anzstep; ++i)
                output.values[i] = scalarPoint(scan, output.intensity, nearest[i], grid.position[i]);
        }
    } else {
        std::vector<std::vector<Lanes>> intensities;
        for (std::size_t first = 0; first < outputs.size(); first += lanesPerVector)
            intensities.push_back(sideBySide(outputs, first, n));
        inBlocks(grid.anzstep, threads > 0 ? threads : threadCount(), [&](int first, int last) {
            std::vector<double> profiles[pointsSideBySide];
            PointLines lines[pointsSideBySide];
            Lanes sums[pointsSideBySide];
            for (int i = first; i <= last; i += pointsSideBySide) {
                const int points = std::min(pointsSideBySide, last - i + 1);
                // Each profile once, then weighted by every set of intensities.
                for (int p = 0; p < points; ++p) {
                    lines[p] = pointLines(scan, nearest[i + p], grid.position[i + p]);
                    profiles[p].resize(lines[p].count());
                    profileValues(scan, grid.position[i + p], lines[p], profiles[p].data());
                }
                for (std::size_t group = 0; group < intensities.size(); ++group) {
                    weightedSums(intensities[group], lines, profiles, points, sums);
                    const std::size_t firstOutput = group * lanesPerVector;
                    for (std::size_t lane = 0; lane < lanesPerVector && firstOutput + lane < outputs.size(); ++lane) {
                        for (int p = 0; p < points; ++p)
                            outputs[firstOutput + lane].values[i + p] = sums[p][lane];
                    }
                }
            }
        });
    }

    if (others) {
        for (Weighting &other : *others)
            other.sum = sumOf(other.values.data(), grid.anzstep);
    }
    return sumOf(grid.intensity, grid.anzstep);
}

} // namespace VoigtGrid
