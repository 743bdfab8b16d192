/*
 * Exports one unmangled C function that picks merge or run, with both outcomes returned as an exit
 * status.
 */
#include "BatchRunner.h"
#include "FitModule.h"
#include "SolverLog.h"

extern "C" Q_DECL_EXPORT int glimmerlineRunBatch(const RunOptions *options, QTextStream *out, QTextStream *err)
{
    Fit::showSolverLog(options->verbose);
    BatchRunner runner(*options, *out, *err);
    return options->many.mergeBatch ? runner.merge() : runner.run();
}
