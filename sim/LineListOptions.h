#pragma once

#include "OptionList.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

struct FormInputs;
struct FitRequest;

// --line-list-path DIR (repeatable) and --line-lists.
void declareLineListOptions(OptionList &options);

bool lineListsRequested(const QCommandLineParser &parser);

// The folders searched for line lists named by their stem: --line-list-path,
// GLIMMERLINE_LINE_LISTS, the user's data folder, the installed one.
QStringList lineListFolders(const QCommandLineParser &parser);

// Replaces a --input or species file given by name with the list found in
// the folders. A simulation takes text line lists only. Returns what is
// wrong, or an empty text.
QString findNamedLineLists(const QStringList &folders, bool simulating, FormInputs &inputs, FitRequest *fit);

// glimmerline-sim --line-lists: one line per list found, with its name,
// species, range, number of lines, file and source. The exit status.
int printLineLists(const QStringList &folders, QTextStream &out, QTextStream &err);
