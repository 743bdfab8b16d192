#include "FitModule.h"
#include "FitRunner.h"

extern "C" Q_DECL_EXPORT int glimmerlineRunFit(const RunOptions *options, QTextStream *out, QTextStream *err)
{
    FitRunner fitRunner(*options, *out, *err);
    return fitRunner.run();
}
