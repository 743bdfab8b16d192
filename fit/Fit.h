#pragma once

#include "ExactModel.h"
#include "FitParameters.h"
#include "ModelError.h"
#include "MeasuredSpectrum.h"
#include "Population.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Fitting temperature and instrument to a measured spectrum with the exact
// line-shape model: widget-free, used by glimmerline-sim and the program.
namespace Fit {

// One line list of a fit of several species.
struct Species
{
    QString name;               // prefix of its parameters; unique
    QString lineListFile;
    double dopplerMass = 14;    // amu
    QString temperatureTie;     // a species whose temperature this one shares; empty for its own
    PopulationKind population = PopulationKind::OneTemperature;
    bool vibrationalTied = false; // two temperatures: T_vib follows T_rot
};

struct Parameter
{
    std::string name;
    double start = 0;
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    bool varied = false;
};

struct Problem
{
    QString lineListFile;            // the program's line-list format
    MeasuredSpectrum::Spectrum measured;
    double squareWidth = 0;          // nm
    double dopplerMass = 14;         // amu
    PopulationKind population = PopulationKind::OneTemperature; // of the line list, without species
    bool vibrationalTied = false;
    double rangeBegin = std::numeric_limits<double>::quiet_NaN(); // nm, NaN = whole axis
    double rangeEnd = std::numeric_limits<double>::quiet_NaN();
    // By name; one that is missing keeps its default, fixed. Without species,
    // the names of parameterNames(); with them, those of parameterNames(species).
    std::vector<Parameter> parameters;
    bool robust = false;
    int measuredColumn = 2;          // for the report only: the column the spectrum was read from

    // Several species: lineListFile and dopplerMass are then not used.
    std::vector<Species> species;
    QString responseFile;            // relative response R(lambda); empty: none
    enum class Weights { Uniform, Poisson } weights = Weights::Uniform;
    double gain = 1;                 // counts per photoelectron, for Poisson weights
    double readNoise = 0;            // counts; 0 = estimated from the data
    std::vector<std::pair<double, double>> exclusions; // nm ranges left out
    double saturation = std::numeric_limits<double>::quiet_NaN(); // counts at or above it are left out
    // Runs of three or more exact zeros (masked or dead pixels, stitched
    // gaps) are no measurement and are left out, unless kept.
    bool keepZeros = false;
    Integration integration = Integration::Fast;

    // Refits with every line's A drawn log-normal within its grade; 0 = none.
    int lineDataRuns = 0;
    double defaultLineUncertainty = 0; // relative, for lines without a grade
    unsigned seed = 1;
    // Threads one fit may use; 0: every core. The numbers do not depend on it.
    int threads = 0;

