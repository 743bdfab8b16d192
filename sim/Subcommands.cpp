/*
 * Offers the flat options grouped into commands and translates "glimmerline-sim COMMAND ..." into
 * the equivalent flat command line. One table names each command's operand, the flat option that
 * starts it and the options it takes; parsing, refusals and help all read that table.
 * parseSubcommand sorts the arguments into options and operands, refuses what the command does not
 * take, and returns arguments for the flat parser, which still checks the values. An option that
 * no command lists is accepted by all of them.
 */
#include "Subcommands.h"

#include "NumberOptions.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Names are written without dashes and must match declared options: the help skips a name it
// cannot find, without a message. A group may serve several commands, so a change here changes
// what each of them accepts.
const OptionGroup instrument{"Line list and instrument",
                             {"input", "line-list-path", "lorentzian", "gaussian", "square", "scale-factor",
                              "doppler-temp", "doppler-mass", "config"}};
const OptionGroup rangeAndPixels{"Range and pixels", {"begin", "end", "pixel-width", "wavenumber"}};
// Leaves out pixel-width and wavenumber, so the commands using this group refuse them: "fit
// --pixel-width 0.01" is answered with the hint that simulate takes that option.
const OptionGroup fitRange{"Range (optional: the measured axis gives the pixels)", {"begin", "end"}};
const OptionGroup measuredSpectrum{"Measured spectrum", {"column", "axis-unit", "rows", "frames", "bin-rows"}};
const OptionGroup fitting{"Fit",
                          {"run-name", "temperature", "ev", "vary", "robust", "integration", "quiet", "verbose",
                           "baseline", "slope", "scale", "shift", "stretch", "keep-zeros"}};
const OptionGroup severalSpecies{"Several species and molecules",
                                {"species", "rotational-temperature", "vibrational-temperature"}};
const OptionGroup laboratory{"Response, weights and exclusions",
                             {"response", "weights", "gain", "read-noise", "exclude", "saturation"}};
const OptionGroup lineData{"Line data", {"line-data-uncertainty", "default-line-uncertainty", "seed"}};
const OptionGroup manySpectra{"Many spectra", {"spectra", "part", "each-report"}};

// Three shapes occur. A null flat option (simulate) means the flat form's default action, a flat
// option with an operand text (fit) takes that operand as its value, and a flat option with an
// empty operand text (line-lists) is a mere flag. The closing true marks the commands whose help
// ends with the extra text about fitting.
std::vector<Subcommand> makeSubcommands()
{
    return {
        {"simulate", "", nullptr,
         "Runs the four temperature panels of a simulation, as the desktop program does, and writes the same "
         "spectrum and diagnostic files.",
         {{"Panels", {"run-name", "temperature", "ev", "model", "shifts", "quiet"}}, instrument, rangeAndPixels}},
        {"fit", "MEASURED", "fit",
         "Fits the model to the measured spectrum in MEASURED, starting from --temperature, and writes "
         "NAME_fit.json and NAME_fit.dat.",
         {fitting, instrument, fitRange, measuredSpectrum, severalSpecies, laboratory, lineData},
         true},
        {"batch", "MEASURED...", "fit",
         "Fits every selected spectrum of every file with the same options, on every core, into NAME_batch.csv "
         "(--spectra all unless given).",
         {fitting, manySpectra, instrument, fitRange, measuredSpectrum, severalSpecies, laboratory, lineData},
         true},
        {"lines", "MEASURED", "boltzmann",
         "Finds the peaks of a measured spectrum, names them from the line lists and makes the Boltzmann plot; "
         "writes NAME_lines.csv, NAME_boltzmann.csv and NAME_boltzmann.json.",
         {{"Lines", {"run-name", "temperature", "ev", "extra-list", "boltzmann-species", "exclude-line",
                     "energy-calibrated", "peak-threshold", "response", "shift", "stretch"}},
          measuredSpectrum, instrument, fitRange}},
        {"convert", "FILE", "convert",
         "Writes what the reader reads from a measured spectrum or camera file as CSV.",
         {{"Conversion", {"output", "axis-unit", "rows", "frames", "bin-rows", "quiet"}}}},
        {"import-nist", "EXPORT", "import-nist",
         "Turns a NIST ASD lines export into a line-list file.",
         {{"Import", {"output", "spectrum", "min-nm", "max-nm"}}}},
        {"make-response", "LAMP", "make-response",
         "Makes a response file from a calibration lamp's measured spectrum and its certified radiance.",
         {{"Response", {"lamp-radiance", "output", "response-smoothing", "gaussian"}}}},
        {"merge", "NAME", "merge-batch",
         "Joins the parts NAME_batch.part-I-of-N.csv of a batch into NAME_batch.csv.",
         {{"Merge", {"quiet"}}}},
        {"line-lists", "", "line-lists",
         "Prints every line list and database found in the line-list folders: name, species, range, lines, file "
         "and source.",
         {{"Folders", {"line-list-path"}}}},
    };
}

