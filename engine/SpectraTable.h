#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Several spectra as one comma-separated table, for spreadsheets and
// plotting programs.
namespace SpectraTable {

struct Column
{
    QString name; // header of the intensity column, e.g. panel1_5000K
    std::vector<double> x;
    std::vector<double> y;
};

// True when every column has the same wavelengths.
bool shareAxis(const std::vector<Column> &columns);

struct Written
{
    QStringList files; // in column order
    QString error;     // names the file; empty when all were written
};

// One file "wavelength_nm,<name>,..." when the columns share their axis;
// otherwise one file per column, named <base>_<name>.<suffix>.
Written write(const QString &fileName, const std::vector<Column> &columns);

} // namespace SpectraTable
