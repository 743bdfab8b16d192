#pragma once

// Shared by the scalar and the vector forms of the line profile.
namespace Cpf12 {

// Published CPF12 tables: abscissas T and weights C, S.
constexpr double T[6] = {0.314240376, 0.947788391, 1.59768264, 2.27950708, 3.02063703, 3.8897249};
constexpr double C[6] = {1.01172805, -0.75197147, 1.2557727e-2, 1.00220082e-2, -2.42068135e-4, 5.00848061e-7};
constexpr double S[6] = {1.393237, 0.231152406, -0.155351466, 6.21836624e-3, 9.19082986e-5, -6.27525958e-7};

// 2 sqrt(ln 2): full width at half maximum over the Gaussian's 1/e half width.
constexpr double fwhmToHalfWidth = 1.6651092223153954;
constexpr double sqrtPi = 1.7724538509055159;
// Smallest 1/e Doppler half width used for normalising.
constexpr double minimumHalfWidth = 0.01;

} // namespace Cpf12
