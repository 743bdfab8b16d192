#pragma once

#include "Fit.h"

#include <QString>
#include <QStringList>

#include <limits>

// The fit's options as the user typed them (the form's fields and the fit
// options of glimmerline-sim), turned into a problem: one builder for the
// runner, the batch and the Python module.
namespace Fit {

struct ProblemText
{
    // The form: the line list and the instrument. Empty means the default.
    QString inputFile; // may be empty when species are given
    double temperature = std::numeric_limits<double>::quiet_NaN(); // K, the form's start; NaN: none given
    QString gaussian;
    QString lorentzian;
    QString square;
    QString scaleFactor; // the start broadening
    QString dopplerTemp;
    QString dopplerMass;
    QString begin;
    QString end;
    // The fit's own options.
    QString vary = QStringLiteral("temperature,scale,baseline");
    bool robust = false;
    int column = 2;
    // FILE[,name=NAME][,temperature=K|@NAME][,doppler-mass=AMU][,doppler-temp=K][,broadening=X], and for a
    // molecular list [,rotational-temperature=K][,vibrational-temperature=K|@rotational]
    QStringList species;
    // A molecular line list's starts without species: K, or @rotational to tie T_vib to T_rot.
    QString rotationalTemperature;
    QString vibrationalTemperature;
    // "free": every v' of a molecular species its own population, in place of its scale and T_vib.
    QString vibrationalPopulations;
    QString response;
    QString weights;
    QString gain;
    QString readNoise;
    QStringList exclusions; // A-B in nm
    QString saturation;
    QString lineDataRuns; // empty: no line-data refits
    QString defaultLineUncertainty; // 0.1 or 10%
    QString seed;
    QString integration;
    // The plasma: the start electron density (m^-3), a Stark table, the
    // electron temperature of its widths, the neutral gas.
    QString electronDensity;
    // Start values when varied, held values when not; empty: the defaults
    // (scale 1, baseline and slope 0, shift and stretch 0).
    QString baseline;
    QString slope;
    QString scale; // every species' scale
    QString shift; // nm, within the shift's bounds
    QString stretch;
    bool keepZeros = false;
    QString starkTable;
    QString electronTemperature;
    QString pressure;
    QString perturberMass;
    QString perturberPolarizability;
};

// A key of a --species text: what it sets, for the help and the messages.
struct SpeciesKey
{
    const char *name;
    const char *valueName;
    const char *description;
};
const std::vector<SpeciesKey> &speciesKeys();

// Everything but the measured spectrum. A species whose line list carries
// split energies gets two temperatures. Throws InputError naming the option
// and the text that is wrong, Error for an unknown parameter in vary.
Problem problemFromText(const ProblemText &text);

} // namespace Fit
