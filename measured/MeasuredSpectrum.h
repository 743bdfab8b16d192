#pragma once

#include <QString>

#include <stdexcept>
#include <optional>
#include <vector>

// A spectrum recorded by a spectrometer, read from a text export.
namespace MeasuredSpectrum {

struct Spectrum
{
    QString fileName;
    std::vector<double> x; // nm, strictly ascending after reading
    std::vector<double> y;
    QString axisNote; // what the reader did to the axis (a rounded one rebuilt); empty: nothing
};

struct ReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Fewer points than this cannot carry a fit.
constexpr int minimumPoints = 10;
// A curve drawn over a simulated one needs two points.
constexpr int minimumPointsToDraw = 2;

// The file types offered wherever a measured spectrum is chosen.
inline QString fileDialogFilter()
{
    return QStringLiteral("Spectra (*.csv *.txt *.dat *.tsv *.asc *.xy *.prn *.spe *.sif);;All Files (*)");
}

// yColumn is 1-based (2 = the second column, the default). Throws ReadError
// with a message naming file and line. leastPoints is the count below which
// the file is refused: a fit's by default.
Spectrum read(const QString &fileName, int yColumn = 2, int leastPoints = minimumPoints);

// A text export's axis and intensity columns, the shared reading behind
// read() and the multi-spectrum reader. yColumn 0 takes every numeric
// column after the first, as many as the first data line holds.
struct TextColumns
{
    std::vector<double> x; // ascending
    std::vector<std::vector<double>> columns;
    int firstColumn = 2;   // the 1-based number of columns.front()
    QString axisNote;      // as Spectrum::axisNote
};

// An axis written with too few decimals repeats values. When every value is
// what rounding a smooth calibration (a cubic in the pixel index) to the
// axis's step makes, returns that calibration, and in note the largest
// change; otherwise nothing: the repeats are real.
std::optional<std::vector<double>> rebuiltRoundedAxis(const std::vector<double> &x, QString *note);
TextColumns readTextColumns(const QString &fileName, int yColumn, int leastPoints = minimumPoints);

} // namespace MeasuredSpectrum
