#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

// A spectrum recorded by a spectrometer, read from a text export.
namespace MeasuredSpectrum {

struct Spectrum
{
    QString fileName;
    std::vector<double> x; // nm, strictly ascending after reading
    std::vector<double> y;
};

struct ReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Fewer points than this cannot carry a fit.
constexpr int minimumPoints = 10;

// yColumn is 1-based (2 = the second column, the default). Throws ReadError
// with a message naming file and line.
Spectrum read(const QString &fileName, int yColumn = 2);

} // namespace MeasuredSpectrum
