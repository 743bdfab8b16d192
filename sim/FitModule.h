#pragma once

#include "RunOptions.h"

#include <QTextStream>

// --fit runs in a module of its own, loaded only then: the solver and its
// numerical libraries are large, and every other run of glimmerline-sim
// would otherwise load and relocate them at start-up.
extern "C" {
using RunFitFunction = int (*)(const RunOptions *options, QTextStream *out, QTextStream *err);
}

// The name the module exports RunFitFunction under.
constexpr const char *runFitSymbol = "glimmerlineRunFit";

// The batch fit and the merge of its parts, in the same module.
constexpr const char *runBatchSymbol = "glimmerlineRunBatch";

// Loads the module beside the program (or where it is installed) and runs
// the fit; a module that cannot be loaded is reported on err.
int runFitModule(const RunOptions &options, QTextStream &out, QTextStream &err);

// The same for the batch fit (--fit with --spectra, several files or --part)
// and --merge-batch.
int runBatchModule(const RunOptions &options, QTextStream &out, QTextStream &err);
