#pragma once

#include "BoltzmannPlot.h"
#include "Identification.h"
#include "MeasuredSpectrum.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

// From a measured spectrum and line lists to the identification table and
// the Boltzmann plot, as the runner and the program's windows use it.
namespace Lines {

// The measured axis against the listed wavelengths, as the fit has it: a
// line at lambda appears at lambda + shift + stretch (lambda - centre).
struct AxisOffset
{
    double shift = 0, shiftError = std::numeric_limits<double>::quiet_NaN();     // nm; no error when given
    double stretch = 0, stretchError = std::numeric_limits<double>::quiet_NaN();
    double centre = 0;       // nm, the middle of the searched range
    bool shiftFound = false; // found from the peaks (--shift auto)
    bool stretchFound = false;
    int matched = 0, strongPeaks = 0; // of the strong peaks, how many the offset matched to listed lines
    bool ambiguous = false;
    QString message; // how it was found, and whether another offset fits nearly as well
};

struct AnalysisInput
{
    MeasuredSpectrum::Spectrum measured;
    std::vector<ListedLine> lines; // of every list
    Fit::LineShape shape;
    double temperature = 10000; // K, for the expected strengths
    double rangeBegin = std::numeric_limits<double>::quiet_NaN();
    double rangeEnd = std::numeric_limits<double>::quiet_NaN();
    double threshold = 5;
    double blendRatio = 0.2;
    // The spectrometer's relative response: the peaks' heights and areas are
    // divided by it at their centres. Empty: none.
    QString responseFile;
    // The axis offset; with findShift (findStretch) it is found from the
    // strongest peaks against the list, the given value standing for the other.
    double shift = 0, stretch = 0;
    bool findShift = false, findStretch = false;
};

struct Analysis
{
    std::vector<ListedLine> lines;
    double noise = 0;
    std::vector<IdentifiedPeak> rows; // by measured wavelength; centres on the listed scale
    bool responseApplied = false;
    AxisOffset offset;
};

// The offset that puts most of the strongest peaks on strong listed lines,
// within half the instrument width; its shift (and stretch) refined by least
// squares over the matched pairs. Peaks on the measured axis.
AxisOffset findOffset(const std::vector<Peak> &peaks, const std::vector<ListedLine> &lines,
                      const Fit::LineShape &shape, double temperature, double centre, const AxisOffset &given,
                      bool findShift, bool findStretch);

// Throws Fit::Error when the spectrum cannot be searched, and Fit::InputError
// for a response that does not cover the searched range.
Analysis analyse(const AnalysisInput &input);

// The lists read one after the other; throws Fit::Error naming the file.
std::vector<ListedLine> readLists(const QStringList &fileNames);

// Species of the identified lines, the one with most unblended lines first.
QStringList speciesOf(const Analysis &analysis);

struct BoltzmannSelection
{
    QString species;            // empty: the first of speciesOf()
    bool energyForm = false;
    std::vector<int> excludedRows; // rows of Analysis::rows the user left out
};

struct BoltzmannPlotData
{
    QString species;
    std::vector<int> rows; // the row of each plotted line
    BoltzmannInput input;
    BoltzmannFit fit;
    // Per row of the analysis, why its peak is not in the fit: "blend", "no
    // area error", "area below 2 sigma", "excluded", "wrong species",
    // "unidentified"; empty for a used line.
    std::vector<QString> unusedReasons;
};

// How many rows have each reason, in the order first met: "19 not used: 12
// blend, 7 no area error"; empty when every row is used.
QString unusedSummary(const BoltzmannPlotData &plot);

// Every identified, unblended line of the species, in the order of the rows.
BoltzmannPlotData boltzmannPlot(const Analysis &analysis, const BoltzmannSelection &selection);

// The identified row whose listed wavelength is nearest to the given one,
// within tolerance nm; -1 when none is.
int rowAtWavelength(const Analysis &analysis, double wavelength, double tolerance = 0.1);

} // namespace Lines
