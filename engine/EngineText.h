#pragma once

#include "NumberText.h"

#include <QString>

#include <cstdlib>
#include <string>

// What every stage shares: the one wavelength/wavenumber constant, how
// numbers appear in log lines, and how settings text becomes a number.
namespace EngineText {

// Wavelength in nm <-> wavenumber in cm^-1 as x -> K / x (1e7 times the
// refractive index of air, 1.000292).
constexpr double K = 10002920.0;

inline QString number(double value)
{
    return QString::fromStdString(NumberText::number(value));
}

inline double readDouble(const std::string &text)
{
    return std::atof(text.c_str());
}

// The error of a range that leaves too few grid points or pixels.
inline QString couldNotGenerate(const std::string &outFile)
{
    return QStringLiteral("Could not generate ") + QString::fromStdString(outFile)
           + QStringLiteral("!\nTry changing wavelength limits.");
}

// A square profile wider than the range it broadens says nothing and costs
// work without bound.
inline QString squareTooWide()
{
    return QStringLiteral("Square Width [nm] is wider than the wavelength range.");
}

} // namespace EngineText
