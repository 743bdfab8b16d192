/*
 * Writes the results of the analysis as CSV tables, a JSON document and short texts for people.
 * Nothing is fitted here: the functions read an Analysis and the BoltzmannPlotData made from it,
 * and follow plot.rows to the analysis row and from there to the listed line. Both arguments must
 * therefore belong together, or the indices point at the wrong rows. Numbers in the tables and the
 * JSON keep full precision, with a missing value as an empty cell or null, while the texts are
 * rounded.
 */
#include "LineReport.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <sstream>

namespace Lines {
namespace {

// Shortest text that reads back as the same double; empty for NaN in tables.
std::string number(double value)
{
    // Infinity is left out as well as NaN, since neither is a usable table entry.
    if (!std::isfinite(value))
        return std::string();
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no look. to_chars also ignores the locale, so the decimal sign stays a
    // point and can't split a CSV cell.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string jsonNumber(double value)
{
    // JSON has no NaN or infinity, and an empty value would break the document.
    return std::isfinite(value) ? number(value) : std::string("null");
}

std::string jsonString(const QString &text)
{
    std::string quoted = "\"";
    for (char c : text.toStdString()) {
        // The backslash goes in first and the character itself follows below, so a"b becomes a\"b.
        if (c == '"' || c == '\\')
            quoted += '\\';
        // JSON forbids raw control characters in strings, so a line break or tab becomes a space.
        // The cast matters: where char is signed, the bytes of UTF-8 letters are negative and
        // would be replaced too.
        if (static_cast<unsigned char>(c) < 0x20) {
            quoted += ' ';
            continue;
        }
        quoted += c;
    }
    return quoted + '"';
}

// A table cell: commas would split it, so they become semicolons.
std::string cell(const QString &text)
{
    QString clean = text;
    clean.replace(QLatin1Char(','), QLatin1Char(';'));
    return clean.toStdString();
}

QString reasonOf(const BoltzmannPlotData &plot, std::size_t row)
{
    // A row beyond the list has no reason, so a plot that was never filled gives empty cells.
    return row < plot.unusedReasons.size() ? plot.unusedReasons[row] : QString();
}

const char *yForm(bool energyForm)
{
    return energyForm ? "ln(area*lambda/(g*A))" : "ln(area/(g*A))";
}

} // namespace

QString statusText(Status status)
{
    // With no default case, a compiler can warn when a new status is added and not handled here.
    switch (status) {
    case Status::Identified:
        return QStringLiteral("identified");
    case Status::Blend:
        return QStringLiteral("blend");
    case Status::Unidentified:
        break;
    }
    return QStringLiteral("unidentified");
}

QString rowLabel(const Analysis &analysis, const IdentifiedPeak &row)
{
    // Without a line there is only the peak's own centre to show, as in "? 501.234"; otherwise the
    // wavelength is the listed one.
    if (row.line < 0)
        return QStringLiteral("? %1").arg(row.peak.centre, 0, 'f', 3);
    const ListedLine &line = analysis.lines[std::size_t(row.line)];
    return QStringLiteral("%1 %2").arg(line.species).arg(line.wavelength, 0, 'f', 3);
}

QString blendText(const Analysis &analysis, const IdentifiedPeak &row)
{
    if (row.blendLines.empty())
        return QString();
    // The row's chosen line comes first and the others follow, joined by plus signs.
    QStringList names{rowLabel(analysis, row)};
    for (int line : row.blendLines) {
        const ListedLine &other = analysis.lines[std::size_t(line)];
        names << QStringLiteral("%1 %2").arg(other.species).arg(other.wavelength, 0, 'f', 3);
    }
    return names.join(QStringLiteral(" + "));
}

std::string linesCsv(const Analysis &analysis)
{
    // The default selection plots the first species of speciesOf(), so in this form the reason
    // column calls the lines of other species "wrong species".
    return linesCsv(analysis, boltzmannPlot(analysis, BoltzmannSelection()));
}

std::string linesCsv(const Analysis &analysis, const BoltzmannPlotData &plot)
{
    std::ostringstream out;
    out << "measured_nm,measured_error_nm,listed_nm,difference_nm,species,E_k_cm-1,g_k,A_ki_s-1,grade,"
           "expected_relative,height,height_error,width_nm,width_error_nm,area,area_error,blend,blend_lines,status,"
           "reason\n";
    // Every peak gets a row, identified or not, so the position in the table is the row index that
    // the plot's reasons use.
    for (std::size_t k = 0; k < analysis.rows.size(); ++k) {
        const IdentifiedPeak &row = analysis.rows[k];
        const Peak &p = row.peak;
        out << number(p.centre) << ',' << number(p.centreError) << ',';
        if (row.line >= 0) {
            const ListedLine &line = analysis.lines[std::size_t(row.line)];
            // analyse() has already moved the centre to the listed axis, so the difference is what
            // remains after the offset: 500.02 against a listed 500 gives about 0.02.
            out << number(line.wavelength) << ',' << number(p.centre - line.wavelength) << ',' << cell(line.species)
                << ',' << number(line.energy) << ',' << number(line.weight) << ',' << number(line.probability) << ','
                << cell(line.grade) << ',' << number(row.expectedRelative) << ',';
        } else {
            // Eight commas stand for the eight cells from listed_nm to expected_relative. A column
            // added to the branch above needs one more here, or the later cells slip to the left.
            out << ",,,,,,,,";
        }
        out << number(p.height) << ',' << number(p.heightError) << ',' << number(p.width) << ','
            << number(p.widthError) << ',' << number(p.area) << ',' << number(p.areaError) << ','
            << (row.status == Status::Blend ? "yes" : "no") << ',' << cell(blendText(analysis, row)) << ','
            << statusText(row.status).toStdString() << ',' << cell(reasonOf(plot, k)) << '\n';
    }
    return out.str();
}

std::string boltzmannCsv(const Analysis &analysis, const BoltzmannPlotData &plot)
{
    std::ostringstream out;
    // This line comes before the column names, so a reader of the table has to skip it.
    out << "# y = " << yForm(plot.input.energyForm) << "; species " << cell(plot.species) << "\n";
    out << "listed_nm,measured_nm,E_k_cm-1,E_k_eV,g_k,A_ki_s-1,grade,area,area_error,y,y_error,fitted_y,used\n";
    for (std::size_t k = 0; k < plot.rows.size(); ++k) {
        const IdentifiedPeak &row = analysis.rows[std::size_t(plot.rows[k])];
        const ListedLine &listed = analysis.lines[std::size_t(row.line)];
        // The points run parallel to plot.rows, one for each plotted line, including those the
        // user excluded.
        const BoltzmannPoint &point = plot.fit.points[k];
        // Without a valid fit this is NaN, which number() turns into an empty cell.
        const double fitted = plot.fit.valid ? plot.fit.intercept + plot.fit.slope * point.x : NAN;
        out << number(listed.wavelength) << ',' << number(row.peak.centre) << ',' << number(listed.energy) << ','
            << number(listed.energy / wavenumberPerEv) << ',' << number(listed.weight) << ','
            << number(listed.probability) << ',' << cell(listed.grade) << ',' << number(row.peak.area) << ','
            << number(row.peak.areaError) << ',' << (point.usable ? number(point.y) : std::string()) << ','
            << (point.usable ? number(point.sigma) : std::string()) << ',' << number(fitted) << ','
            << (point.used ? "yes" : "no") << '\n';
    }
    return out.str();
}

std::string boltzmannJson(const Analysis &analysis, const BoltzmannPlotData &plot)
{
    const BoltzmannFit &fit = plot.fit;
    // The temperature depends on the fit being valid, but intercept, slope, scatter and chi2 only
    // on three or more lines used. A slope can therefore appear beside a temperature of null.
    const double T = fit.valid ? fit.temperature : NAN;
    const double Terr = fit.valid ? fit.temperatureError : NAN;
    std::ostringstream out;
    out << "{\n";
    out << "  \"temperature\": {\"value\": " << jsonNumber(T) << ", \"error\": " << jsonNumber(Terr)
        << ", \"unit\": \"K\"},\n";
    out << "  \"intercept\": {\"value\": " << jsonNumber(fit.linesUsed >= 3 ? fit.intercept : NAN)
        << ", \"error\": " << jsonNumber(fit.linesUsed >= 3 ? fit.interceptError : NAN) << "},\n";
    out << "  \"slope\": {\"value\": " << jsonNumber(fit.linesUsed >= 3 ? fit.slope : NAN)
        << ", \"error\": " << jsonNumber(fit.linesUsed >= 3 ? fit.slopeError : NAN) << ", \"unit\": \"1/cm-1\"},\n";
    const AxisOffset &offset = analysis.offset;
    // A shift that was given and not fitted has a NaN error, which appears as null.
    out << "  \"shift\": {\"value\": " << jsonNumber(offset.shift) << ", \"error\": " << jsonNumber(offset.shiftError)
        << ", \"unit\": \"nm\"},\n";
    out << "  \"stretch\": {\"value\": " << jsonNumber(offset.stretch) << ", \"error\": "
        << jsonNumber(offset.stretchError) << ", \"unit\": \"\"},\n";
    // This key is missing when there is no message, whereas "warning" and "message" below are
    // always there and may be null.
    if (!offset.message.isEmpty())
        out << "  \"offset_message\": " << jsonString(offset.message) << ",\n";
    out << "  \"y\": \"" << yForm(plot.input.energyForm) << "\",\n";
    out << "  \"species\": " << jsonString(plot.species) << ",\n";
    out << "  \"lines_used\": " << fit.linesUsed << ",\n";
    out << "  \"energy_span_eV\": " << jsonNumber(fit.energySpanEv) << ",\n";
    out << "  \"scatter\": " << jsonNumber(fit.linesUsed >= 3 ? fit.scatter : NAN) << ",\n";
    out << "  \"reduced_chi2\": " << jsonNumber(fit.linesUsed >= 3 ? fit.reducedChi2 : NAN) << ",\n";
    out << "  \"noise\": " << jsonNumber(analysis.noise) << ",\n";
    out << "  \"warning\": " << (fit.warning.isEmpty() ? std::string("null") : jsonString(fit.warning)) << ",\n";
    out << "  \"message\": " << (fit.message.isEmpty() ? std::string("null") : jsonString(fit.message)) << ",\n";
    out << "  \"lines\": [";
    for (std::size_t k = 0; k < plot.rows.size(); ++k) {
        const IdentifiedPeak &row = analysis.rows[std::size_t(plot.rows[k])];
        const ListedLine &listed = analysis.lines[std::size_t(row.line)];
        const BoltzmannPoint &point = fit.points[k];
        // The separator goes before each entry, a comma only from the second on, so no comma is
        // left after the last one.
        out << (k ? ",\n" : "\n") << "    {\"wavelength_nm\": " << jsonNumber(listed.wavelength)
            << ", \"measured_nm\": " << jsonNumber(row.peak.centre) << ", \"E_k_cm-1\": " << jsonNumber(listed.energy)
            << ", \"g_k\": " << jsonNumber(listed.weight) << ", \"A_ki\": " << jsonNumber(listed.probability)
            << ", \"grade\": " << (listed.grade.isEmpty() ? std::string("null") : jsonString(listed.grade))
            << ", \"area\": " << jsonNumber(row.peak.area) << ", \"area_error\": " << jsonNumber(row.peak.areaError)
            << ", \"y\": " << jsonNumber(point.usable ? point.y : NAN)
            << ", \"y_error\": " << jsonNumber(point.usable ? point.sigma : NAN)
            << ", \"used\": " << (point.used ? "true" : "false") << ", \"reason\": "
            << (reasonOf(plot, std::size_t(plot.rows[k])).isEmpty()
                    ? std::string("null")
                    : jsonString(reasonOf(plot, std::size_t(plot.rows[k]))))
            << "}";
    }
    // Without lines the bracket closes at once and gives an empty array.
    out << (plot.rows.empty() ? "]\n" : "\n  ]\n");
    out << "}\n";
    return out.str();
}

QString offsetSummary(const AxisOffset &offset)
{
    // A search that failed on a zero offset still has its message, so it is reported and not
    // passed over as no offset.
    if (offset.shift == 0 && offset.stretch == 0 && offset.message.isEmpty())
        return QString();
    const auto part = [](const char *name, double value, double error, const char *unit) {
        QString text = QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value, 0, 'g', 4);
        // A value without an error is printed alone. A shift of 0.12 with an error of 0.0123 reads
        // "shift 0.12 ± 0.012 nm".
        if (std::isfinite(error))
            text += QStringLiteral(" ± %1").arg(error, 0, 'g', 2);
        return text + QLatin1String(unit);
    };
    QString text = QStringLiteral("Axis offset: ") + part("shift", offset.shift, offset.shiftError, " nm") +
                   QStringLiteral(", ") + part("stretch", offset.stretch, offset.stretchError, "") +
                   QStringLiteral(" about %1 nm").arg(offset.centre, 0, 'f', 2);
    if (!offset.message.isEmpty())
        text += QStringLiteral(" (%1)").arg(offset.message);
    return text + QLatin1Char('\n');
}

QString boltzmannSummary(const BoltzmannPlotData &plot)
{
    const BoltzmannFit &fit = plot.fit;
    QString text = QStringLiteral("Boltzmann plot of %1: ").arg(plot.species.isEmpty() ? QStringLiteral("no species")
                                                                                        : plot.species);
    if (fit.valid)
        text += QStringLiteral("T = %1 ± %2 K\n").arg(fit.temperature, 0, 'f', 0).arg(fit.temperatureError, 0, 'f', 0);
    else
        text += QStringLiteral("no temperature\n");
    // The second number counts the unblended lines of this species, used or not; blends and other
    // species show up only in the summary of unused rows below.
    text += QStringLiteral("  %1 lines used of %2, upper levels spanning %3 eV")
                .arg(fit.linesUsed)
                .arg(plot.rows.size())
                .arg(fit.energySpanEv, 0, 'f', 2);
    // The same limit of three lines as in the JSON: two points lie on their line exactly and have
    // no scatter to report.
    if (fit.linesUsed >= 3)
        text += QStringLiteral(", scatter %1 about the line, reduced chi2 %2")
                    .arg(fit.scatter, 0, 'g', 3)
                    .arg(fit.reducedChi2, 0, 'g', 3);
    text += QLatin1Char('\n');
    // The summary is empty when every row is used, and then no blank line is printed.
    if (const QString unused = unusedSummary(plot); !unused.isEmpty())
        text += QStringLiteral("  ") + unused + QLatin1Char('\n');
    if (!fit.warning.isEmpty())
        text += QStringLiteral("  Warning: ") + fit.warning + QLatin1Char('\n');
    return text;
}

} // namespace Lines
