#pragma once

#include "LineAnalysis.h"

#include <QString>

#include <string>

// The files of a line analysis: the identification table, the plot's points
// and the Boltzmann result.
namespace Lines {

QString statusText(Status status);
// "Ar I 811.531"; the measured wavelength when unidentified.
QString rowLabel(const Analysis &analysis, const IdentifiedPeak &row);
// The lines of a blend, "Ar I 811.531 + Ar I 811.6".
QString blendText(const Analysis &analysis, const IdentifiedPeak &row);

// With the reason each peak is not in the plot; without a plot, that of the
// default selection.
std::string linesCsv(const Analysis &analysis, const BoltzmannPlotData &plot);
std::string linesCsv(const Analysis &analysis);
std::string boltzmannCsv(const Analysis &analysis, const BoltzmannPlotData &plot);
std::string boltzmannJson(const Analysis &analysis, const BoltzmannPlotData &plot);
// "Axis offset: shift 0.4012 ± 0.0011 nm (found from 9 of the 12 strongest
// peaks on listed lines), stretch 0": empty when the axis was taken as it is.
QString offsetSummary(const AxisOffset &offset);
// What the runner prints: temperature, lines, span, scatter, any warning.
QString boltzmannSummary(const BoltzmannPlotData &plot);

} // namespace Lines
