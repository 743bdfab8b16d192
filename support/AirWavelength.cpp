#include "AirWavelength.h"

namespace Air {

double airWavelength(double vacuumNm)
{
    if (!(vacuumNm >= airFromNm))
        return vacuumNm;
    // sigma: vacuum wavenumber in inverse micrometres.
    const double sigma = 1e3 / vacuumNm;
    const double sigma2 = sigma * sigma;
    const double n = 1.0 + 1e-8 * (8060.51 + 2480990.0 / (132.274 - sigma2) + 17455.7 / (39.32957 - sigma2));
    return vacuumNm / n;
}

} // namespace Air
