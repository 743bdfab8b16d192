#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace nist {

// The columns of a lines export that the import reads.
enum class AsdColumn {
    Element,
    StageNumber,
    ObservedWavelength,
    RitzWavelength,
    Aki,
    Accuracy,
    Ei,
    Ek,
    ConfI,
    TermI,
    JI,
    ConfK,
    TermK,
    JK,
    GI,
    GK,
    Type,
};
constexpr int asdColumnCount = static_cast<int>(AsdColumn::Type) + 1;

// A lines export of the Atomic Spectra Database, tab-delimited or
// comma-separated, with its cells unquoted. Reading it checks that the
// columns the import needs are there; the rows are taken as they come.
class AsdExport
{
public:
    // Both throw ImportError for an unreadable file or one that is not a
    // lines export with the needed columns.
    static AsdExport fromFile(const QString &path);
    static AsdExport fromText(const QString &text, const QString &path);

    const QString &path() const { return filePath; }
    QString fileName() const;
    bool hasVacuumWavelengths() const { return vacuum; }
    // Exports of a single spectrum carry no element and sp_num columns.
    bool namesSpectra() const;

    int rowCount() const { return static_cast<int>(rows.size()); }
    // The unquoted cell, empty where the row is short or the column absent.
    QString cell(int row, AsdColumn column) const;
    // "Ar I" for element Ar, sp_num 1; empty when the export names no spectra.
    QString spectrumOfRow(int row) const;
    // The spectra present, by element and then by stage.
    QStringList spectra() const;

private:
    AsdExport() = default;
    void readHeader(const QStringList &header);

    QString filePath;
    bool vacuum = true;
    std::array<int, asdColumnCount> columnIndex{};
    std::vector<QStringList> rows;
};

// The number in a cell without the flags and brackets the database puts
// around it ("12.5+", "[1234.5]", "(3)?"); other text is returned trimmed.
QString numberText(const QString &cell);

// A spectrum name as the export's list spells it: "ar 1" and "Ar  i" become
// "Ar I". Text that does not read as element and stage comes back simplified.
QString canonicalSpectrumName(const QString &typed);

} // namespace nist
