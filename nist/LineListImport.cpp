/*
 * Selects the usable rows of one spectrum from an AsdExport and turns them into comma-separated
 * text under two header lines. importLineList settles the spectrum, filters the rows while
 * counting the drops, sorts what is left and numbers the upper levels. The text is built last,
 * because its header needs the final count and range and each data line needs its level's number.
 * writeLineList then puts that text on disk, and importToFile runs the whole chain. Failures are
 * thrown as ImportError, so an import that fails never reaches the output file.
 */
#include "LineListImport.h"

#include "WholeFile.h"
#include "AirWavelength.h"
#include "AsdExport.h"
#include "ImportError.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace nist {

namespace {

// In the order of DropCause, since droppedText uses the cause as the index.
const std::array<const char *, dropCauseCount> dropCauseNames{
    "other spectrum", "no wavelength", "outside range", "no A_ki", "no E_k", "no g_k"};

// Describes the fields in the order dataLine writes them, so a change to one needs the same change
// in the other.
const QString columnsLine = QStringLiteral(
    "Columns: (1) wavelength in air [nm] (vacuum below 200 nm); (2) upper-level energy E_k above the ground "
    "level [cm-1]; (3) upper-level index in this file (levels numbered by rising energy); (4) statistical "
    "weight g_k of the upper level; (5) transition probability A_ki [s-1]; (6) species; (7) vacuum "
    "wavelength [nm]; (8) wavelength kind (obs = observed; ritz = from level energies); (9) lower-level "
    "energy E_i [cm-1]; (10) g_i; (11) J_i; (12) J_k; (13) NIST accuracy code of A_ki; (14) lower "
    "configuration; (15) lower term; (16) upper configuration; (17) upper term; (18) transition type "
    "(E1 = allowed)");

struct Wavelength
{
    double value = 0.0; // as exported, vacuum or air
    bool observed = false;
};

// A row that passed the checks. The row number stays with it so that dataLine can fetch the
// descriptive cells later, after sorting. E_k and A_ki are also kept as text, so that their digits
// reach the file as exported and not through a double.
struct Line
{
    int row = 0;
    Wavelength exported;
    double airNm = 0.0;
    QString ekText;
    double ek = 0.0;
    int gk = 0;
    QString akiText;
};

// Energy first, then what else tells two levels apart.
using LevelKey = std::tuple<double, QString, QString, QString>;

std::optional<double> positiveNumber(const QString &cell)
{
    bool ok = false;
    const double value = numberText(cell).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return value;
}

std::optional<Wavelength> wavelengthOf(const AsdExport &source, int row)
{
    // The observed wavelength where the database has one, else the one from
    // the level energies.
    if (const auto observed = positiveNumber(source.cell(row, AsdColumn::ObservedWavelength)))
        return Wavelength{*observed, true};
    // Also reached when the export has no observed column, because cell() then gives an empty
    // text.
    if (const auto ritz = positiveNumber(source.cell(row, AsdColumn::RitzWavelength)))
        return Wavelength{*ritz, false};
    return std::nullopt;
}

// Returns the name that rows are compared with, spelled as spectrumOfRow spells it, or throws when
// the request does not settle on one spectrum.
QString chosenSpectrum(const AsdExport &source, const ImportRequest &request)
{
    // Without the element and stage columns there is nothing to check the request against. The
    // typed name then serves only as a label and may be empty.
    if (!source.namesSpectra())
        return canonicalSpectrumName(request.spectrum);
    const QStringList present = source.spectra();
    const QString presentText = present.join(QLatin1String(", "));
    if (request.spectrum.trimmed().isEmpty()) {
        if (present.size() == 1)
            return present.first();
        if (present.size() > 1)
            throw ImportError(ImportError::Kind::SeveralSpectra, QStringLiteral("The NIST ASD export '%1' holds several spectra (%2) and none was chosen.")
                                  .arg(source.path(), presentText));
        // The columns exist but no row names an element. The empty name equals what spectrumOfRow
        // gives for those rows, so they are not dropped as another spectrum.
        return QString();
    }
    // Typed forms such as "ar 2" are brought to "Ar II" before the search, while the message below
    // quotes what the user typed.
    const QString wanted = canonicalSpectrumName(request.spectrum);
    if (!present.contains(wanted))
        throw ImportError(ImportError::Kind::UnknownSpectrum, QStringLiteral("The NIST ASD export '%1' holds no spectrum '%2'; it holds %3.")
                              .arg(source.path(), request.spectrum.simplified(),
                                   present.isEmpty() ? QStringLiteral("none") : presentText));
    return wanted;
}

QString droppedText(const std::array<int, dropCauseCount> &dropped)
{
    QStringList parts;
    for (int cause = 0; cause < dropCauseCount; ++cause) {
        if (dropped[cause] > 0)
            parts << QStringLiteral("%1 %2").arg(dropped[cause]).arg(QLatin1String(dropCauseNames[cause]));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1String(", "));
}

// The reader ends a line at a carriage return or a line feed: text from the
// export keeps neither, or one row of the list would become two.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The program splits its lines at commas, so none may stay inside a field.
QString descriptive(const QString &text)
{
    // Blank cells become "-", so that a missing value still shows as a filled field.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : oneLine(trimmed).replace(QLatin1Char(','), QLatin1Char(';'));
}

QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

// Gives each distinct upper level among the kept lines a number from 1 upwards by rising energy.
// Levels of equal energy that differ in J, configuration or term get numbers of their own.
std::map<LevelKey, int> numberLevels(const AsdExport &source, const std::vector<Line> &lines)
{
    std::map<LevelKey, int> levels;
    // emplace leaves an existing key alone, so several lines from one level make one entry.
    for (const Line &line : lines)
        levels.emplace(LevelKey{line.ek, source.cell(line.row, AsdColumn::JK).trimmed(),
                                source.cell(line.row, AsdColumn::ConfK).trimmed(),
                                source.cell(line.row, AsdColumn::TermK).trimmed()},
                       0);
    // Ranks are known only when all keys are in, hence the second pass. Lines with upper energies
    // 105, 104 and 105, alike in the rest, give two levels: 104 becomes 1 and 105 becomes 2.
    int index = 0;
    for (auto &level : levels)
        level.second = ++index;
    return levels;
}

QString dataLine(const AsdExport &source, const Line &line, int levelIndex, const QString &spectrum)
{
    const int row = line.row;
    const auto text = [&](AsdColumn column) { return descriptive(source.cell(row, column)); };
    // For cells that may carry flags or brackets: "[1234.5]" is written as 1234.5, where text()
    // would keep the brackets.
    const auto number = [&](AsdColumn column) { return descriptive(numberText(source.cell(row, column))); };
    // The database leaves the type empty for allowed (electric dipole) lines.
    const QString type = source.cell(row, AsdColumn::Type).trimmed();
    // The order must match columnsLine. An air export has no vacuum wavelength to give, so the
    // seventh field is then "-".
    const QStringList fields{
        fixed6(line.airNm),
        line.ekText,
        QString::number(levelIndex),
        QString::number(line.gk),
        line.akiText,
        descriptive(spectrum),
        source.hasVacuumWavelengths() ? fixed6(line.exported.value) : QStringLiteral("-"),
        line.exported.observed ? QStringLiteral("obs") : QStringLiteral("ritz"),
        number(AsdColumn::Ei),
        number(AsdColumn::GI),
        text(AsdColumn::JI),
        text(AsdColumn::JK),
        text(AsdColumn::Accuracy),
        text(AsdColumn::ConfI),
        text(AsdColumn::TermI),
        text(AsdColumn::ConfK),
        text(AsdColumn::TermK),
        type.isEmpty() ? QStringLiteral("E1") : descriptive(type),
    };
    return fields.join(QLatin1Char(','));
}

// Reads lineCount, firstNm and lastNm from the list, so these must be set before the call.
QString firstHeaderLine(const AsdExport &source, const ImportedLineList &list)
{
    const QString what = list.spectrum.isEmpty() ? QStringLiteral("Lines") : list.spectrum + QStringLiteral(" lines");
    const QString medium = source.hasVacuumWavelengths() ? QStringLiteral("wavelengths in air (vacuum below 200 nm)")
                                                         : QStringLiteral("wavelengths in air as exported");
    return QStringLiteral("%1 from the NIST Atomic Spectra Database (export %2): %3 lines from %4 to %5 nm; %6; "
                          "ascending wavelength")
        .arg(oneLine(what), oneLine(source.fileName()))
        .arg(list.lineCount)
        .arg(QString::number(list.firstNm, 'f', 3), QString::number(list.lastNm, 'f', 3), medium);
}

} // namespace

