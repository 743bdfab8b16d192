#pragma once

#include "LineList.h"

#include <vector>

namespace Fit {

// c2 = hc/k in cm K.
constexpr double c2 = 1.438776877;

// How a species' upper states are populated.
enum class PopulationKind {
    OneTemperature,  // g A exp(-c2 (E - E*) / T)
    TwoTemperatures, // g A exp(-c2 (E_v - E_v*) / T_vib) exp(-c2 (E_J - E_J*) / T_rot)
    FreeVibrational, // one amplitude per v', g A exp(-c2 (E_J - E_J*) / T_rot) within it
};

// The weight of each line in a species' line sum, its derivatives by the
// population's temperatures, and the linear column (an amplitude the fit
// solves like a scale) each line belongs to. The temperatures are passed in
// the order the kind names them: T; T_rot, T_vib; T_rot.
class Population
{
public:
    // One temperature with reference energy eRef (cm-1).
    explicit Population(double eRef = 0) : energyRef(eRef) {}
    // Two temperatures, relative to the reference state (E_v*, E_J*).
    static Population twoTemperatures(double vibrationalRef, double rotationalRef);
    // One column per v' in columnVs (ascending); a line of another v' has none.
    static Population freeVibrational(std::vector<int> columnVs, double rotationalRef);

    PopulationKind kind() const { return populationKind; }
    int temperatureCount() const { return populationKind == PopulationKind::TwoTemperatures ? 2 : 1; }
    int columnCount() const { return populationKind == PopulationKind::FreeVibrational ? int(vs.size()) : 1; }
    // The column of a line; -1 when it has none and adds nothing.
    int columnOf(const Line &line) const;
    const std::vector<int> &columnVibrationalLevels() const { return vs; }

    // factor g A times the Boltzmann factors at the temperatures T.
    double weight(const Line &line, double factor, const double *T) const;
    // d weight / d T[p], given the line's weight w at T.
    double derivative(const Line &line, const double *T, int p, double w) const;

    bool operator==(const Population &other) const;

private:
    PopulationKind populationKind = PopulationKind::OneTemperature;
    double energyRef = 0;     // one temperature
    double vibrationalRef = 0;
    double rotationalRef = 0;
    std::vector<int> vs;      // free vibrational populations: v' of each column
};

// The upper state of the line of largest g A among those inside [low, high]
// nm, or in the whole list when none lies inside: a reference at which a
// scale barely moves with the temperatures.
const Line *referenceLine(const std::vector<Line> &lines, double low, double high);

// Whether every line of the list carries the split energies.
bool allMolecular(const std::vector<Line> &lines);

} // namespace Fit
