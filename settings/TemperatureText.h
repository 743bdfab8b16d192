#pragma once

#include <QString>
#include <string>

// Exactly 11600, not 11604.5: spectra made earlier must stay reproducible.
constexpr double kelvinPerElectronvolt = 11600.0;

// The temperature text the engine receives for a form field: the field read
// as a number in the user's locale or in the C form (0 when it is neither),
// converted from eV when asked, kept to six significant digits. The Doppler
// temperature is never given in eV.
std::string temperatureText(const QString &fieldText, bool inElectronvolt);

// A panel temperature as typed: blank text leaves the panel out of a run,
// anything else must be a positive number. Returns what is wrong, naming
// `where` (a field or an option), or an empty text when the field is usable.
QString temperatureProblem(const QString &fieldText, const QString &where);
