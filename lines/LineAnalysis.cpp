/*
 * Takes a measured spectrum and listed lines to a table of named peaks, and that table to a
 * Boltzmann plot. analyse() finds the peaks on the measured axis, settles the axis offset, moves
 * the peaks to the listed axis, divides them by the response and names them; each step needs the
 * peaks as the one before left them. Rows, lines and plot entries refer to each other by index
 * alone, so none of these lists may be sorted or filtered on its own.
 */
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
    // A NaN bound leaves that side open, and a bound beyond the data is pulled in to it: data from
    // 300 nm with a begin of 250 gives 300.
    const std::vector<double> &x = search.x;
    const double first = std::isnan(search.rangeBegin) ? x.front() : std::max(x.front(), search.rangeBegin);
    const double last = std::isnan(search.rangeEnd) ? x.back() : std::min(x.back(), search.rangeEnd);
    std::vector<double> centres;
    for (const Peak &peak : peaks)
        centres.push_back(peak.centre);
    const std::vector<double> r = Fit::responseAt(responseFile, centres, first, last);
    // Value and error are divided by the same number: at a response of 0.5 an area of 10 ± 1
    // becomes 20 ± 2, so its ratio to the error, which weakArea() judges, stays the same.
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        peaks[k].height /= r[k];
        peaks[k].heightError /= r[k];
        peaks[k].area /= r[k];
        peaks[k].areaError /= r[k];
    }
}

// Listed position on the measured axis under an offset.
double measuredAt(double listed, double shift, double stretch, double centre)
{
    // A line listed at 500 with shift 0.1, stretch 0.001 and centre 450 appears at 500 + 0.1 +
    // 0.05 = 500.15. removeOffset() inverts this formula and refine() fits it, so all three must
    // change together.
    return listed + shift + stretch * (listed - centre);
}

// The peaks, moved from the measured axis to the listed one.
void removeOffset(const AxisOffset &offset, std::vector<Peak> &peaks)
{
    // Solves measuredAt() for the listed position: 500.15 with shift 0.1, stretch 0.001 and centre
    // 450 gives (500.15 - 0.1 + 0.45) / 1.001 = 500. A stretch of -1 would make the scale zero.
    const double scale = 1 + offset.stretch;
    for (Peak &peak : peaks) {
        peak.centre = (peak.centre - offset.shift + offset.stretch * offset.centre) / scale;
        peak.centreError /= scale;
        // Widths and errors are differences along the axis, so the shift drops out. The area
        // scales with the width, while the height has no length in it and stays.
        peak.width /= scale;
        peak.widthError /= scale;
        peak.area /= scale;
        peak.areaError /= scale;
    }
}

struct Match
{
    double peak = 0, listed = 0;
};

// Each strong peak with the nearest strong line within the tolerance of its
// place under the offset.
std::vector<Match> matchesAt(const std::vector<double> &peaks, const std::vector<double> &lines, double shift,
                             double stretch, double centre, double tolerance)
{
    std::vector<Match> matches;
    for (double peak : peaks) {
        // The limit starts at the tolerance and shrinks with each closer line, so a line exactly
        // at the tolerance still counts. Nothing marks a line as taken: two peaks close together
        // can both match it.
        double best = tolerance;
        double found = NAN;
        for (double line : lines) {
            const double d = std::abs(peak - measuredAt(line, shift, stretch, centre));
            if (d <= best) {
                best = d;
                found = line;
            }
        }
        if (!std::isnan(found))
            matches.push_back({peak, found});
    }
    return matches;
}

