#pragma once

#include "RunOptions.h"

#include <QTextStream>

// --boltzmann runs in a module of its own, loaded only then, for the same
// reason as the fit: its numerical libraries stay out of other runs' start-up.
extern "C" {
using RunLinesFunction = int (*)(const RunOptions *options, QTextStream *out, QTextStream *err);
}

constexpr const char *runLinesSymbol = "glimmerlineRunBoltzmann";

int runLinesModule(const RunOptions &options, QTextStream &out, QTextStream &err);