// Commands come back in table order, each at most once; an empty list means the option is
// unclaimed. The name "fit" gives fit and batch, because both start through --fit.
QStringList claimedBy(const QString &name)
{
    QStringList commands;
    for (const Subcommand &command : subcommands()) {
        // The starting option counts as claimed too. Otherwise --fit would be unclaimed and appear
        // among the other options of each command.
        if (command.flatOption && name == QLatin1String(command.flatOption)
            && !commands.contains(QLatin1String(command.name)))
            commands << QString::fromLatin1(command.name);
        for (const OptionGroup &group : command.groups)
            for (const char *option : group.options)
                if (name == QLatin1String(option) && !commands.contains(QLatin1String(command.name)))
                    commands << QString::fromLatin1(command.name);
    }
    return commands;
}

// Looks at the groups only; parseSubcommand has already dealt with the command's own flat option
// when it asks.
bool claims(const Subcommand &command, const QString &name)
{
    for (const OptionGroup &group : command.groups)
        for (const char *option : group.options)
            if (name == QLatin1String(option))
                return true;
    return false;
}

// Options no command lists are taken by every command, so that a new option
// works in both forms from the start.
QStringList unclaimedOptions(const OptionList &options)
{
    static const QSet<QString> general{QStringLiteral("help"), QStringLiteral("help-all"), QStringLiteral("version")};
    QStringList names;
    // The last of an option's names stands for it here and in the help, so a short alias has to be
    // declared before the long name.
    for (const QCommandLineOption &option : options.options) {
        const QString name = option.names().last();
        if (!general.contains(name) && claimedBy(name).isEmpty())
            names << name;
    }
    return names;
}

