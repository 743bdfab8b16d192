#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Fit.h"

#include <string>
#include <vector>

// What a fit returns to Python: the numbers as numpy arrays that own the
// fit's vectors, the report texts as the runner writes them.
struct ParameterValue
{
    std::string name;
    double value = 0;
    double error = 0; // NaN when the data do not determine it
    std::string unit;
    bool varied = false;
    bool atBound = false;
    double errorLineData = 0; // NaN when not computed
};

struct FitResult
{
    bool converged = false;
    bool cancelled = false;
    int iterations = 0;
    int evaluations = 0;
    int points = 0;
    int dof = 0;
    double chi2 = 0;
    double reducedChi2 = 0;
    double seconds = 0;
    std::string message;
    bool adequate = true;
    double noiseRatio = 0;
    std::string adequacyMessage;
    int outliers = 0;
    std::vector<std::string> correlationNames;
    std::vector<std::string> undetermined;
    pybind11::object parameters; // ParameterTable of ParameterValue
    pybind11::list species;      // dicts, with several species
    pybind11::dict speciesModels; // each species' share of the model, by name
    // Free vibrational populations as arrays: species, v, vibrational_energy,
    // relative_population, error; and T_vib of their line per species.
    pybind11::dict vibrationalPopulations;
    pybind11::list populationTemperatures;
    pybind11::array_t<double> correlation, x, measured, model, residual;
    std::string json, summary;
    // The table is written from the arrays when asked for: kept as text it
    // would be the largest part of every result of a long fit_many.
    std::vector<std::string> tableSpecies;
    std::vector<pybind11::array_t<double>> tableShares;
};

// The runner's NAME_fit.dat of the fit.
std::string reportTable(const FitResult &result);

// A finished fit with its report texts, made while the interpreter's lock
// is released.
struct FinishedFit
{
    Fit::Result result;
    std::string json, summary;
};
FinishedFit withReports(Fit::Result &&result);

FitResult toPython(FinishedFit &&finished);

// The results of fit_many as the module's FitResults, a list that is also a table.
pybind11::object toPython(std::vector<FinishedFit> &&finished);

// Declares Parameter, ParameterTable, FitResult and FitResults in the module.
void bindFitResult(pybind11::module_ &module);
