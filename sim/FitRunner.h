#pragma once

#include "Fit.h"
#include "ProblemText.h"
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
    int makeResponse();
    void startFromFoundOffset(const FitRequest &request, Fit::Problem &problem);
};

// The fit's options of a command line as the problem builder takes them;
// the batch fits with the same.
Fit::ProblemText problemText(const RunOptions &options);

// Says on err what the problem's line databases leave out (rows given twice,
// rows without A), once per file.
void reportDroppedRows(const Fit::Problem &problem, QTextStream &err);
