#pragma once

#include "OptionList.h"
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCommandLineParser;

// --boltzmann: find, name and measure the lines of a measured spectrum and
// draw the Boltzmann plot instead of running the panels.
struct BoltzmannRequest
{
    QString measuredFile;
    int column = 2;                     // of the intensities in a text file
    QStringList extraLists;             // more line lists to name peaks from
    std::vector<double> excludedLines;  // listed wavelengths, nm
    QString species;                    // empty: the one with most lines
    QString responseFile;               // empty: none
    bool energyForm = false;
    double threshold = 5;
    // The axis offset (nm) and stretch; "auto" finds them from the peaks.
    double shift = 0, stretch = 0;
    bool findShift = false, findStretch = false;
};

void declareBoltzmannOptions(OptionList &options);

struct BoltzmannParse
{
    std::optional<BoltzmannRequest> request;
    QString refusal; // what is wrong with the options
};

// Neither request nor refusal when --boltzmann is not given and none of its
// options are.
BoltzmannParse parseBoltzmannOptions(const QCommandLineParser &parser);
