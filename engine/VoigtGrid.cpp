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
    const std::vector<double> &intensity;
    int n;
    double dvdn0;
    double gl;
};

double scalarPoint(const Scan &scan, int k, double pos)
{
    const double gdop = scan.dvdn0 * pos;
    double value = 0;
    forEachLineOf(scan.Y, scan.n, k, pos, scan.gl + gdop, [&](int j, double offset) {
        value += scan.intensity[j] * voigtProfile(gdop, scan.gl, offset);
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

// A point's weighted profile values in the order the scalar loop adds them.
void orderedValues(const Scan &scan, int k, double pos, std::vector<double> &values)
{
    const double gdop = scan.dvdn0 * pos;
    const LineRuns runs = linesOf(scan.Y, scan.n, k, pos, scan.gl + gdop);
    const std::size_t below = static_cast<std::size_t>(std::max(runs.top - runs.bottom + 1, 0));
    const std::size_t above = static_cast<std::size_t>(std::max(runs.last - runs.above + 1, 0));
    values.resize(below + above);
    const VoigtRow::Point point = VoigtRow::pointFor(gdop, scan.gl);
    VoigtRow::weightedProfiles(point, scan.Y.data() + runs.bottom, scan.intensity.data() + runs.bottom, pos,
                               VoigtRow::Side::Below, values.data(), below);
    VoigtRow::weightedProfiles(point, scan.Y.data() + runs.above, scan.intensity.data() + runs.above, pos,
                               VoigtRow::Side::Above, values.data() + below, above);
    // The nearest line first, then downwards.
    std::reverse(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below));
}

constexpr int pointsSideBySide = 4;

// Each point's values added one by one in order, as the scalar loop adds
// them, so every sum has the same bits; the points' sums advance side by
// side, so one waits for the adder while the others use it.
void sumSideBySide(const std::vector<double> *values, int points, double *sums)
{
    std::size_t common = values[0].size();
    for (int p = 1; p < points; ++p)
        common = std::min(common, values[p].size());
    double s[pointsSideBySide] = {};
    if (points == pointsSideBySide) {
        const double *v0 = values[0].data(), *v1 = values[1].data(), *v2 = values[2].data(),
                     *v3 = values[3].data();
        for (std::size_t m = 0; m < common; ++m) {
            s[0] += v0[m];
            s[1] += v1[m];
            s[2] += v2[m];
            s[3] += v3[m];
        }
    } else {
        common = 0;
    }
    for (int p = 0; p < points; ++p) {
        for (std::size_t m = common; m < values[p].size(); ++m)
            s[p] += values[p][m];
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

double spreadVoigtProfiles(const Grid &grid, const std::vector<double> &Y,
                           const std::vector<double> &intensity, int n, int lali, double dvdn0,
                           double gl, Path path, int threads)
{
    const Scan scan{Y, intensity, n, dvdn0, gl};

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

    if (path == Path::Scalar) {
        for (int i = 1; i <= grid.anzstep; ++i)
            grid.intensity[i] = scalarPoint(scan, nearest[i], grid.position[i]);
    } else {
        inBlocks(grid.anzstep, threads > 0 ? threads : threadCount(), [&](int first, int last) {
            std::vector<double> values[pointsSideBySide];
            for (int i = first; i <= last; i += pointsSideBySide) {
                const int points = std::min(pointsSideBySide, last - i + 1);
                for (int p = 0; p < points; ++p)
                    orderedValues(scan, nearest[i + p], grid.position[i + p], values[p]);
                sumSideBySide(values, points, &grid.intensity[i]);
            }
        });
    }

    double sum = 0;
    for (int i = 1; i <= grid.anzstep; ++i)
        sum += grid.intensity[i];
    return sum;
}

} // namespace VoigtGrid
