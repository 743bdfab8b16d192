#pragma once

#include "MeasuredSpectrum.h"

#include <QString>

#include <climits>
#include <optional>
#include <vector>

// Files that hold several spectra on one axis: text with several intensity
// columns, camera files (frames x rows x pixels) and frame-per-row text
// exports. A plain two-column text file is the set of one.
namespace MeasuredSpectrum {

enum class AxisKind { Wavelength, Pixel };
enum class AxisUnit { Nanometre, Angstrom, Micrometre };

struct LabelledSpectrum
{
    QString label;       // "3" for a text column, "F:R" (from 1) for a camera row
    int frame = 0;       // from 1; 0 for a text column
    int firstRow = 0;    // from 1; with binned rows the first and last row summed
    int lastRow = 0;
    std::vector<double> y;
};

struct SpectrumSet
{
    QString fileName;
    QString format;      // "text", "SPE 3.0", "SIF 65567", ... for messages and the README's list
    AxisKind axis = AxisKind::Wavelength;
    std::vector<double> x; // nm, or pixel numbers from 1; ascending
    std::vector<LabelledSpectrum> spectra;
    bool float32Counts = false; // the file stores its counts as float32
    QString axisNote;           // as Spectrum::axisNote

    // The i-th spectrum in the form a single fit takes.
    Spectrum spectrum(std::size_t i) const;
};

// A 1-based inclusive range given as "A-B" (or "A").
struct IndexRange
{
    int first = 1;
    int last = INT_MAX;
    bool contains(int i) const { return i >= first && i <= last; }
};

struct SetOptions
{
    AxisUnit unit = AxisUnit::Nanometre; // the unit the file's wavelengths are in
    int binRows = 1;                      // neighbouring rows of a frame summed into one spectrum
    std::optional<IndexRange> rows;
    std::optional<IndexRange> frames;
    int leastPoints = minimumPoints;      // a text file of fewer points is refused
};

// Reads any of the formats above, chosen by content. Throws ReadError
// naming the file and what is wrong; a header's sizes are checked against
// the file before anything is allocated.
SpectrumSet readSet(const QString &fileName, const SetOptions &options = {});

// One spectrum in the form a single fit takes: column yColumn of a text
// file, or the only spectrum of a camera file that holds one after the
// selection; the axis in nm. Throws ReadError otherwise.
Spectrum readOne(const QString &fileName, int yColumn, const SetOptions &options, int leastPoints = minimumPoints);

// Whether the file is one of the camera formats rather than column text.
bool isCameraFile(const QString &fileName);

// "A-B" or "A" with 1 <= A <= B; nullopt when the text is not such a range.
std::optional<IndexRange> parseRange(const QString &text);

} // namespace MeasuredSpectrum
