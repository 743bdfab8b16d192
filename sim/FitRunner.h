#pragma once

#include "RunOptions.h"

#include <QTextStream>

// glimmerline-sim --fit: reads the measured spectrum, fits the model to it,
// writes NAME_fit.json and NAME_fit.dat and prints a summary on out.
class FitRunner
{
public:
    FitRunner(const RunOptions &options, QTextStream &out, QTextStream &err);

    // The process exit status.
    int run();

private:
    const RunOptions &options;
    QTextStream &out;
    QTextStream &err;

    bool writeFile(const QString &fileName, const std::string &contents);
};