// The shift (and stretch) that fit the matched pairs best, with errors from
// their scatter, or the given stretch held.
void refine(const std::vector<Match> &matches, bool findStretch, AxisOffset &offset)
{
    const double n = double(matches.size());
    // Two pairs fix a straight line exactly and leave no scatter for the errors, so below three
    // the stretch is held. There must be at least one pair, as n divides.
    if (!findStretch || matches.size() < 3) {
        double sum = 0, squares = 0;
        for (const Match &m : matches)
            sum += m.peak - measuredAt(m.listed, 0, offset.stretch, offset.centre);
        // The shift is the mean of what the held stretch leaves over. Remainders of 0.10, 0.12 and
        // 0.14 nm give 0.12, with squares summing to 0.0008 and a standard error of sqrt(0.0008 /
        // 2 / 3) = 0.012. One pair has no scatter, hence NaN.
        offset.shift = sum / n;
        for (const Match &m : matches) {
            const double r = m.peak - measuredAt(m.listed, offset.shift, offset.stretch, offset.centre);
            squares += r * r;
        }
        offset.shiftError = matches.size() > 1 ? std::sqrt(squares / (n - 1) / n) : NAN;
        return;
    }
    // peak - listed = shift + stretch (listed - centre), by least squares.
    double Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    for (const Match &m : matches) {
        // y still contains the whole stretch, so the slope found below replaces the stretch used
        // for matching and is not a correction to it.
        const double x = m.listed - offset.centre, y = m.peak - m.listed;
        Sx += x;
        Sy += y;
        Sxx += x * x;
        Sxy += x * y;
    }
    const double delta = n * Sxx - Sx * Sx;
    // delta is zero when all pairs share one listed wavelength, which leaves the slope
    // undetermined. Written as a negation, the test catches NaN as well.
    if (!(delta > 0))
        return refine(matches, false, offset);
    offset.stretch = (n * Sxy - Sx * Sy) / delta;
    offset.shift = (Sxx * Sy - Sx * Sxy) / delta;
    double squares = 0;
    for (const Match &m : matches) {
        const double r = m.peak - measuredAt(m.listed, offset.shift, offset.stretch, offset.centre);
        squares += r * r;
    }
    const double variance = matches.size() > 2 ? squares / (n - 2) : NAN;
    offset.shiftError = std::sqrt(variance * Sxx / delta);
    offset.stretchError = std::sqrt(variance * n / delta);
    offset.stretchFound = true;
}

// Strong peaks looked at, strong lines looked for, and the largest shift
// tried: the fit's own bound.
constexpr std::size_t strongPeakCount = 12;
constexpr std::size_t strongLineCount = 40;
constexpr double largestShift = 1.0;

} // namespace

