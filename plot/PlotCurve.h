#pragma once

#include <QColor>
#include <QString>
#include <vector>

// A curve drawn in addition to a graph's own spectrum: a measured spectrum
// over a simulated one, or one of several spectra side by side. x ascends.
struct PlotCurve
{
    QString label; // legend text; a curve without one stays out of the legend
    QColor colour;
    std::vector<double> x;
    std::vector<double> y;
    // With errors the values are points: a marker each, with a bar of ± its
    // error (none where it is NaN), joined by a thin line.
    std::vector<double> yError{};
};
