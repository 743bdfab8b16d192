#pragma once

#include <QString>
#include <array>
#include <optional>

namespace nist {

class AsdExport;

struct ImportRequest
{
    QString spectrum; // "Ar I"; may stay empty when the export holds one spectrum
    std::optional<double> minNm;
    std::optional<double> maxNm;
};

// Why a row of the export did not become a line, in the order the rows are
// checked: a row is counted under the first cause that applies.
enum class DropCause { OtherSpectrum, NoWavelength, OutsideRange, NoAki, NoEk, NoGk };
constexpr int dropCauseCount = static_cast<int>(DropCause::NoGk) + 1;

struct ImportedLineList
{
    QString spectrum; // empty when the export names no spectra and none was given
    int lineCount = 0;
    double firstNm = 0.0;
    double lastNm = 0.0;
    std::array<int, dropCauseCount> dropped{};
    QString text; // the line-list file, both header lines included

    int droppedBy(DropCause cause) const { return dropped[static_cast<int>(cause)]; }
    // "kept 325 lines, 340.618–978.450 nm; dropped: 1945 other spectrum, 6 no A_ki"
    QString summary() const;
};

// The chosen spectrum's usable lines in the program's line-list format,
// sorted by wavelength. Throws ImportError when several spectra are present
// and none is chosen, when the chosen one is not present, when the range is
// reversed, and when no line is left.
ImportedLineList importLineList(const AsdExport &source, const ImportRequest &request);

// Replaces the output file as a whole, or leaves it as it was when writing
// fails. Throws ImportError, also when the output would replace the export.
void writeLineList(const ImportedLineList &list, const AsdExport &source, const QString &outputPath);

// Reads, imports and writes in one step.
ImportedLineList importToFile(const QString &exportPath, const ImportRequest &request, const QString &outputPath);

} // namespace nist
