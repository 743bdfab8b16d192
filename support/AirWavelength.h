#pragma once

namespace Air {

// Vacuum wavelengths from this value up are given in air, as NIST's line
// database does; below it air absorbs and vacuum wavelengths are the rule.
constexpr double airFromNm = 200.0;

// The air wavelength of a line with the given vacuum wavelength (nm), by the
// dispersion of standard air of Peck & Reeder (1972); below airFromNm the
// vacuum wavelength is returned unchanged.
double airWavelength(double vacuumNm);

} // namespace Air
