#pragma once

#include "OptionList.h"
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

struct FitRequest;
struct ResponseRequest;

// The fit's options beyond --fit, --vary, --column and --robust: several
// species, the response, weights, exclusions and the line data's uncertainty.
void declareFitOptions(OptionList &options);

// --line-data-uncertainty takes its count optionally; the parser needs a value.
QStringList withLineDataCount(QStringList arguments);

// Copies the options as given into fit; texts are checked by the fit runner.
// Without --fit, any of them is refused. Returns what is wrong, or an empty text.
QString parseFitOptions(const QCommandLineParser &parser, bool fitting, FitRequest *fit);

// --make-response LAMP --lamp-radiance TABLE --output FILE. Returns what is
// wrong, or an empty text; request is filled when --make-response is given.
QString parseMakeResponse(const QCommandLineParser &parser, ResponseRequest *request, bool *given);

// With --species, --input and --temperature become optional.
bool speciesGiven(const QCommandLineParser &parser);
