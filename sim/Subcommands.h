#pragma once

#include "OptionList.h"

#include <QString>
#include <QStringList>

#include <vector>

// The runner's work grouped by task: `glimmerline-sim fit FILE ...` is
// `glimmerline-sim --fit FILE ...`, with only the options a fit takes.
struct OptionGroup
{
    const char *title;
    std::vector<const char *> options; // names without the dashes
};

struct Subcommand
{
    const char *name;
    const char *operands;    // "MEASURED" in the usage line; empty when none
    const char *flatOption;  // the first operand becomes --flatOption OPERAND (without operands: the flag
                             // --flatOption); nullptr for none
    const char *summary;
    std::vector<OptionGroup> groups;
    bool fits = false;       // its help lists the fit's parameters and species keys
};

const std::vector<Subcommand> &subcommands();
QStringList commandNames();

struct SubcommandParse
{
    enum class Outcome { Flat, Translated, Help, Refused };
    Outcome outcome = Outcome::Flat;
    const Subcommand *command = nullptr;
    QStringList arguments; // Translated: the same request in the flat form
    QString problem;       // Refused: what is wrong, after "glimmerline-sim COMMAND: "
};

// Flat when arguments[1] is an option (or absent): the flat form is parsed
// as it always was.
SubcommandParse parseSubcommand(const QStringList &arguments, const OptionList &options);

// The command's help: usage, what it does, its options by group with their
// ranges, the options no command claims, then fitHelp for a command that fits.
QString subcommandHelp(const Subcommand &command, const OptionList &options, const QString &fitHelp);
