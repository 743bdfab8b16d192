/*
 * Turns spectra into comma-separated text and writes it, choosing the file layout from the
 * wavelengths. Columns on one common axis become a single table; otherwise each goes to a file of
 * its own through the same formatting and writing steps. Failures travel back as text in the
 * result, where an empty error means success.
 */
#include "SpectraTable.h"

#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace SpectraTable {

namespace {

// The shortest text that reads back as the same double.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Needs at least one column, since the first supplies the wavelengths for all rows.
QString tableText(const std::vector<const Column *> &columns)
{
    QString text = QStringLiteral("wavelength_nm");
    for (const Column *column : columns)
        text += QLatin1Char(',') + column->name;
    text += QLatin1Char('\n');
    const std::vector<double> &x = columns.front()->x;
    for (std::size_t i = 0; i < x.size(); ++i) {
        text += number(x[i]);
        // A column with fewer intensities than wavelengths gets empty cells, so later columns stay
        // in place.
        for (const Column *column : columns)
            text += QLatin1Char(',') + (i < column->y.size() ? number(column->y[i]) : QString());
        text += QLatin1Char('\n');
    }
    return text;
}

QString writeText(const QString &fileName, const QString &text)
{
    QString reason;
    if (WholeFile::write(fileName, text.toUtf8(), &reason) != WholeFile::Result::Written)
        return QStringLiteral("Could not write %1: %2").arg(QFileInfo(fileName).absoluteFilePath(), reason);
    return QString();
}

// With column panel1_5000K, run.v2.csv becomes run.v2_panel1_5000K.csv in the same directory, and
// a name without a suffix gets csv.
QString fileForColumn(const QString &fileName, const Column &column)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("csv") : info.suffix();
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('_') + column.name + QLatin1Char('.') + suffix);
}

} // namespace

bool shareAxis(const std::vector<Column> &columns)
{
    // The comparison is exact, so a difference in length or in one last bit separates the files.
    for (const Column &column : columns)
        if (column.x != columns.front().x)
            return false;
    return true;
}

Written write(const QString &fileName, const std::vector<Column> &columns)
{
    Written written;
    if (columns.empty()) {
        written.error = QStringLiteral("No panel shows a spectrum yet.");
        return written;
    }
    if (shareAxis(columns)) {
        std::vector<const Column *> all;
        for (const Column &column : columns)
            all.push_back(&column);
        written.error = writeText(fileName, tableText(all));
        if (written.error.isEmpty())
            written.files << fileName;
        return written;
    }
    for (const Column &column : columns) {
        const QString name = fileForColumn(fileName, column);
        written.error = writeText(name, tableText({&column}));
        // Stops at the first failure; files already written remain and stay listed beside the
        // error.
        if (!written.error.isEmpty())
            return written;
        written.files << name;
    }
    return written;
}

} // namespace SpectraTable
