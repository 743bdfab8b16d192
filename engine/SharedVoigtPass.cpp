/*
 * Answers a panel's Voigt pass from a kept grid when setup and intensities match, and otherwise
 * runs one pass that weights the profiles for this panel and the expected temperatures together.
 * expectTemperatures has to come before the first spread for that to save work. Each new pass
 * replaces all kept grids, which therefore share the single keptSetup.
 */
#include "SharedVoigtPass.h"

#include "Boltzmann.h"
#include "SameBits.h"

#include <algorithm>
#include <cstdlib>

void SharedVoigtPass::expectTemperatures(std::vector<std::string> temperatures)
{
    expected = std::move(temperatures);
}

SharedVoigtPass::Setup SharedVoigtPass::setupOf(const VoigtGrid::Grid &grid, const Lines &lines, int lali,
                                                double dvdn0, double gl)
{
    Setup setup;
    // Copies n + 1 values because the lines are 1-based and slot 0 comes along.
    setup.Y.assign(lines.Y.begin(), lines.Y.begin() + lines.n + 1);
    setup.n = lines.n;
    setup.lali = lali;
    setup.anzstep = grid.anzstep;
    setup.wavnui = grid.wavnui;
    setup.wavstep = grid.wavstep;
    setup.dvdn0 = dvdn0;
    setup.gl = gl;
    return setup;
}

bool SharedVoigtPass::holdsSetup(const VoigtGrid::Grid &grid, const Lines &lines, int lali, double dvdn0,
                                  double gl) const
{
    const Setup &k = keptSetup;
    return k.n == lines.n && k.lali == lali && k.anzstep == grid.anzstep && sameBits(k.wavnui, grid.wavnui)
           && sameBits(k.wavstep, grid.wavstep) && sameBits(k.dvdn0, dvdn0) && sameBits(k.gl, gl)
           && sameBits(k.Y, lines.Y, lines.n);
}

const SharedVoigtPass::KeptGrid *SharedVoigtPass::keptFor(const std::vector<double> &intensity, int n) const
{
    for (const KeptGrid &grid : kept) {
        if (sameBits(grid.intensity, intensity, n))
            return &grid;
    }
    return nullptr;
}

double SharedVoigtPass::spread(const VoigtGrid::Grid &grid, const Lines &lines, int lali, double dvdn0, double gl)
{
    if (!kept.empty() && holdsSetup(grid, lines, lali, dvdn0, gl)) {
        if (const KeptGrid *found = keptFor(lines.intensity, lines.n)) {
            // Positions are not kept but rebuilt from start and step: point 1 lies at wavnui,
            // point 3 at wavnui + 2 * wavstep.
            for (int i = 1; i <= grid.anzstep; ++i) {
                grid.position[i] = grid.wavnui + (i - 1) * grid.wavstep;
                grid.intensity[i] = found->values[i];
            }
            return found->sum;
        }
    }

    // The expected panels' intensities, each set once; this panel's grid is
    // kept too, for a later panel at the same temperature.
    kept.clear();
    std::vector<KeptGrid> ahead;
    for (const std::string &temperature : expected) {
        std::optional<std::vector<double>> intensity = Boltzmann::intensities(
            lines.energy, lines.strength, lines.weight, lines.lineCount, std::atof(temperature.c_str()));
        const auto sameAs = [&](const KeptGrid &other) { return sameBits(other.intensity, *intensity, lines.n); };
        // The test of intensity must come first, as sameAs dereferences it. This panel's own
        // intensities and repeated temperatures are left out, so no grid is computed twice.
        if (intensity && !sameBits(*intensity, lines.intensity, lines.n)
            && std::none_of(ahead.begin(), ahead.end(), sameAs))
            ahead.push_back({std::move(*intensity), {}, 0.0});
    }
    std::vector<VoigtGrid::Weighting> others;
    // These pointers lead into the elements of ahead, so ahead must not grow until the pass is
    // over; this panel's own grid is appended only afterwards.
    for (const KeptGrid &other : ahead)
        others.push_back({&other.intensity, {}, 0.0});
    // kept is already empty here, so a pass that throws leaves no old grid to be found.
    ++passCount;
    const double sum = VoigtGrid::spreadVoigtProfiles(grid, lines.Y, lines.intensity, lines.n, lali, dvdn0, gl,
                                                      VoigtGrid::Path::Vector, 0, &others);
    for (std::size_t g = 0; g < ahead.size(); ++g) {
        ahead[g].values = std::move(others[g].values);
        ahead[g].sum = others[g].sum;
    }
    // With no expected temperatures nothing is kept, and every call makes its own pass.
    if (!expected.empty()) {
        const int n = lines.n;
        ahead.push_back({std::vector<double>(lines.intensity.begin(), lines.intensity.begin() + n + 1),
                         std::vector<double>(grid.intensity, grid.intensity + grid.anzstep + 1), sum});
    }
    kept = std::move(ahead);
    keptSetup = setupOf(grid, lines, lali, dvdn0, gl);
    return sum;
}
