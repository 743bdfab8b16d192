#pragma once

#include <QString>

#include <string>
#include <vector>

// A spectrometer's relative response from a calibration lamp: the lamp's
// measured counts over its certified spectral radiance, normalised to 1 at
// the maximum.
namespace Fit {

struct ResponseCurve
{
    std::vector<double> x; // nm
    std::vector<double> r; // relative response, at most 1
    int outsideRadiance = 0; // lamp points beyond the radiance table, left out
};

// Reads both with the measured-spectrum reader and interpolates the
// radiance linearly at the lamp's points. Throws Error naming the file and
// the wavelength of a radiance that is not above zero, or of a response
// that is not above zero.
ResponseCurve makeResponse(const QString &lampFile, const QString &radianceFile);

// A response file's value at each x, interpolated linearly. Throws
// InputError naming the file and the wavelength when it does not cover first
// to last nm or is not above zero there.
std::vector<double> responseAt(const QString &responseFile, const std::vector<double> &x, double first, double last);

// Two columns, wavelength_nm,response, with a header comment.
std::string responseTable(const ResponseCurve &curve);

} // namespace Fit
