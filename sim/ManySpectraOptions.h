#pragma once

#include "OptionList.h"
#include "SpectrumSet.h"

#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// Options for files with many spectra: --convert, the batch fit
// (--fit FILE... --spectra), its parts for a cluster and their merge.
struct ConvertRequest
{
    QString input;
    QString output;
};

struct ManySpectraOptions
{
    MeasuredSpectrum::SetOptions set;  // --axis-unit, --bin-rows, --rows, --frames
    std::optional<QString> spectra;    // --spectra as given; "all" or a list of labels
    QStringList moreFiles;             // measured files after the one given to --fit
    int partIndex = 0;                 // --part I/N, both from 1; 0 = the whole batch
    int partCount = 0;
    bool eachReport = false;
    std::optional<ConvertRequest> convert;
    std::optional<QString> mergeBatch; // the run name whose parts are joined
    QString fingerprint;               // of the options that decide a batch's rows, the same for all its parts

    // A fit over a set of spectra rather than the single fit of one.
    bool batch() const { return spectra.has_value() || !moreFiles.isEmpty() || partCount > 0 || eachReport; }
};

void declareManySpectraOptions(OptionList &options);

// A digest of a batch's options, whatever their order or form, without --part,
// --quiet and --each-report.
QString batchFingerprint(const QCommandLineParser &parser, const OptionList &options);

// Fills options from the parsed command line; returns what is wrong, or an
// empty text. fitting: --fit was given (positional arguments are its files);
// searchingLines: --boltzmann was given, which reads one spectrum as the fit does.
QString parseManySpectraOptions(const QCommandLineParser &parser, bool fitting, bool searchingLines,
                                ManySpectraOptions &options);