    // The plasma beside the electron density (a parameter): Stark widths of
    // other lines than hydrogen's from a table, and the neutral gas for the
    // van der Waals widths.
    QString starkTableFile;          // empty: none
    double electronTemperature = 0;  // K, for tabulated Stark widths; 0: each species' start temperature
    double pressure = 0;             // Pa; 0: no van der Waals widths
    double perturberMass = 39.948;   // amu
    double perturberPolarizability = 11.08; // a0^3
};

// Every parameter name of a fit of these species, in report order: the
// shared ones, then NAME.temperature, NAME.scale, ... for each species.
std::vector<std::string> parameterNames(const std::vector<Species> &species);

// Start values of one species.
struct SpeciesStart
{
    double temperature = 5000;   // K; of both temperatures of a molecular species
    double broadening = 0;
    double dopplerTemp = 300;    // K
    // A molecular species' own starts (K); NaN: temperature.
    double rotationalTemperature = std::numeric_limits<double>::quiet_NaN();
    double vibrationalTemperature = std::numeric_limits<double>::quiet_NaN();
};
// Defaults for several species: each temperature and scale varied, the baseline too.
std::vector<Parameter> defaultParameters(const std::vector<Species> &species, const std::vector<SpeciesStart> &starts,
                                         double gaussianFwhm, double lorentzianFwhm);

// Fills the parameters of one line list from form values (temperature in K)
// with the default varied set temperature, scale, baseline and default bounds.
std::vector<Parameter> defaultParameters(double temperatureK, double gaussianFwhm, double lorentzianFwhm,
                                         double broadening, double dopplerTemp);

// Sets the varied flags from a comma-separated list of parameter names; a
// bare species parameter (temperature) names it for every species, and
// temperature names both temperatures of a two-temperature species. Throws
// Error naming an unknown name.
void setVaried(std::vector<Parameter> &parameters, const QString &list);

struct Progress
{
    int iteration = 0;
    double chi2 = 0;
    int evaluations = 0; // of the model so far, the temperature scan's included
};

struct ParameterResult
{
    std::string name;
    double value = 0;
    double error = 0;   // NaN when not determined
    QString unit;
    bool varied = false;
    bool atBound = false;  // ended at one of its bounds
    double errorLineData = std::numeric_limits<double>::quiet_NaN(); // spread from the line data; NaN when not computed
};

// What the fit was asked to do, so that a report can be repeated.
struct FitInputs
{
    QString measuredFile;
    int column = 2;
    QStringList lineListFiles;
    double rangeBegin = std::numeric_limits<double>::quiet_NaN(); // NaN = whole axis
    double rangeEnd = std::numeric_limits<double>::quiet_NaN();
    bool robust = false;
    std::vector<double> dopplerMasses; // amu, per line list
    double squareWidth = 0;
    QString responseFile;              // empty = none
    QString weights = QStringLiteral("none");
    double gain = 1;
    double readNoise = 0;
    std::vector<std::pair<double, double>> exclusions;
    double saturation = std::numeric_limits<double>::quiet_NaN();
    QString integration = QStringLiteral("fast");
    int lineDataRuns = 0;
    double defaultLineUncertainty = 0;
    unsigned seed = 1;
    QString starkTableFile;
    double electronTemperature = 0;
    double pressure = 0;
    double perturberMass = 39.948;
    double perturberPolarizability = 11.08;
};

// Free vibrational populations: one v' of a species, relative to the
// population of its lowest v' in the fit (each at E_J = 0).
struct VibrationalPopulation
{
    QString species;
    int v = 0;
    double vibrationalEnergy = 0; // E_v, cm-1
    double relativePopulation = 0;
    double error = std::numeric_limits<double>::quiet_NaN();
};
// A v' that free populations left out, and why.
struct LeftOutLevel
{
    QString species;
    int v = 0;
    QString reason;
};
// T_vib of the weighted straight line through ln N(v') against E_v.
struct PopulationTemperature
{
    QString species;
    double value = std::numeric_limits<double>::quiet_NaN(); // K
    double error = std::numeric_limits<double>::quiet_NaN();
    int levels = 0;
};

struct Result
{
    bool converged = false;
    bool cancelled = false;
    int iterations = 0;
    int evaluations = 0;
    double seconds = 0;
    int points = 0;
    int dof = 0;
    double chi2 = 0;
    double reducedChi2 = 0;
    std::vector<ParameterResult> parameters;          // all, in report order
    std::vector<std::string> correlationNames;        // the varied ones
    std::vector<std::vector<double>> correlation;
    std::vector<std::string> undetermined;            // varied parameters the data cannot determine
    std::vector<double> x, measured, model;           // the fitted points (residual = measured - model)
    QString message;                                  // why the solver stopped, in words
    // Whether the model explains the data: the residual against the noise
    // seen between neighbouring points, its structure, and the outliers.
    bool adequate = true;
    double noiseRatio = std::numeric_limits<double>::quiet_NaN(); // reduced chi2 over the noise variance
    QString adequacyMessage;                          // empty when adequate
    int outliers = 0;                                 // points the robust loss set aside
    FitInputs inputs;

    std::vector<Species> species;                     // empty for a fit of one line list
    std::vector<std::vector<double>> shares;          // each species' part of the model, with species
    int excludedPoints = 0;                           // in the range, left out by the exclusions
    int saturatedPoints = 0;                          // at or above the saturation level
    int zeroPoints = 0;                               // in runs of exact zeros, left out
    std::vector<std::pair<double, double>> zeroRuns;  // where they are, nm
    int lineDataRuns = 0;                             // refits behind errorLineData
    QStringList warnings;                             // what the user should know, the fit went on

    // With free vibrational populations.
    std::vector<VibrationalPopulation> vibrationalPopulations;
    std::vector<LeftOutLevel> vibrationalLevelsLeftOut;
    std::vector<PopulationTemperature> populationTemperatures;
};

// How far a result can be trusted: converged, every varied parameter
// determined and the model adequate. The runners' exit status follows it.
struct Verdict
{
    bool trusted = false;
    QString label;  // "trusted", "cancelled", "not converged", "undetermined" or "inadequate"
    QString reason; // one sentence; empty when trusted
};
Verdict verdictOf(const Result &result);

// A fit that failed on input that looked sound: the model gave no finite
// values at the fitted parameters. Every other Error is one of the input.
struct RunError : Error { using Error::Error; };

// Throws InputError naming a species without a name among several, two of
// one name, a tie to a missing species or ties in a circle.
void checkSpecies(const std::vector<Species> &species);

// Runs the scan and the local fit. Throws Error (model/line-list failures,
// bad bounds). onProgress is called from the calling thread after each
// iteration; cancel, when set, stops the fit within the model evaluation
// under way, line responses included (Result.cancelled). A cancelled result
// has the last accepted values, no errors, and its points only when they
// cost no new line responses. A store, when given, carries line lists and
// line responses from one fit to the next on the same thread.
class ModelStore;
Result run(const Problem &problem, const std::function<void(const Progress &)> &onProgress = {},
           const std::atomic<bool> *cancel = nullptr, ModelStore *store = nullptr);

std::string reportJson(const Result &result);   // NAME_fit.json content
std::string reportTable(const Result &result);  // NAME_fit.dat content
QString summary(const Result &result);          // the runner's human-readable summary

} // namespace Fit
