#pragma once

#include "RunOptions.h"

#include <QTextStream>

#include <string>

// glimmerline-sim --boltzmann: names the peaks of a measured spectrum,
// writes NAME_lines.csv, NAME_boltzmann.csv and NAME_boltzmann.json and
// prints the temperature.
class BoltzmannRunner
{
public:
    BoltzmannRunner(const RunOptions &options, QTextStream &out, QTextStream &err);

    // The process exit status.
    int run();

private:
    const RunOptions &options;
    QTextStream &out;
    QTextStream &err;

    bool writeFile(const QString &fileName, const std::string &contents);
};
