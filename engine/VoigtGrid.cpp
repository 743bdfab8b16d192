#include "VoigtGrid.h"

#include "Profiles.h"
#include "VoigtRow.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace VoigtGrid {

namespace {

// The lines a grid point takes, in the order their values are added: the
// nearest line at or above the point, the lines below it downwards, then
// the lines above it upwards. Returns the count; offsets and lines hold
// them (offsets signed as the profile is evaluated).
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

// One thread's buffers for the lines of a grid point.
struct RowBuffers
{
    std::vector<double> offset, weight, value;

    void clear()
    {
        offset.clear();
        weight.clear();
    }
};

double vectorPoint(const Scan &scan, int k, double pos, RowBuffers &rows)
{
    const double gdop = scan.dvdn0 * pos;
    rows.clear();
    forEachLineOf(scan.Y, scan.n, k, pos, scan.gl + gdop, [&](int j, double offset) {
        rows.offset.push_back(offset);
        rows.weight.push_back(scan.intensity[j]);
    });
    const std::size_t count = rows.offset.size();
    const std::size_t padded = VoigtRow::paddedCount(count);
    // Padding lanes are evaluated and ignored.
    rows.offset.resize(padded, 0.0);
    rows.weight.resize(padded, 0.0);
    rows.value.resize(padded);
    VoigtRow::weightedProfiles(VoigtRow::pointFor(gdop, scan.gl), rows.offset.data(), rows.weight.data(),
                               rows.value.data(), count);
    // Added one by one in the scalar order, so every sum has the same bits.
    double value = 0;
    for (std::size_t m = 0; m < count; ++m)
        value += rows.value[m];
    return value;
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
    std::exception_ptr error;
    std::mutex errorLock;
    const auto run = [&] {
        try {
            for (int b = next++; b < blocks; b = next++)
                work(b * block + 1, std::min(count, (b + 1) * block));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(errorLock);
            if (!error)
                error = std::current_exception();
            next = blocks;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread &helper : helpers)
        helper.join();
    if (error)
        std::rethrow_exception(error);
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
            RowBuffers rows;
            for (int i = first; i <= last; ++i)
                grid.intensity[i] = vectorPoint(scan, nearest[i], grid.position[i], rows);
        });
    }

    double sum = 0;
    for (int i = 1; i <= grid.anzstep; ++i)
        sum += grid.intensity[i];
    return sum;
}

} // namespace VoigtGrid