AxisOffset findOffset(const std::vector<Peak> &peaks, const std::vector<ListedLine> &lines,
                      const Fit::LineShape &shape, double temperature, double centre, const AxisOffset &given,
                      bool findShift, bool findStretch)
{
    AxisOffset offset = given;
    offset.centre = centre;
    std::vector<const Peak *> strong;
    for (const Peak &peak : peaks)
        if (!weakArea(peak))
            strong.push_back(&peak);
    std::sort(strong.begin(), strong.end(), [](const Peak *a, const Peak *b) { return a->height > b->height; });
    if (strong.size() > strongPeakCount)
        strong.resize(strongPeakCount);
    std::vector<double> peakCentres;
    // With no strong peak these bounds stay infinite, no line passes the window below, and the
    // function ends with the message that no offset was found.
    double lo = INFINITY, hi = -INFINITY;
    for (const Peak *peak : strong) {
        peakCentres.push_back(peak->centre);
        lo = std::min(lo, peak->centre);
        hi = std::max(hi, peak->centre);
    }
    offset.strongPeaks = int(peakCentres.size());
    // Peaks from 400 to 500 nm let in lines from 399 to 501. Keeping only the strongest of them
    // stops a crowded list from matching almost any shift by chance.
    std::vector<std::pair<double, double>> byEmission;
    for (const ListedLine &line : lines)
        if (line.wavelength >= lo - largestShift && line.wavelength <= hi + largestShift)
            byEmission.emplace_back(expectedEmission(line, temperature), line.wavelength);
    std::sort(byEmission.begin(), byEmission.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (byEmission.size() > strongLineCount)
        byEmission.resize(strongLineCount);
    std::vector<double> lineCentres;
    for (const auto &[emission, wavelength] : byEmission)
        lineCentres.push_back(wavelength);

    // Without peaks the sum of the two infinities would be NaN. The width at this one point sets
    // the tolerance for the whole range.
    const double middle = peakCentres.empty() ? centre : 0.5 * (lo + hi);
    const double tolerance = 0.5 * (Fit::lineWidths(middle, shape).fwhm + shape.squareWidth);
    // Every shift that puts one strong peak on one strong line is a candidate.
    struct Candidate
    {
        double shift;
        std::size_t matched;
    };
    std::vector<Candidate> candidates;
    for (double peak : peakCentres)
        for (double line : lineCentres) {
            // Puts this line on this peak under the given stretch; the stretch is not varied in
            // the search. 12 peaks and 40 lines make at most 480 candidates.
            const double shift = peak - measuredAt(line, 0, offset.stretch, centre);
            if (std::abs(shift) <= largestShift)
                candidates.push_back(
                    {shift, matchesAt(peakCentres, lineCentres, shift, offset.stretch, centre, tolerance).size()});
        }
    // Most matches first, and among equals the smallest shift, so the axis moves no further than
    // the peaks call for. The look for a rival further down relies on this order.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.matched != b.matched ? a.matched > b.matched : std::abs(a.shift) < std::abs(b.shift);
    });
    if (!findShift) {
        candidates.clear();
        candidates.push_back(
            {given.shift, matchesAt(peakCentres, lineCentres, given.shift, offset.stretch, centre, tolerance).size()});
    }
    // A candidate is built from one pair, so a single match says nothing about the axis and a
    // second peak has to agree. The given shift and stretch go back unchanged, and analyse() still
    // applies them.
    if (candidates.empty() || candidates.front().matched < 2) {
        offset.message = QStringLiteral("no offset found: fewer than two of the %1 strongest peaks fall on strong "
                                        "listed lines within %2 nm; the axis is taken as it is")
                             .arg(peakCentres.size())
                             .arg(largestShift);
        return offset;
    }
    // The candidates hold only their counts, so the pairs are gathered again for the fit.
    const Candidate best = candidates.front();
    const std::vector<Match> matches = matchesAt(peakCentres, lineCentres, best.shift, offset.stretch, centre, tolerance);
    if (findShift) {
        offset.shiftFound = true;
        refine(matches, findStretch, offset);
    } else if (findStretch) {
        refine(matches, true, offset);
    }
    offset.matched = int(matches.size());
    offset.message = QStringLiteral("from %1 of the %2 strongest peaks on listed lines")
                         .arg(offset.matched)
                         .arg(offset.strongPeaks);
    // Another shift, clear of this one, that explains nearly as many peaks.
    for (const Candidate &other : candidates) {
        // Shifts this close are taken as the same solution. The best candidate itself is skipped
        // here too, at distance zero.
        if (std::abs(other.shift - best.shift) <= 2 * tolerance)
            continue;
        // Against 10 matches a rival needs at least 8.
        if (double(other.matched) >= 0.8 * double(best.matched)) {
            offset.ambiguous = true;
            offset.message += QStringLiteral("; ambiguous: a shift of %1 nm puts %2 of them on listed lines too")
                                  .arg(other.shift, 0, 'f', 3)
                                  .arg(other.matched);
        }
        // The list is sorted by matches, so the first candidate clear of the best is the strongest
        // rival and no later one can beat it.
        break;
    }
    return offset;
}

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
    const double first = std::isnan(input.rangeBegin) ? search.x.front() : std::max(search.x.front(), input.rangeBegin);
    const double last = std::isnan(input.rangeEnd) ? search.x.back() : std::min(search.x.back(), input.rangeEnd);
    AxisOffset offset;
    offset.shift = input.shift;
    offset.stretch = input.stretch;
    // The stretch turns about this point and leaves it in place. A shift and stretch hold only
    // together with their centre, so the same value goes to findOffset() and removeOffset().
    offset.centre = 0.5 * (first + last);
    if (input.findShift || input.findStretch)
        offset = findOffset(peaks.peaks, input.lines, input.shape, input.temperature, offset.centre, offset,
                            input.findShift, input.findStretch);
    // From here on the centres are listed wavelengths: the response is read at these, and
    // identify() can compare them with the lists directly.
    removeOffset(offset, peaks.peaks);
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
    // The line index of each row counts in the list handed over here, so analysis.lines must be
    // the same list in the same order.
    analysis.rows = identify(identifyInput);
    analysis.lines = input.lines;
    analysis.responseApplied = !input.responseFile.isEmpty();
    analysis.offset = offset;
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
        // A blend enters its species with a count of 0. One Fe blend followed by two unblended Cu
        // lines gives Fe 0 and Cu 2, so Cu comes first; ties keep the order of the rows.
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
        // An excluded line keeps its entry with used off, so it still appears in the plot's rows
        // and tables.
        line.used = std::find(selection.excludedRows.begin(), selection.excludedRows.end(), k)
                    == selection.excludedRows.end();
        plot.rows.push_back(k);
        plot.input.lines.push_back(line);
    }
    plot.fit = fitBoltzmann(plot.input);

    plot.unusedReasons.assign(analysis.rows.size(), QString());
    // The order of the tests picks the reason when several hold: a weak peak without a line is
    // reported as weak, and a blend of another species as wrong species.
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
        // The user's choice comes first. An error of zero, NaN or infinity counts as none, and a
        // point the fit left out beyond that is put down to its weak area.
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
    // The map sorts its keys by text, so this list keeps the order in which the reasons were met.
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
    // Starting at the tolerance makes it inclusive. Of rows equally near, such as two peaks on one
    // line, the last wins.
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
