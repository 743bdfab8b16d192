#pragma once

#include "MeasuredSpectrum.h"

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

// The nine parameter names, in this order, as used by --vary, the JSON report and the dialog:
// temperature, scale, baseline, slope, shift, gaussian, lorentzian, broadening, doppler-temp
const std::vector<std::string> &parameterNames();
QString parameterUnit(const std::string &name); // "K", "", "", "1/nm", "nm", "nm", "nm", "", "K"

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
    double rangeBegin = std::numeric_limits<double>::quiet_NaN(); // nm, NaN = whole axis
    double rangeEnd = std::numeric_limits<double>::quiet_NaN();
    std::vector<Parameter> parameters; // all nine, in parameterNames() order
    bool robust = false;
    int measuredColumn = 2;          // for the report only: the column the spectrum was read from
};

// Fills the nine parameters from form values (temperature in K) with the default
// varied set temperature, scale, baseline and default bounds.
std::vector<Parameter> defaultParameters(double temperatureK, double gaussianFwhm, double lorentzianFwhm,
                                         double broadening, double dopplerTemp);

// Sets the varied flags from a comma-separated list of parameter names;
// throws Error naming an unknown name.
void setVaried(std::vector<Parameter> &parameters, const QString &list);

struct Progress
{
    int iteration = 0;
    double chi2 = 0;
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
    std::vector<ParameterResult> parameters;          // all nine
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
};

struct Error : std::runtime_error { using std::runtime_error::runtime_error; };

// Runs the scan and the local fit. Throws Error (model/line-list failures,
// bad bounds). onProgress is called from the calling thread after each
// iteration; cancel, when set, stops the fit at the next iteration (Result.cancelled).
Result run(const Problem &problem, const std::function<void(const Progress &)> &onProgress = {},
           const std::atomic<bool> *cancel = nullptr);

std::string reportJson(const Result &result);   // NAME_fit.json content
std::string reportTable(const Result &result);  // NAME_fit.dat content
QString summary(const Result &result);          // the runner's human-readable summary

} // namespace Fit
