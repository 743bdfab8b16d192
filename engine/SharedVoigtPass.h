#pragma once

#include "VoigtGrid.h"

#include <string>
#include <vector>

// One Voigt pass for all the panels of a dispatch. The panels differ only in
// their temperature, which sets the line intensities but not the line
// profiles, so the first pass weights each profile value by every panel's
// intensities and keeps the other panels' grids. A later panel takes a kept
// grid only when its lines, grid, widths and intensities are bit for bit
// those the grid was computed for; otherwise it makes a pass of its own.
class SharedVoigtPass
{
public:
    // The Boltzmann temperatures of the dispatch's panels, as their settings
    // hold them.
    void expectTemperatures(std::vector<std::string> temperatures);

    // The lines as the Boltzmann stage sees them, 1-based.
    struct Lines
    {
        const std::vector<double> &Y; // wavenumbers, ascending
        const std::vector<double> &energy;
        const std::vector<double> &strength;
        const std::vector<int> &weight;
        const std::vector<double> &intensity; // this panel's
        int lineCount;
        int n; // the lines the grid stage may take
    };

    // What VoigtGrid::spreadVoigtProfiles returns and fills, from a kept grid
    // or from a pass that also computes the expected panels' grids.
    double spread(const VoigtGrid::Grid &grid, const Lines &lines, int lali, double dvdn0, double gl);

    // How many passes it has made.
    int passes() const { return passCount; }

private:
    struct Setup
    {
        std::vector<double> Y;
        int n = 0, lali = 0, anzstep = 0;
        double wavnui = 0, wavstep = 0, dvdn0 = 0, gl = 0;
    };
    struct KeptGrid
    {
        std::vector<double> intensity;
        std::vector<double> values;
        double sum = 0;
    };

    static Setup setupOf(const VoigtGrid::Grid &grid, const Lines &lines, int lali, double dvdn0, double gl);
    bool holdsSetup(const VoigtGrid::Grid &grid, const Lines &lines, int lali, double dvdn0, double gl) const;
    const KeptGrid *keptFor(const std::vector<double> &intensity, int lineCount) const;

    std::vector<std::string> expected;
    Setup keptSetup;
    std::vector<KeptGrid> kept;
    int passCount = 0;
};
