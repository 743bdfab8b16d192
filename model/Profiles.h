#pragma once

// w(z) = exp(-z^2) erfc(-iz) for z = x + iy, y >= 0, by the twelve-term
// rational approximation CPF12 (Humlicek 1979). The real part is the
// unnormalised Voigt function of x and y.
void complexProbability(double x, double y, double &re, double &im);

// Area-normalised Voigt line profile at `offset` from the centre, for the
// given Gaussian and Lorentzian full widths at half maximum (all in one unit;
// the result is per that unit).
double voigtProfile(double gaussFwhm, double lorentzFwhm, double offset);
