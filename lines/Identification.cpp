/*
 * Matches measured peaks to listed lines. Candidates within one width of a peak are ranked by
 * their expected emission at the given temperature times their overlap with the peak centre. Peaks
 * then claim lines in rounds, and the lines already taken are withheld from later rounds. A last
 * pass fills one result per peak, in input order, and marks a blend where another unclaimed line
 * contributes enough beside the chosen one.
 */
#include "Identification.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Lines {
namespace {

struct Candidate
{
    int line = -1;
    double score = 0;
    double distance = 0;
};

// The share of a line's peak signal at a distance d from its centre, for a
// profile of the instrument's width: what it would add to a peak there.
double overlap(double d, double fwhm)
{
    // Gaussian that falls to 1/2 at d = fwhm / 2 and to 1/16 at d = fwhm, the farthest distance
    // candidatesFor accepts.
    return std::exp(-4 * std::log(2.0) * (d / fwhm) * (d / fwhm));
}

std::vector<Candidate> candidatesFor(const Peak &peak, const IdentifyInput &input,
                                     const std::vector<double> &emission, const std::vector<int> &taken)
{
    const double fwhm = Fit::lineWidths(peak.centre, input.shape).fwhm + input.shape.squareWidth;
    std::vector<Candidate> candidates;
    for (int i = 0; i < int(input.lines.size()); ++i) {
        const double d = std::abs(input.lines[std::size_t(i)].wavelength - peak.centre);
        if (d > fwhm || emission[std::size_t(i)] <= 0 || std::find(taken.begin(), taken.end(), i) != taken.end())
            continue;
        candidates.push_back({i, emission[std::size_t(i)] * overlap(d, fwhm), d});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        // Strongest contribution first; on equal scores the nearer line wins.
        return a.score != b.score ? a.score > b.score : a.distance < b.distance;
    });
    return candidates;
}

} // namespace

bool weakArea(const Peak &peak)
{
    if (!(peak.area > 0))
        return true;
    // An area must exceed twice its error: 10 ± 5 still counts as weak, 11 ± 5 does not. A zero or
    // non-finite error gives no basis for this test, so a positive area then passes.
    return std::isfinite(peak.areaError) && peak.areaError > 0 && !(peak.area > 2 * peak.areaError);
}

double expectedEmission(const ListedLine &line, double temperature)
{
    // Relative only: upper-level population times transition probability, without the partition
    // function, which is common to lines of one species and cancels in ratios.
    return line.weight * line.probability * std::exp(-Fit::c2 * line.energy / temperature);
}

std::vector<IdentifiedPeak> identify(const IdentifyInput &input)
{
    std::vector<double> emission(input.lines.size());
    double strongest = 0;
    // Taking the first and last centre as the range relies on the peaks being sorted by centre.
    const double lo = input.peaks.empty() ? 0 : input.peaks.front().centre;
    const double hi = input.peaks.empty() ? 0 : input.peaks.back().centre;
    for (std::size_t i = 0; i < input.lines.size(); ++i) {
        emission[i] = expectedEmission(input.lines[i], input.temperature);
        // Only lines within the measured range, widened by 1 on each side, set the reference, so a
        // strong line far outside does not shrink expectedRelative.
        if (input.lines[i].wavelength >= lo - 1 && input.lines[i].wavelength <= hi + 1)
            strongest = std::max(strongest, emission[i]);
    }

    // Each peak takes its best candidate; a line two peaks want goes to the
    // nearer one, and the other peak looks again without it.
    std::vector<int> chosen(input.peaks.size(), -1);
    std::vector<int> taken;
    // A peak that loses its line in every one of the four rounds stays unidentified.
    for (int round = 0; round < 4; ++round) {
        std::map<int, std::vector<std::size_t>> claims;
        for (std::size_t k = 0; k < input.peaks.size(); ++k) {
            if (chosen[k] >= 0 || weakArea(input.peaks[k]))
                continue;
            const std::vector<Candidate> candidates = candidatesFor(input.peaks[k], input, emission, taken);
            if (!candidates.empty())
                claims[candidates.front().line].push_back(k);
        }
        if (claims.empty())
            break;
        // Each peak claims one line per round and each line appears once as a key, so no line goes
        // to two peaks.
        for (const auto &[line, peaks] : claims) {
            const double wavelength = input.lines[std::size_t(line)].wavelength;
            const std::size_t nearest = *std::min_element(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) {
                return std::abs(input.peaks[a].centre - wavelength) < std::abs(input.peaks[b].centre - wavelength);
            });
            chosen[nearest] = line;
            taken.push_back(line);
        }
    }

    std::vector<IdentifiedPeak> result(input.peaks.size());
    for (std::size_t k = 0; k < input.peaks.size(); ++k) {
        IdentifiedPeak &row = result[k];
        row.peak = input.peaks[k];
        row.weakArea = weakArea(row.peak);
        row.line = chosen[k];
        if (row.line < 0)
            continue;
        row.status = Status::Identified;
        row.expectedRelative = strongest > 0 ? emission[std::size_t(row.line)] / strongest : 0;
        // Partners are lines that no other peak explains.
        std::vector<int> others = taken;
        // The peak's own line must stay available here, because its score is the yardstick for the
        // partners.
        others.erase(std::remove(others.begin(), others.end(), row.line), others.end());
        std::vector<Candidate> candidates = candidatesFor(row.peak, input, emission, others);
        const auto own = std::find_if(candidates.begin(), candidates.end(),
                                      [&](const Candidate &c) { return c.line == row.line; });
        const double ownScore = own != candidates.end() ? own->score : 0;
        for (const Candidate &candidate : candidates)
            if (candidate.line != row.line && candidate.score >= input.blendRatio * ownScore)
                row.blendLines.push_back(candidate.line);
        if (!row.blendLines.empty())
            row.status = Status::Blend;
    }
    return result;
}

} // namespace Lines
