#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCommandLineParser;

// What each numeric option of the runner takes. The command line is checked
// against this table before any value is used, the fit reads its option
// texts (from the runner, the program and Python) with it, and the help can
// list the same ranges from it.
struct NumberOption
{
    enum class Kind {
        Real,     // a finite decimal number
        Whole,    // digits only
        Fraction, // a real number, or a percentage such as 10%
    };
    const char *name; // without the dashes
    const char *what; // "a width in nm": what the value is, for messages and help
    Kind kind;
    double least;
    bool leastIncluded;
    double most; // infinity: no upper bound
    bool mostIncluded;
};

const std::vector<NumberOption> &numberOptions();

// nullptr when name is not a numeric option.
const NumberOption *findNumberOption(const QString &name);

// "above 0 and at most 1e+06", "of 2 or more", "from 1 to 4".
QString rangeText(const NumberOption &option);

bool inRange(const NumberOption &option, double value);

// "pixel_width needs a width in nm above 0 and at most 1000000, not -1", or
// an empty text: a value given by another name, as Python's keywords.
QString valueProblem(const NumberOption &option, double value, const QString &shownName);

// The value, or nothing with problem saying what is wrong, naming the option.
std::optional<double> readNumber(const NumberOption &option, const QString &text, QString *problem);

// Every value given to a numeric option, and every value of the options
// listed in mustHaveText, is checked; the first problem found, or an empty text.
QString numberOptionsProblem(const QCommandLineParser &parser, const QStringList &mustHaveText);
