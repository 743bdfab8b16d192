/*
 * Exported entry point for a single fit: sets solver logging from verbose before FitRunner starts,
 * then returns its status.
 */
#include "FitModule.h"
#include "FitRunner.h"
#include "SolverLog.h"

extern "C" Q_DECL_EXPORT int glimmerlineRunFit(const RunOptions *options, QTextStream *out, QTextStream *err)
{
    Fit::showSolverLog(options->verbose);
    FitRunner fitRunner(*options, *out, *err);
    return fitRunner.run();
}
