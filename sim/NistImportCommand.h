#pragma once

#include "OptionList.h"
#include "LineListImport.h"

#include <QString>
#include <optional>

class QCommandLineParser;
class QTextStream;

// --import-nist: turns a NIST ASD lines export into a line-list file
// instead of running the panels.
struct NistImportOptions
{
    QString exportPath;
    QString outputPath;
    nist::ImportRequest request;
};

void declareNistImportOptions(OptionList &options);

struct NistImportParse
{
    std::optional<NistImportOptions> options; // set when the import was asked for and its options are sound
    QString refusal;                          // what is wrong with the import's options
};

// An empty result (neither options nor refusal) when the command line asks
// for no import at all.
NistImportParse parseNistImportOptions(const QCommandLineParser &parser);

// Prints the summary on out or the error on err; returns the exit status.
int runNistImport(const NistImportOptions &options, QTextStream &out, QTextStream &err);
