#pragma once

#include "Fit.h"
#include "RunOptions.h"

#include <QTextStream>

// glimmerline-sim --fit: reads the measured spectrum, fits the model to it,
// writes NAME_fit.json and NAME_fit.dat and prints a summary on out. Also
// --make-response, which needs the same readers.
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
    // The problem from the options; throws on a bad option.
    void fillProblem(Fit::Problem &problem) const;
    int makeResponse();
};
