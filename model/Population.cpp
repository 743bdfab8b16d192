/*
 * Gives a spectral line its weight in a species' sum and turns that weight into slopes by
 * temperature. The factories fix a kind and its reference energies; weight, derivative and
 * columnOf then choose their path by that kind. Call weight first, since derivative only scales
 * its result. weight does not look at columns, so a caller has to drop lines for which columnOf
 * gives -1.
 */
#include "Population.h"

#include <algorithm>
#include <cmath>

namespace Fit {

Population Population::twoTemperatures(double vibrationalRef, double rotationalRef)
{
    Population population;
    population.populationKind = PopulationKind::TwoTemperatures;
    population.vibrationalRef = vibrationalRef;
    population.rotationalRef = rotationalRef;
    return population;
}

Population Population::freeVibrational(std::vector<int> columnVs, double rotationalRef)
{
    Population population;
    population.populationKind = PopulationKind::FreeVibrational;
    // columnOf bisects this list, so it must ascend, and a duplicate would leave a column no line
    // reaches. {2, 0, 2} becomes {0, 2}: v 2 gets column 1, v 1 gets -1.
    std::sort(columnVs.begin(), columnVs.end());
    columnVs.erase(std::unique(columnVs.begin(), columnVs.end()), columnVs.end());
    population.vs = std::move(columnVs);
    population.rotationalRef = rotationalRef;
    return population;
}

int Population::columnOf(const Line &line) const
{
    if (populationKind != PopulationKind::FreeVibrational)
        return 0;
    const auto found = std::lower_bound(vs.begin(), vs.end(), line.v);
    return found != vs.end() && *found == line.v ? int(found - vs.begin()) : -1;
}

// The one-temperature expression is kept exactly as the fit has always
// computed it, so that its numbers do not move by a rounding.
double Population::weight(const Line &line, double factor, const double *T) const
{
    switch (populationKind) {
    case PopulationKind::OneTemperature:
        return factor * line.weight * line.probability * std::exp(-c2 * (line.energy - energyRef) / T[0]);
    case PopulationKind::TwoTemperatures:
        return factor * line.weight * line.probability
               * std::exp(-c2 * ((line.vibrationalEnergy - vibrationalRef) / T[1]
                                 + (line.rotationalEnergy - rotationalRef) / T[0]));
    case PopulationKind::FreeVibrational:
        // No vibrational factor here: the amplitude of the line's column takes its place.
        return factor * line.weight * line.probability * std::exp(-c2 * (line.rotationalEnergy - rotationalRef) / T[0]);
    }
    return 0;
}

// Differentiating the exponent brings down c2 (E - E*) / T^2, so w must come from the same T. With
// E - E* = 1000 and T = 1000 the slope is about 0.00144 w; below the reference it is negative.
// Kinds with one temperature ignore p.
double Population::derivative(const Line &line, const double *T, int p, double w) const
{
    switch (populationKind) {
    case PopulationKind::OneTemperature:
        return w * c2 * (line.energy - energyRef) / (T[0] * T[0]);
    case PopulationKind::TwoTemperatures:
        return p == 0 ? w * c2 * (line.rotationalEnergy - rotationalRef) / (T[0] * T[0])
                      : w * c2 * (line.vibrationalEnergy - vibrationalRef) / (T[1] * T[1]);
    case PopulationKind::FreeVibrational:
        return w * c2 * (line.rotationalEnergy - rotationalRef) / (T[0] * T[0]);
    }
    return 0;
}

bool Population::operator==(const Population &other) const
{
    // References a kind does not use stay zero, so they cannot separate two populations of that
    // kind.
    return populationKind == other.populationKind && energyRef == other.energyRef
           && vibrationalRef == other.vibrationalRef && rotationalRef == other.rotationalRef && vs == other.vs;
}

const Line *referenceLine(const std::vector<Line> &lines, double low, double high)
{
    // The second pass drops the range test, so null means an empty list. Ties keep the earlier
    // line. The result points into lines and is valid only while that vector's elements stay in
    // place.
    for (bool inside : {true, false}) {
        const Line *strongest = nullptr;
        for (const Line &line : lines)
            if ((!inside || (line.wavelength >= low && line.wavelength <= high))
                && (!strongest || line.weight * line.probability > strongest->weight * strongest->probability))
                strongest = &line;
        if (strongest)
            return strongest;
    }
    return nullptr;
}

bool allMolecular(const std::vector<Line> &lines)
{
    // all_of is true for an empty list, hence the separate test.
    return !lines.empty() && std::all_of(lines.begin(), lines.end(), [](const Line &line) { return line.molecular(); });
}

} // namespace Fit
