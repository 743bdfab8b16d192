#pragma once

#include "ManySpectraOptions.h"

#include <QByteArray>
#include <QTextStream>

// --convert: what the reader reads from a measured file, as CSV.

// The CSV text of a set: wavelength_nm (or pixel) and one column per
// spectrum headed by its label; every number in its shortest exact form.
QByteArray spectrumSetCsv(const MeasuredSpectrum::SpectrumSet &set);

// Reads, writes the CSV and prints a one-line summary on out unless quiet;
// errors go to err. Returns the exit status.
int runConvert(const ManySpectraOptions &options, bool quiet, QTextStream &out, QTextStream &err);
