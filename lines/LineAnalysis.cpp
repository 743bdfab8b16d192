#include "LineAnalysis.h"

#include "Response.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Lines {
namespace {

// Measured heights and areas in units of the emitted ones.
void divideByResponse(const QString &responseFile, const PeakSearch &search, std::vector<Peak> &peaks)
{
    const std::vector<double> &x = search.x;
    const double first = std::isnan(search.rangeBegin) ? x.front() : std::max(x.front(), search.rangeBegin);
    const double last = std::isnan(search.rangeEnd) ? x.back() : std::min(x.back(), search.rangeEnd);
    std::vector<double> centres;
    for (const Peak &peak : peaks)
        centres.push_back(peak.centre);
    const std::vector<double> r = Fit::responseAt(responseFile, centres, first, last);
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        peaks[k].height /= r[k];
        peaks[k].heightError /= r[k];
        peaks[k].area /= r[k];
        peaks[k].areaError /= r[k];
    }
}

} // namespace

Analysis analyse(const AnalysisInput &input)
{
    PeakSearch search;
    search.x = input.measured.x;
    search.y = input.measured.y;
    search.shape = input.shape;
    search.threshold = input.threshold;
    search.rangeBegin = input.rangeBegin;
    search.rangeEnd = input.rangeEnd;
    PeakResult peaks = findPeaks(search);
    if (!input.responseFile.isEmpty() && !peaks.peaks.empty())
        divideByResponse(input.responseFile, search, peaks.peaks);

    IdentifyInput identifyInput;
    identifyInput.peaks = peaks.peaks;
    identifyInput.lines = input.lines;
    identifyInput.shape = input.shape;
    identifyInput.temperature = input.temperature;
    identifyInput.blendRatio = input.blendRatio;

    Analysis analysis;
    analysis.noise = peaks.noise;
    analysis.rows = identify(identifyInput);
    analysis.lines = input.lines;
    analysis.responseApplied = !input.responseFile.isEmpty();
    return analysis;
}

std::vector<ListedLine> readLists(const QStringList &fileNames)
{
    std::vector<ListedLine> lines;
    for (const QString &fileName : fileNames) {
        const std::vector<ListedLine> more = readListedLines(fileName);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

QStringList speciesOf(const Analysis &analysis)
{
    std::map<QString, int> counts;
    QStringList order;
    for (const IdentifiedPeak &row : analysis.rows) {
        if (row.line < 0)
            continue;
        const QString &species = analysis.lines[std::size_t(row.line)].species;
        if (!counts.count(species))
            order << species;
        counts[species] += row.status == Status::Identified ? 1 : 0;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString &a, const QString &b) { return counts[a] > counts[b]; });
    return order;
}

BoltzmannPlotData boltzmannPlot(const Analysis &analysis, const BoltzmannSelection &selection)
{
    BoltzmannPlotData plot;
    plot.species = selection.species;
    if (plot.species.isEmpty()) {
        const QStringList species = speciesOf(analysis);
        plot.species = species.isEmpty() ? QString() : species.first();
    }
    plot.input.energyForm = selection.energyForm;
    for (int k = 0; k < int(analysis.rows.size()); ++k) {
        const IdentifiedPeak &row = analysis.rows[std::size_t(k)];
        if (row.status != Status::Identified)
            continue;
        const ListedLine &listed = analysis.lines[std::size_t(row.line)];
        if (listed.species != plot.species)
            continue;
        BoltzmannLine line;
        line.wavelength = listed.wavelength;
        line.energy = listed.energy;
        line.weight = listed.weight;
        line.probability = listed.probability;
        line.area = row.peak.area;
        line.areaError = row.peak.areaError;
        line.relativeUncertainty = listed.relativeUncertainty;
        line.used = std::find(selection.excludedRows.begin(), selection.excludedRows.end(), k)
                    == selection.excludedRows.end();
        plot.rows.push_back(k);
        plot.input.lines.push_back(line);
    }
    plot.fit = fitBoltzmann(plot.input);

    plot.unusedReasons.assign(analysis.rows.size(), QString());
    for (std::size_t k = 0; k < analysis.rows.size(); ++k) {
        const IdentifiedPeak &row = analysis.rows[k];
        QString &reason = plot.unusedReasons[k];
        if (row.weakArea)
            reason = QStringLiteral("area below 2 sigma");
        else if (row.line < 0)
            reason = QStringLiteral("unidentified");
        else if (analysis.lines[std::size_t(row.line)].species != plot.species)
            reason = QStringLiteral("wrong species");
        else if (row.status == Status::Blend)
            reason = QStringLiteral("blend");
    }
    for (std::size_t k = 0; k < plot.rows.size(); ++k) {
        const BoltzmannLine &line = plot.input.lines[k];
        QString &reason = plot.unusedReasons[std::size_t(plot.rows[k])];
        if (!line.used)
            reason = QStringLiteral("excluded");
        else if (!(line.areaError > 0) || !std::isfinite(line.areaError))
            reason = QStringLiteral("no area error");
        else if (!plot.fit.points[k].used)
            reason = QStringLiteral("area below 2 sigma");
    }
    return plot;
}

QString unusedSummary(const BoltzmannPlotData &plot)
{
    QStringList order;
    std::map<QString, int> counts;
    int total = 0;
    for (const QString &reason : plot.unusedReasons) {
        if (reason.isEmpty())
            continue;
        if (!counts.count(reason))
            order << reason;
        ++counts[reason];
        ++total;
    }
    if (total == 0)
        return QString();
    QStringList parts;
    for (const QString &reason : order)
        parts << QStringLiteral("%1 %2").arg(counts[reason]).arg(reason);
    return QStringLiteral("%1 not used: %2").arg(total).arg(parts.join(QStringLiteral(", ")));
}

int rowAtWavelength(const Analysis &analysis, double wavelength, double tolerance)
{
    int best = -1;
    double bestDistance = tolerance;
    for (int k = 0; k < int(analysis.rows.size()); ++k) {
        const IdentifiedPeak &row = analysis.rows[std::size_t(k)];
        if (row.line < 0)
            continue;
        const double distance = std::abs(analysis.lines[std::size_t(row.line)].wavelength - wavelength);
        if (distance <= bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace Lines
