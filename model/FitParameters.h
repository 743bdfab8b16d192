#pragma once

#include "Population.h"

#include <QString>

#include <string>
#include <vector>

// The fit's parameters by name, as --vary, the reports, the dialog and the
// runner's help list them. Below the fit, so that the runner's help can name
// them without loading the solver.
namespace Fit {

// The parameter names of a fit of one line list, in this order, as used by
// --vary, the JSON report and the dialog: temperature, scale, baseline, slope,
// shift, gaussian, lorentzian, broadening, doppler-temp, stretch, electron-density
const std::vector<std::string> &parameterNames();
QString parameterUnit(const std::string &name); // "K", "", "", "1/nm", "nm", "nm", "nm", "", "K", "", "m^-3"

// Parameters every species shares, and those each species has of its own;
// with species, the latter are named NAME.temperature and so on.
const std::vector<std::string> &sharedParameterNames();  // baseline, slope, shift, stretch, gaussian, lorentzian, electron-density
const std::vector<std::string> &speciesParameterNames(); // temperature, scale, broadening, doppler-temp
// Those of a species whose population is of this kind: a molecular
// species with two temperatures has rotational-temperature and
// vibrational-temperature in place of temperature.
std::vector<std::string> speciesParameterNames(PopulationKind population);

// Whether a parameter (bare or NAME.key) can only be positive: a
// temperature, a width or a density.
bool positiveQuantity(const std::string &name);
// Whether a fitted value is one the data do not determine: its error is not
// finite or, for a positive quantity, larger than the value itself.
bool undeterminedValue(const std::string &name, double value, double error);

} // namespace Fit
