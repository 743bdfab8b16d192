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
// What the runner prints: temperature, lines, span, scatter, any warning.
QString boltzmannSummary(const BoltzmannPlotData &plot);

} // namespace Lines
