/*
 * Exports the unmangled function that runLinesModule finds by name.
 */
#include "BoltzmannRunner.h"
#include "LinesModule.h"

extern "C" Q_DECL_EXPORT int glimmerlineRunBoltzmann(const RunOptions *options, QTextStream *out, QTextStream *err)
{
    BoltzmannRunner runner(*options, *out, *err);
    return runner.run();
}