// Exact match, case included; abbreviations are not recognised. Returns nullptr for an unknown
// name.
const Subcommand *findCommand(const QString &name)
{
    for (const Subcommand &command : subcommands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

// Reduces a token to the bare option name: "--begin=300" becomes "begin". Apart from -h and -v,
// two leading characters are cut, so "-begin" becomes "egin" and is refused as unknown.
QString optionName(const QString &token)
{
    if (token == QLatin1String("-h"))
        return QStringLiteral("help");
    if (token == QLatin1String("-v"))
        return QStringLiteral("version");
    return token.mid(2).section(QLatin1Char('='), 0, 0);
}

// command is null when the command word itself was not recognised, so a caller has to test it
// before using it.
SubcommandParse refused(const Subcommand *command, const QString &problem)
{
    SubcommandParse result;
    result.outcome = SubcommandParse::Outcome::Refused;
    result.command = command;
    result.problem = problem;
    return result;
}

// Breaks text at blanks so that lines end by column width, with continuation lines indented. The
// first line is not indented, because the caller has already written up to that column. With
// indent 34 and width 100, a line that has reached column 64 still takes a word of 35 characters
// (64 + 1 + 35 = 100) but not one of 36.
QString wrapped(const QString &text, int indent, int width)
{
    QString out;
    int column = indent;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The test column > indent keeps a word longer than the whole line from causing an empty
        // line; it is written uncut.
        if (column > indent && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (column > indent) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += int(word.size());
    }
    return out;
}

// The flat form's descriptions say "With --fit: ..."; within the command
// that is --fit, that goes without saying.
QString withinCommand(QString description, const char *flatOption)
{
    if (!flatOption)
        return description;
    // Accepts the option alone or paired with one other, on either side: for lines, "With --fit or
    // --boltzmann: " is removed just as "With --boltzmann: " is. A description that mentions the
    // option elsewhere is left alone.
    const QRegularExpression with(QStringLiteral("^With (--[a-z-]+ or )?--%1( or --[a-z-]+)?: ").arg(QLatin1String(flatOption)));
    const QRegularExpressionMatch match = with.match(description);
    if (!match.hasMatch())
        return description;
    description.remove(0, match.capturedLength());
    // A description consisting of the prefix alone is empty by now and has no first letter to
    // change.
    if (!description.isEmpty())
        description[0] = description[0].toUpper();
    return description;
}

QString optionHelp(const QCommandLineOption &option, const char *flatOption = nullptr)
{
    const QString name = option.names().last();
    QString left = QStringLiteral("  --") + name;
    if (!option.valueName().isEmpty())
        left += QStringLiteral(" <%1>").arg(option.valueName());
    QString description = withinCommand(option.description(), flatOption);
    // The range comes from the entry in the number table, so the help does not repeat limits by
    // hand.
    if (const NumberOption *number = findNumberOption(name))
        description += QStringLiteral(" Takes %1, %2.").arg(QLatin1String(number->what), rangeText(*number));
    constexpr int column = 34;
    constexpr int width = 100;
    // At least two blanks separate the option from its description: a left part of up to 32
    // characters is padded to column 34, a longer one gets a line of its own. "  --begin <NM>" has
    // 14 characters and is padded.
    QString line = left.size() + 2 > column ? left + QLatin1Char('\n') + QString(column, QLatin1Char(' '))
                                            : left.leftJustified(column);
    return line + wrapped(description, column, width) + QLatin1Char('\n');
}

} // namespace

// Built once and never changed, so the pointers that findCommand and SubcommandParse hand out stay
// valid until the program ends.
const std::vector<Subcommand> &subcommands()
{
    static const std::vector<Subcommand> commands = makeSubcommands();
    return commands;
}

QStringList commandNames()
{
    QStringList names;
    for (const Subcommand &command : subcommands())
        names << QString::fromLatin1(command.name);
    return names;
}

// A first argument that is missing or starts with a dash means the flat form, and the default
// result is returned. Otherwise the first word has to be a command.
SubcommandParse parseSubcommand(const QStringList &arguments, const OptionList &options)
{
    if (arguments.size() < 2 || arguments[1].startsWith(QLatin1Char('-')))
        return {};
    const Subcommand *command = findCommand(arguments[1]);
    if (!command)
        return refused(nullptr, QStringLiteral("glimmerline-sim: unknown command '%1'; the commands are %2.")
                                    .arg(arguments[1], commandNames().join(QStringLiteral(", "))));
    const QString prefix = QStringLiteral("glimmerline-sim %1: ").arg(QLatin1String(command->name));
    // Worked out once before the loop, since it searches the whole command table for each declared
    // option.
    const QStringList everywhere = unclaimedOptions(options);

    QStringList rest;     // the arguments after the command, operands left out of firstOperand
    QStringList operands;
    // An index into rest, not into arguments; it stays -1 until an operand is seen.
    int firstOperand = -1;
    bool help = false;
    bool spectraGiven = false;
    bool onlyOperands = false;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &token = arguments[i];
        // A single "-" counts as an operand, and so does everything after "--", even if it starts
        // with a dash.
        const bool isOption = !onlyOperands && token.startsWith(QLatin1Char('-')) && token.size() > 1;
        if (!isOption) {
            if (firstOperand < 0)
                firstOperand = int(rest.size());
            operands << token;
            rest << token;
            continue;
        }
        rest << token;
        if (token == QLatin1String("--")) {
            onlyOperands = true;
            continue;
        }
        const QString name = optionName(token);
        // The loop goes on after --help, so a wrong option later in the line is still refused. The
        // operand checks below are skipped, which lets "fit --help" work without a file.
        if (name == QLatin1String("help")) {
            help = true;
            continue;
        }
        const QCommandLineOption *option = options.find(name);
        if (!option)
            return refused(command, prefix + QStringLiteral("unknown option '%1'.").arg(token));
        // The operand already becomes this option's value, so giving the option as well would set
        // it twice.
        if (command->flatOption && name == QLatin1String(command->flatOption))
            return refused(command, prefix + QStringLiteral("give %1 as the operand, without --%2.")
                                                 .arg(QLatin1String(command->operands), name));
        // takers is not empty here: the option is declared, and were it claimed by no command it
        // would be in everywhere.
        if (!claims(*command, name) && !everywhere.contains(name)) {
            const QStringList takers = claimedBy(name);
            return refused(command, prefix + QStringLiteral("--%1 is not an option of %2; %3 %4 it.")
                                                 .arg(name, QLatin1String(command->name),
                                                      takers.join(QStringLiteral(" and ")),
                                                      takers.size() > 1 ? QStringLiteral("take")
                                                                        : QStringLiteral("takes")));
        }
        // Remembered because a second --spectra added later would win over the user's, the parser
        // returning the last value.
        spectraGiven = spectraGiven || name == QLatin1String("spectra");
        if (option->valueName().isEmpty() || token.contains(QLatin1Char('=')))
            continue;
        // The count of refits may be left out; then the next option follows.
        const bool optionalValue = name == QLatin1String("line-data-uncertainty");
        // The next token is taken as the value even if it starts with a dash, so "--shift -0.1"
        // works and the value is not counted as an operand. For "--line-data-uncertainty --seed 3"
        // nothing is taken, and --seed is read as an option of its own.
        if (i + 1 < arguments.size() && !(optionalValue && arguments[i + 1].startsWith(QLatin1String("--"))))
            rest << arguments[++i];
    }

    SubcommandParse result;
    result.command = command;
    if (help) {
        result.outcome = SubcommandParse::Outcome::Help;
        return result;
    }
    const bool many = QLatin1String(command->name) == QLatin1String("batch");
    if (!command->flatOption && !operands.isEmpty())
        return refused(command, prefix + QStringLiteral("takes no operand, not '%1'.").arg(operands.first()));
    // An empty operand text beside a flat option marks a command that is only a switch, such as
    // line-lists.
    const bool flagCommand = command->flatOption && !*command->operands;
    if (flagCommand && !operands.isEmpty())
        return refused(command, prefix + QStringLiteral("takes no operand, not '%1'.").arg(operands.first()));
    if (command->flatOption && !flagCommand && operands.isEmpty())
        return refused(command, prefix + QStringLiteral("needs %1.").arg(QLatin1String(command->operands)));
    // Only batch may have several operands; fit gets its own message, pointing to batch.
    if (command->flatOption && !many && operands.size() > 1) {
        const bool fit = QLatin1String(command->name) == QLatin1String("fit");
        return refused(command, prefix + (fit ? QStringLiteral("takes one measured file; several are a batch "
                                                                "(glimmerline-sim batch).")
                                              : QStringLiteral("takes one %1, not also '%2'.")
                                                    .arg(QLatin1String(command->operands), operands[1])));
    }

    // Example: "glimmerline-sim fit --begin 300 a.dat" leaves --begin, 300 and a.dat in rest with
    // firstOperand 2, and becomes "glimmerline-sim --fit a.dat --begin 300".
    result.outcome = SubcommandParse::Outcome::Translated;
    result.arguments << arguments[0];
    if (flagCommand) {
        result.arguments << QStringLiteral("--") + QLatin1String(command->flatOption);
    } else if (command->flatOption) {
        // The checks above guarantee an operand here, so firstOperand is a valid index. It is
        // copied first and then removed from rest, or the file would be passed twice. The further
        // files of a batch stay in rest as positional arguments, which the flat form accepts after
        // --fit.
        result.arguments << QStringLiteral("--") + QLatin1String(command->flatOption) << rest[firstOperand];
        rest.removeAt(firstOperand);
    }
    result.arguments << rest;
    if (many && !spectraGiven)
        result.arguments << QStringLiteral("--spectra") << QStringLiteral("all");
    return result;
}