QString ImportedLineList::summary() const
{
    return QStringLiteral("kept %1 %2, %3–%4 nm; dropped: %5")
        .arg(lineCount)
        .arg(lineCount == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(QString::number(firstNm, 'f', 3), QString::number(lastNm, 'f', 3), droppedText(dropped));
}

ImportedLineList importLineList(const AsdExport &source, const ImportRequest &request)
{
    // Equal limits are allowed, and a single limit leaves the other side open.
    if (request.minNm && request.maxNm && *request.minNm > *request.maxNm)
        throw ImportError(ImportError::Kind::ReversedRange, QStringLiteral("The lowest wavelength (%1 nm) is above the highest (%2 nm).")
                              .arg(*request.minNm)
                              .arg(*request.maxNm));

    ImportedLineList list;
    list.spectrum = chosenSpectrum(source, request);
    const auto drop = [&list](DropCause cause) { ++list.dropped[static_cast<int>(cause)]; };

    std::vector<Line> lines;
    for (int row = 0; row < source.rowCount(); ++row) {
        // The namesSpectra() test matters: without those columns spectrumOfRow is empty, and a
        // typed name would make every row look like another spectrum.
        if (source.namesSpectra() && source.spectrumOfRow(row) != list.spectrum) {
            drop(DropCause::OtherSpectrum);
            continue;
        }
        Line line;
        line.row = row;
        const auto wavelength = wavelengthOf(source, row);
        if (!wavelength) {
            drop(DropCause::NoWavelength);
            continue;
        }
        line.exported = *wavelength;
        // Converted before the range test, because the limits, the sorting and the reported range
        // all refer to this value and not to the exported one.
        line.airNm = source.hasVacuumWavelengths() ? Air::airWavelength(wavelength->value) : wavelength->value;
        // Both limits are inclusive: with a minimum of 400, a line at exactly 400 stays.
        if ((request.minNm && line.airNm < *request.minNm) || (request.maxNm && line.airNm > *request.maxNm)) {
            drop(DropCause::OutsideRange);
            continue;
        }
        line.akiText = numberText(source.cell(row, AsdColumn::Aki));
        // positiveNumber cleans the text once more, which changes nothing, as numberText has
        // already stripped all it can.
        if (!positiveNumber(line.akiText)) {
            drop(DropCause::NoAki);
            continue;
        }
        bool ok = false;
        line.ekText = numberText(source.cell(row, AsdColumn::Ek));
        line.ek = line.ekText.toDouble(&ok);
        // Unlike A_ki, an energy of zero passes; only an empty, unreadable or infinite one drops
        // the row.
        if (!ok || !std::isfinite(line.ek)) {
            drop(DropCause::NoEk);
            continue;
        }
        // Only a whole number is accepted, so "9" passes while "9.5" is counted under NoGk.
        line.gk = numberText(source.cell(row, AsdColumn::GK)).toInt(&ok);
        if (!ok || line.gk <= 0) {
            drop(DropCause::NoGk);
            continue;
        }
        lines.push_back(line);
    }

    // Must come before front() and back() below, which need at least one line.
    if (lines.empty())
        throw ImportError(ImportError::Kind::NoLineLeft, QStringLiteral("No line of %1 is left to import from '%2' (dropped: %3).")
                              .arg(list.spectrum.isEmpty() ? QStringLiteral("the export") : list.spectrum,
                                   source.path(), droppedText(list.dropped)));

    // Stable, so lines of equal wavelength keep the order they have in the export.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.airNm < b.airNm; });
    list.lineCount = static_cast<int>(lines.size());
    list.firstNm = lines.front().airNm;
    list.lastNm = lines.back().airNm;

    // Only kept lines are numbered, so dropped rows leave no gaps in the level numbers.
    const std::map<LevelKey, int> levels = numberLevels(source, lines);
    QStringList fileLines{firstHeaderLine(source, list), columnsLine};
    for (const Line &line : lines) {
        // Must be built exactly as in numberLevels, trimming included; at() throws for a key it
        // does not find.
        const LevelKey key{line.ek, source.cell(line.row, AsdColumn::JK).trimmed(),
                           source.cell(line.row, AsdColumn::ConfK).trimmed(),
                           source.cell(line.row, AsdColumn::TermK).trimmed()};
        fileLines << dataLine(source, line, levels.at(key), list.spectrum);
    }
    list.text = fileLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return list;
}

void writeLineList(const ImportedLineList &list, const AsdExport &source, const QString &outputPath)
{
    const QFileInfo output(outputPath);
    const QFileInfo input(source.path());
    // The first test compares the paths as spelled out in full. The second follows symbolic links,
    // and only for an existing output, because canonicalFilePath() is empty for a missing file and
    // two missing files would look equal.
    if (output.absoluteFilePath() == input.absoluteFilePath()
        || (output.exists() && output.canonicalFilePath() == input.canonicalFilePath()))
        throw ImportError(
            ImportError::Kind::OutputIsExport, QStringLiteral("The line list would replace the NIST ASD export '%1' itself; choose another file.")
                .arg(outputPath));

    QString reason;
    // Any result other than Written counts as a failure, and the reason goes into the message.
    if (WholeFile::write(outputPath, list.text.toUtf8(), &reason) != WholeFile::Result::Written)
        throw ImportError(ImportError::Kind::WriteFailed, QStringLiteral("Cannot write the line list '%1': %2.").arg(outputPath, reason));
}

// The export stays in memory until the end, because writeLineList compares its path with the
// output.
ImportedLineList importToFile(const QString &exportPath, const ImportRequest &request, const QString &outputPath)
{
    const AsdExport source = AsdExport::fromFile(exportPath);
    ImportedLineList list = importLineList(source, request);
    writeLineList(list, source, outputPath);
    return list;
}

} // namespace nist
