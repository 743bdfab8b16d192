/*
 * Holds the fit's parameter names as fixed lists and answers questions about a parameter from its
 * name alone. The lists are built on first call and handed out by reference, except for the
 * per-population one, which is returned by value. The test for an undetermined value relies on the
 * test for positive quantities.
 */
#include "FitParameters.h"

#include <cmath>

namespace Fit {

const std::vector<std::string> &parameterNames()
{
    static const std::vector<std::string> names{"temperature", "scale",      "baseline",   "slope",        "shift",
                                                "gaussian",    "lorentzian", "broadening", "doppler-temp", "stretch",
                                                "electron-density"};
    return names;
}

const std::vector<std::string> &sharedParameterNames()
{
    static const std::vector<std::string> names{"baseline", "slope",      "shift",           "stretch",
                                                "gaussian", "lorentzian", "electron-density"};
    return names;
}

const std::vector<std::string> &speciesParameterNames()
{
    static const std::vector<std::string> names{"temperature", "scale", "broadening", "doppler-temp"};
    return names;
}

std::vector<std::string> speciesParameterNames(PopulationKind population)
{
    // One temperature leaves the switch for the common list; FreeVibrational has no scale entry.
    switch (population) {
    case PopulationKind::OneTemperature: break;
    case PopulationKind::TwoTemperatures:
        return {"rotational-temperature", "vibrational-temperature", "scale", "broadening", "doppler-temp"};
    case PopulationKind::FreeVibrational: return {"rotational-temperature", "broadening", "doppler-temp"};
    }
    return speciesParameterNames();
}

QString parameterUnit(const std::string &name)
{
    // Matches the whole name, so a NAME. prefix gives the empty unit.
    if (name == "temperature" || name == "doppler-temp" || name == "rotational-temperature"
        || name == "vibrational-temperature")
        return QStringLiteral("K");
    if (name == "slope")
        return QStringLiteral("1/nm");
    if (name == "shift" || name == "gaussian" || name == "lorentzian")
        return QStringLiteral("nm");
    if (name == "electron-density")
        return QStringLiteral("m^-3");
    return QString();
}

bool positiveQuantity(const std::string &name)
{
    const auto dot = name.rfind('.');
    const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
    const auto endsWith = [&](const std::string &tail) {
        // The size test must come first: the unsigned difference would wrap for a key shorter than
        // the tail.
        return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The suffix also catches rotational-temperature; doppler-temp ends differently and is
    // compared whole.
    return endsWith("temperature") || key == "doppler-temp" || key == "gaussian" || key == "lorentzian"
           || endsWith("density");
}

bool undeterminedValue(const std::string &name, double value, double error)
{
    if (!std::isfinite(error))
        return true;
    // Negated so that a NaN value counts as undetermined; 300 with error 300 passes, with 301 it
    // does not.
    return positiveQuantity(name) && !(error <= value);
}

} // namespace Fit