// Built from the same groups that parseSubcommand checks against, so the help lists what the
// command accepts.
QString subcommandHelp(const Subcommand &command, const OptionList &options, const QString &fitHelp)
{
    QString text = QStringLiteral("Usage: glimmerline-sim %1%2 [options]\n")
                       .arg(QLatin1String(command.name),
                            *command.operands ? QStringLiteral(" ") + QLatin1String(command.operands) : QString());
    text += wrapped(QString::fromLatin1(command.summary), 0, 100) + QStringLiteral("\n");
    for (const OptionGroup &group : command.groups) {
        text += QStringLiteral("\n%1:\n").arg(QLatin1String(group.title));
        for (const char *name : group.options)
            if (const QCommandLineOption *option = options.find(QLatin1String(name)))
                text += optionHelp(*option, command.flatOption);
    }
    text += QStringLiteral("\nOther options:\n");
    // find() cannot return null here, since the names were just collected from the same list. No
    // flat option is passed, so these descriptions keep their "With --fit: " opening.
    for (const QString &name : unclaimedOptions(options))
        text += optionHelp(*options.find(name));
    // Described by hand because help is added to the parser and is not in the option list.
    text += optionHelp(QCommandLineOption(QStringLiteral("help"), QStringLiteral("Shows this help.")));
    if (command.fits && !fitHelp.isEmpty())
        text += QLatin1Char('\n') + fitHelp;
    return text;
}
