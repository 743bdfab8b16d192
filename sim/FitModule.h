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

// The fit's parameters and the keys of --species, for the help of the
// commands that fit, from the tables the fit itself uses.
extern "C" {
using FitHelpFunction = void (*)(QString *text);
}
constexpr const char *fitHelpSymbol = "glimmerlineFitHelp";
QString fitHelpText(QTextStream &err);

// Loads the module beside the program (or where it is installed) and runs
// the fit; a module that cannot be loaded is reported on err.
int runFitModule(const RunOptions &options, QTextStream &out, QTextStream &err);

// The same for the batch fit (--fit with --spectra, several files or --part)
// and --merge-batch.
int runBatchModule(const RunOptions &options, QTextStream &out, QTextStream &err);
