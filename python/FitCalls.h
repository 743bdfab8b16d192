#pragma once

#include <pybind11/pybind11.h>

#include "Fit.h"
#include "FitResult.h"
#include "LineLists.h"

#include <QStringList>

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The fit as Python calls it: the interpreter's lock is released while the
// solver works, and Ctrl-C stops it through the fit's cancel flag.
namespace FitCalls {

// The keyword arguments of fit() and fit_many(): the form's as numbers, the
// lab options as the command line's texts, which the fit's builder checks.
struct Options
{
    QString inputFile;      // empty with species
    double temperature = 0; // K, the start value
    double gaussian = 0;    // nm
    double lorentzian = 0;  // nm
    double square = 0;      // nm
    double broadening = 0;
    double dopplerTemp = 300; // K
    double dopplerMass = 14;  // amu
    double shift = 0;         // nm
    QString vary = QStringLiteral("temperature,scale,baseline");
    std::map<std::string, std::pair<double, double>> bounds; // by the fit's parameter names
    bool robust = false;
    double begin = std::numeric_limits<double>::quiet_NaN(); // nm, NaN = the whole axis
    double end = std::numeric_limits<double>::quiet_NaN();
    QStringList species; // SPEC texts as after --species
    QString response;
    QString weights;
    QString gain;
    QString readNoise;
    QStringList exclusions; // A-B
    QString saturation;
    QString lineDataRuns;   // empty: no refits
    QString defaultLineUncertainty;
    QString seed;
    QString integration;
    QString rotationalTemperature;  // K, of a molecular input list; empty: temperature
    QString vibrationalTemperature; // K or @rotational
    QString electronDensity; // m^-3, the start
    QString pressure;        // Pa
    QString starkTable;
    LineLists::Handed handed; // lists read before, by file: not read again
    QString vibrationalPopulations; // free or boltzmann
};

// A parameter name as Python spells it (doppler_temp, oh.doppler_temp) in the
// fit's spelling (doppler-temp, oh.doppler-temp).
std::string parameterName(const std::string &name);

// The problem on the axis x and the intensities y, built as the runner
// builds it. Throws BadValue for a bad option, FileProblem for a line list
// or a response that cannot be read.
Fit::Problem problemFor(const Options &options, std::vector<double> x, std::vector<double> y);

// One fit with the lock released. progress, unless None, is called as
// progress(iteration, chi2) after each iteration; an exception from it, or a
// pending KeyboardInterrupt, stops the fit at its next iteration and is raised.
FinishedFit fitOne(const Fit::Problem &problem, const pybind11::object &progress, const LineLists::Handed &handed);

// The same problem for each row of y (rows of the axis' length, row after
// row in rowMajor), on `threads` threads; the results in row order.
std::vector<FinishedFit> fitMany(const Fit::Problem &problem, const std::vector<double> &rowMajor, std::size_t rows,
                                 int threads, const LineLists::Handed &handed);

} // namespace FitCalls
