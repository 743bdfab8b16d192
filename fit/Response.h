#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// A spectrometer's relative response from a calibration lamp: the lamp's
// measured counts over its certified spectral radiance, normalised to 1 at
// the maximum.
namespace Fit {

struct ResponseCurve
{
    std::vector<double> x; // nm
    std::vector<double> r; // relative response, smoothed, at most 1
    std::vector<double> raw; // the plain ratio at each x, at most 1
    int outsideRadiance = 0; // lamp points beyond the radiance table, left out
    double smoothingNm = 0; // FWHM of the smoothing kernel; 0: none
    double instrumentNm = 0; // the instrument width the default came from
    bool instrumentFromPixels = false; // no --gaussian: three pixel steps
};

struct ResponseInput
{
    QString lampFile;
    QString radianceFile;
    std::optional<double> smoothingNm; // none: three instrument widths
    std::optional<double> instrumentFwhm; // the Gaussian FWHM, nm, when known
};

// A Gaussian-weighted local linear fit of y over x, FWHM fwhm in nm: a
// straight stretch and both ends come out unbiased, unlike a plain mean.
std::vector<double> smoothLocally(const std::vector<double> &x, const std::vector<double> &y, double fwhm);

// Reads both with the measured-spectrum reader and interpolates the
// radiance linearly at the lamp's points, then smooths the ratio. Throws
// Error naming the file and the wavelength of a radiance that is not above
// zero, or of a response that is not above zero.
ResponseCurve makeResponse(const ResponseInput &input);

// A response file's value at each x, interpolated linearly. Throws
// InputError naming the file and the wavelength when it does not cover first
// to last nm or is not above zero there.
std::vector<double> responseAt(const QString &responseFile, const std::vector<double> &x, double first, double last);

// Two columns, wavelength_nm,response, with a header comment.
std::string responseTable(const std::vector<double> &x, const std::vector<double> &r);

} // namespace Fit
