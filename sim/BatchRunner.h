#pragma once

#include "RunOptions.h"

#include <QTextStream>

// glimmerline-sim --fit FILE... --spectra: fits every selected spectrum,
// writes NAME_batch.csv (or one part of it), and --merge-batch joins parts.
class BatchRunner
{
public:
    BatchRunner(const RunOptions &options, QTextStream &out, QTextStream &err);

    // The process exit status.
    int run();
    int merge();

private:
    const RunOptions &options;
    QTextStream &out;
    QTextStream &err;
};
