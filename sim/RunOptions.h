#pragma once

#include "ManySpectraOptions.h"
#include "BoltzmannOptions.h"
#include "NistImportCommand.h"

#include <QString>
#include <QStringList>
#include <optional>

// The form's fields as the user would have filled them in. Texts are passed
// on unchanged; only the temperatures are formed into numbers later.
struct FormInputs
{
    QString wavenumber = QStringLiteral("1");
    QString lorentzian;
    QString gaussian;
    QString begin;
    QString end;
    QString pixelWidth;
    QString square;
    QString scaleFactor;
    QString inputFile;
    QString runName;
    QString dopplerTemp = QStringLiteral("300");
    QString dopplerMass = QStringLiteral("14");
    QStringList temperatures; // panel 1 first; a panel without an entry has an empty field
    bool electronvolt = false;
};

// --fit: fit the model to a measured spectrum instead of running the panels.
struct FitRequest
{
    QString measuredFile;
    QString vary = QStringLiteral("temperature,scale,baseline");
    int column = 2;
    bool robust = false;
    // Texts as given; the fit runner checks them.
    QStringList species;
    QString response;
    QString weights;
    QString gain;
    QString readNoise;
    QStringList exclusions;
    QString saturation;
    QString lineDataRuns; // empty: no line-data refits
    QString defaultLineUncertainty;
    QString seed;
    QString integration;
    QString rotationalTemperature;  // K
    QString vibrationalTemperature; // K or @rotational
    QString electronDensity;
    QString baseline, slope, scale; // start or held values
    QString shift, stretch;         // numbers or "auto"
    bool keepZeros = false;
    QString starkTable;
    QString electronTemperature;
    QString pressure;
    QString perturberMass;
    QString perturberPolarizability;
    QString vibrationalPopulations; // free or boltzmann
};

// --make-response: a response file from a calibration lamp.
struct ResponseRequest
{
    QString lampFile;
    QString radianceFile;
    QString outputFile;
    QString rawOutputFile; // the plain ratio, beside outputFile
    std::optional<double> smoothingNm;
    std::optional<double> instrumentFwhm;
};

struct RunOptions
{
    FormInputs inputs;
    std::optional<FitRequest> fit;
    std::optional<ResponseRequest> makeResponse;
    std::optional<BoltzmannRequest> boltzmann;
    std::optional<int> shiftsPanel;
    // --model exact: the panels draw with the fit's exact model.
    bool exactModel = false;
    bool quiet = false;
    // --verbose: the fit solver's own log lines reach standard error.
    bool verbose = false;
    ManySpectraOptions many;
};

enum ExitStatus { ExitSuccess = 0, ExitRunFailed = 1, ExitUsageError = 2 };

struct ParsedCommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, RefuseUsage, ImportNist, Convert, MergeBatch, ListLineLists };
    Action action = Action::Run;
    RunOptions options;
    NistImportOptions nistImport;
    QString text; // the help or version text, or what is wrong with the command line
    QStringList lineListFolders; // for ListLineLists
};

// Every option of the runner, flat form and commands alike.
const OptionList &runnerOptions();

// arguments[0] is the program name, as in QCoreApplication::arguments().
ParsedCommandLine parseCommandLine(const QStringList &arguments);
