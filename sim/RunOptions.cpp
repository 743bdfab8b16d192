/*
 * Declares the runner's options and turns a flat command line into a ParsedCommandLine: either an
 * action with its options filled in, or a refusal with the reason as text. Two tables tie option
 * names to members of FormInputs, and the same tables drive the declaration, the copying of values
 * and the search for a missing input. parseCommandLine first answers the requests that need no
 * simulation inputs (help, version, line lists, conversion, merging, lamp response, NIST import)
 * and returns early for each. What remains is a panel run, a fit or a Boltzmann plot: defaults are
 * overlaid by the configuration file, then by explicit options, and only the combined result is
 * checked for completeness. The first problem found ends the parse.
 */
#include "RunOptions.h"

#include "Subcommands.h"

#include "ConfigFile.h"
#include "FitOptions.h"
#include "FitParameters.h"
#include "LineListOptions.h"
#include "GlimmerlineVersion.h"
#include "NumberOptions.h"
#include "TemperatureText.h"
#include "WholeFile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <array>
#include <cmath>

namespace {

// Upper limit on the number of --temperature values; fewer are accepted, more are refused.
constexpr int panelCount = 4;

// One row ties an option to the form field it fills. The pointer to member lets one loop read or
// write that field in whichever FormInputs it is given.
struct TextOption
{
    // Without the leading dashes. Messages add them, and optionalWhenFitting and firstMissingInput
    // compare this text exactly.
    const char *name;
    const char *valueName;
    const char *description;
    QString FormInputs::*field;
};

// In the order the form checks its required fields, so that the first
// missing one is the one reported.
const std::array<TextOption, 10> requiredOptions{{
    {"wavenumber", "FLAG", "The form's Wavenumber? flag (default 1).", &FormInputs::wavenumber},
    {"lorentzian", "NM", "Lorentzian width of the apparatus profile [nm].", &FormInputs::lorentzian},
    {"gaussian", "NM", "Gaussian width of the apparatus profile [nm].", &FormInputs::gaussian},
    {"begin", "NM", "Beginning of the wavelength range [nm].", &FormInputs::begin},
    {"end", "NM", "Ending of the wavelength range [nm].", &FormInputs::end},
    {"pixel-width", "NM", "Camera pixel width [nm].", &FormInputs::pixelWidth},
    {"square", "NM", "Square width of the apparatus profile [nm].", &FormInputs::square},
    {"scale-factor", "X", "Broadening scale factor.", &FormInputs::scaleFactor},
    {"input", "FILE", "Line-list file.", &FormInputs::inputFile},
    {"run-name", "NAME", "Run name: the base of the spectrum file names, may hold a directory.", &FormInputs::runName},
}};

// Kept out of requiredOptions because FormInputs already holds 300 and 14: firstMissingInput does
// not walk this table, so leaving these options out is no error.
const std::array<TextOption, 2> dopplerOptions{{
    {"doppler-temp", "K", "Doppler temperature [K] (default 300).", &FormInputs::dopplerTemp},
    {"doppler-mass", "AMU", "Doppler mass [amu] (default 14).", &FormInputs::dopplerMass},
}};

// The seven fields a configuration file holds, in its line order.
const std::array<QString FormInputs::*, ConfigFile::fieldCount> configFields{
    &FormInputs::wavenumber, &FormInputs::lorentzian, &FormInputs::gaussian, &FormInputs::begin,
    &FormInputs::end,        &FormInputs::pixelWidth, &FormInputs::square};

// Shared by the declaration and the later lookups, so that the two cannot drift apart:
// QCommandLineParser only warns about an undeclared name and then treats it as not set.
const QString temperatureName = QStringLiteral("temperature");
const QString electronvoltName = QStringLiteral("ev");
const QString configName = QStringLiteral("config");
const QString shiftsName = QStringLiteral("shifts");
const QString quietName = QStringLiteral("quiet");
const QString verboseName = QStringLiteral("verbose");
const QString modelName = QStringLiteral("model");
const QString fitName = QStringLiteral("fit");
const QString varyName = QStringLiteral("vary");
const QString columnName = QStringLiteral("column");
const QString robustName = QStringLiteral("robust");

// With --fit the measured axis gives the range and the pixels.
bool optionalWhenFitting(const char *name)
{
    // These names must match the entries of requiredOptions; renaming one there alone would make
    // it required for a fit again.
    const QString option = QString::fromLatin1(name);
    return option == QLatin1String("begin") || option == QLatin1String("end") || option == QLatin1String("pixel-width");
}

// The value name is what makes QCommandLineParser expect a value; an option declared without one
// is a plain flag.
QCommandLineOption textOption(const TextOption &option)
{
    return QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.description),
                              QString::fromLatin1(option.valueName));
}

// Builds the list behind both the parser and the commands' help. A name may be declared only once:
// the parser warns about a second declaration and keeps the first, and OptionList::find returns
// the first as well.
OptionList declaredOptions()
{
    OptionList options;
    for (const TextOption &option : requiredOptions)
        options.addOption(textOption(option));
    for (const TextOption &option : dopplerOptions)
        options.addOption(textOption(option));
    options.addOption({temperatureName,
                       QStringLiteral("Temperature of the next panel, once per panel in panel order "
                                      "(at most four); an empty text leaves that panel without temperature."),
                       QStringLiteral("T")});
    // No value name, so this is a flag: a number written after it becomes a positional argument,
    // which strayValueProblem explains.
    options.addOption({electronvoltName, QStringLiteral("The panel temperatures are in eV (not the Doppler temperature).")});
    options.addOption({configName,
                       QStringLiteral("Fill the seven configuration fields from FILE first; options given "
                                      "explicitly win."),
                       QStringLiteral("FILE")});
    options.addOption({shiftsName,
                       QStringLiteral("After the four panels, the shift comparison of panel N (1 to 4)."),
                       QStringLiteral("N")});
    options.addOption({quietName, QStringLiteral("Do not print the panels' log lines.")});
    options.addOption({verboseName, QStringLiteral("Let the fit solver's own log lines (a rank-deficient covariance, "
                                                   "for one) reach standard error; without it the summary says in "
                                                   "words what the data do not determine.")});
    options.addOption({modelName,
                       QStringLiteral("classic (default): the panels' grid pipeline and its diagnostic files; "
                                      "exact: each panel's spectrum from the fit's exact line shapes on the "
                                      "requested pixels, with no diagnostic files."),
                       QStringLiteral("MODEL")});
    declareNistImportOptions(options);
    declareBoltzmannOptions(options);
    declareManySpectraOptions(options);
    options.addOption({fitName,
                       QStringLiteral("Fit the model to the measured spectrum in FILE instead of running the "
                                      "panels, starting from the first --temperature; --begin, --end and "
                                      "--pixel-width become optional, and --begin and --end restrict the fit. "
                                      "Writes NAME_fit.json and NAME_fit.dat. Exit status: 0 for an answer "
                                      "to trust (converged, every varied parameter determined, the model "
                                      "adequate), 1 otherwise with the reason on standard error, 2 for bad "
                                      "input."),
                       QStringLiteral("FILE")});
    // Taken from the fit code itself, so that the help text for --vary follows when a parameter is
    // added there.
    QStringList parameters;
    for (const std::string &name : Fit::parameterNames())
        parameters << QString::fromStdString(name);
    options.addOption({varyName,
                       QStringLiteral("Comma-separated parameters the fit varies (default "
                                      "temperature,scale,baseline) out of %1.")
                           .arg(parameters.join(QStringLiteral(", "))),
                       QStringLiteral("LIST")});
    options.addOption({columnName, QStringLiteral("Column of the measured intensities (default 2)."),
                       QStringLiteral("N")});
    options.addOption({robustName, QStringLiteral("Fit with a robust loss, so that spikes do not drag the fit.")});
    declareFitOptions(options);
    declareLineListOptions(options);
    return options;
}

// Help and version are added to the parser alone. They are not in runnerOptions(), so code that
// walks that list has to treat them separately.
void declareOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Runs the four temperature panels of a simulation without a display and writes the same\n"
        "spectrum and diagnostic files as the desktop program, in the same places.\n"
        "Standard output: the panels' log lines. Standard error: the panels' error messages.\n"
        "Exit status: 0 when no panel met an error (a panel without temperature is no error),\n"
        "1 when one did, 2 when the command line is wrong or a required input is missing.\n"
        "The same work is grouped by task in commands, each with its own help:\n"
        "  glimmerline-sim COMMAND --help, COMMAND one of %1.").arg(commandNames().join(QStringLiteral(", "))));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(runnerOptions().options);
}

// The rest of the result keeps its defaults, so a caller has to look at action before using the
// options.
ParsedCommandLine refuse(const QString &reason)
{
    ParsedCommandLine result;
    result.action = ParsedCommandLine::Action::RefuseUsage;
    result.text = reason;
    return result;
}

// Fills what the file holds; a short file leaves the later fields alone.
// Returns what is wrong with the file, or an empty text.
QString applyConfigFile(const QString &fileName, FormInputs &inputs)
{
    // Must run before applyTextOptions, which then overwrites the fields given explicitly. On a
    // problem, the lines before the faulty one are already in inputs; the caller drops the whole
    // result then.
    QString error;
    const std::optional<QStringList> lines = ConfigFile::read(fileName, &error);
    // A reason from the reader is passed on as it is; the general sentence is used only when the
    // reader left none.
    if (!lines)
        return error.isEmpty() ? QStringLiteral("Cannot read the configuration file '%1'.").arg(fileName) : error;
    if (const QString problem = ConfigFile::contentProblem(*lines, fileName); !problem.isEmpty())
        return problem;
    for (int i = 0; i < lines->size(); ++i) {
        QString problem;
        if (const NumberOption *option = findNumberOption(QString::fromLatin1(requiredOptions[i].name));
            option && !readNumber(*option, lines->at(i), &problem))
            return QStringLiteral("Line %1 of %2: %3").arg(i + 1).arg(fileName, problem);
        // The text is stored, not the number that was read, because the form's fields are passed
        // on unchanged.
        inputs.*configFields[i] = lines->at(i);
    }
    return QString();
}

// The array size is a template parameter so that the table of ten and the table of two share one
// loop.
template <std::size_t N>
void applyTextOptions(const QCommandLineParser &parser, const std::array<TextOption, N> &options,
                      FormInputs &inputs)
{
    for (const TextOption &option : options) {
        const QString name = QString::fromLatin1(option.name);
        // An option that was not given leaves the default or the configuration file's value in
        // place. One given with an empty value does overwrite it, and firstMissingInput then
        // reports a required field as empty. When an option is repeated, value() returns the last
        // one.
        if (parser.isSet(name))
            inputs.*option.field = parser.value(name);
    }
}

// Like the form, a field holding only blanks counts as filled.
const TextOption *firstMissingInput(const FormInputs &inputs, bool fitting, bool withSpecies = false)
{
    // Walks the table in order and returns its first empty field, or nullptr when nothing is
    // missing. The pointer refers to the static table, so it stays valid after the call. With
    // fitting set, begin, end and pixel-width may stay empty; withSpecies excuses input as well.
    for (const TextOption &option : requiredOptions) {
        if (fitting && optionalWhenFitting(option.name))
            continue;
        // Each --species brings its own line list.
        if (withSpecies && qstrcmp(option.name, "input") == 0)
            continue;
        if ((inputs.*option.field).isEmpty())
            return &option;
    }
    return nullptr;
}

// Options whose value is a name or a file: an empty one would quietly mean
// the default. The form's fields report themselves as missing or empty, and
// an empty --temperature leaves a panel without temperature.
const QStringList textValueOptions{
    QStringLiteral("config"), QStringLiteral("model"), QStringLiteral("fit"), QStringLiteral("vary"),
    QStringLiteral("species"), QStringLiteral("response"), QStringLiteral("weights"), QStringLiteral("integration"),
    QStringLiteral("make-response"), QStringLiteral("lamp-radiance"), QStringLiteral("output"),
    QStringLiteral("import-nist"), QStringLiteral("spectrum"), QStringLiteral("convert"), QStringLiteral("axis-unit"),
    QStringLiteral("rows"), QStringLiteral("frames"), QStringLiteral("spectra"), QStringLiteral("part"),
    QStringLiteral("merge-batch"), QStringLiteral("boltzmann"), QStringLiteral("extra-list"),
    QStringLiteral("boltzmann-species"), QStringLiteral("exclude"),
    QStringLiteral("rotational-temperature"), QStringLiteral("vibrational-temperature"),
    QStringLiteral("vibrational-populations")};

// After --fit FILE the measured files follow as plain arguments; a number
// there is a value given to an option that takes none, or one too many.
QString strayValueProblem(const QStringList &arguments, const QStringList &positional)
{
    // Example: in "--fit a.dat --robust 5" the flag takes no value, so 5 arrives as a positional
    // argument and the message names --robust. Texts that are not numbers pass as file names, and
    // so does a number when a file of that name exists.
    for (const QString &value : positional) {
        bool isNumber = false;
        value.toDouble(&isNumber);
        if (!isNumber || QFileInfo::exists(value))
            continue;
        // Looked up in the arguments as typed, since the parser's positional list no longer tells
        // what stood before a value. The test at > 0 covers both a value that is not found and one
        // with nothing before it.
        const int at = arguments.indexOf(value);
        const QString before = at > 0 ? arguments[at - 1] : QString();
        // The section drops an attached value, so "--begin=300" is named as --begin in the
        // message.
        if (before.startsWith(QLatin1String("--")))
            return QStringLiteral("'%1' follows %2, which takes no value here; it is not a measured file.")
                .arg(value, before.section(QLatin1Char('='), 0, 0));
        return QStringLiteral("'%1' is not a measured file.").arg(value);
    }
    return QString();
}

// With --wavenumber 0 the panels read --begin and --end as wavenumbers in
// 1/nm, so that 300 to 400 is a range of under a thousandth of a nm; say so
// rather than leave the square width to be blamed.
QString wavenumberRangeProblem(const FormInputs &inputs)
{
    if (inputs.wavenumber.trimmed() != QLatin1String("0"))
        return QString();
    // The texts are converted here only for this check; the fields themselves stay as given.
    const double begin = inputs.begin.toDouble();
    const double end = inputs.end.toDouble();
    const double square = inputs.square.toDouble();
    // A wavenumber k in 1/nm corresponds to the wavelength 1/k. For 300 and 400 this is |0.003333
    // - 0.0025|, about 0.000833 nm, so a square width of 0.1 nm is refused. The absolute value
    // makes the order of begin and end irrelevant. A begin of 0 with a nonzero end gives an
    // infinite width, and nothing is reported here.
    const double width = std::fabs(1 / begin - 1 / end);
    if (square <= width)
        return QString();
    return QStringLiteral("--wavenumber 0 reads --begin and --end as wavenumbers in 1/nm: %1 to %2 /nm spans "
                          "%3 nm, narrower than --square %4 nm. Give --wavenumber 1 for a range in nm.")
        .arg(inputs.begin.trimmed(), inputs.end.trimmed())
        .arg(width, 0, 'g', 3)
        .arg(inputs.square.trimmed());
}

// Every panel would fail on it with the same words and without the reason:
// said once, with the file and what the system reports.
QString unreadableLineList(const QString &fileName)
{
    // Tested before opening, so that a folder is named as one instead of through the system's
    // error text.
    if (QFileInfo(fileName).isDir())
        return QStringLiteral("Cannot read the line list %1: it is a folder.").arg(fileName);
    // Opened only to learn whether it can be read; the destructor closes it again. The content is
    // not looked at, so an empty file passes.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the line list %1: %2.").arg(fileName, file.errorString());
    return QString();
}

} // namespace

// The order of the steps matters: requests that stand alone return before the simulation's inputs
// are asked for, and values are checked before they are converted. A caller gets either an action
// to carry out or RefuseUsage with the reason in text.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    declareOptions(parser);
    // parse() reports an error through its return value, where process() would print it and end
    // the program. The parser sees the arguments as withLineDataCount returns them, while
    // strayValueProblem below gets them as typed.
    if (!parser.parse(withLineDataCount(arguments)))
        return refuse(parser.errorText());

    // Help wins over later checks, so it is shown even when required inputs are missing. An
    // unknown option has already been refused by parse().
    if (parser.isSet(QStringLiteral("help"))) {
        ParsedCommandLine result;
        result.action = ParsedCommandLine::Action::ShowHelp;
        // The usage line names the program, however it was started (for the man page too).
        result.text = parser.helpText().replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                                                QStringLiteral("Usage: glimmerline-sim"));
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        ParsedCommandLine result;
        result.action = ParsedCommandLine::Action::ShowVersion;
        result.text = QStringLiteral("glimmerline-sim %1\n").arg(QLatin1String(glimmerlineVersion));
        return result;
    }
    // Answered before the input checks, because listing the folders needs neither a line list nor
    // a run name.
    if (lineListsRequested(parser)) {
        ParsedCommandLine result;
        result.action = ParsedCommandLine::Action::ListLineLists;
        result.lineListFolders = lineListFolders(parser);
        return result;
    }
    // After --fit FILE, further measured files may follow.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(fitName))
        return refuse(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    // Positional arguments get this far only together with --fit; without it they were refused
    // just above.
    if (const QString problem = strayValueProblem(arguments, parser.positionalArguments()); !problem.isEmpty())
        return refuse(problem);
    // This has to come before the toInt() calls further down, which do not look at whether the
    // conversion succeeded.
    if (const QString problem = numberOptionsProblem(parser, textValueOptions); !problem.isEmpty())
        return refuse(problem);
    ManySpectraOptions manySpectra;
    if (const QString problem = parseManySpectraOptions(parser, parser.isSet(fitName), parser.isSet(QStringLiteral("boltzmann")),
                                                          manySpectra); !problem.isEmpty())
        return refuse(problem);
    // Computed from the parser and the complete option list, before the early return below, so
    // that a merge carries it too.
    manySpectra.fingerprint = batchFingerprint(parser, runnerOptions());
    // Compared as files before anything runs: writing the output would otherwise destroy the
    // measurement being converted.
    if (manySpectra.convert && WholeFile::sameFile(manySpectra.convert->output, manySpectra.convert->input))
        return refuse(QStringLiteral("--output %1 is the file --convert reads; choose another file.")
                          .arg(manySpectra.convert->output));
    // Conversion and merging need none of the form's fields. Their result is built separately, so
    // whatever they use has to be copied here; --quiet, for instance, is otherwise read only
    // further down.
    if (manySpectra.convert || manySpectra.mergeBatch) {
        ParsedCommandLine standalone;
        standalone.action = manySpectra.convert ? ParsedCommandLine::Action::Convert : ParsedCommandLine::Action::MergeBatch;
        standalone.options.many = manySpectra;
        standalone.options.quiet = parser.isSet(quietName);
        return standalone;
    }

    ResponseRequest responseRequest;
    bool makingResponse = false;
    if (const QString problem = parseMakeResponse(parser, &responseRequest, &makingResponse); !problem.isEmpty())
        return refuse(problem);
    // Both files that would be written, the response and the plain ratio beside it, are compared
    // with both files that are read. The second message names --output too, since the ratio's file
    // has no option of its own here.
    for (const QString &input : {responseRequest.lampFile, responseRequest.radianceFile}) {
        if (makingResponse && WholeFile::sameFile(responseRequest.outputFile, input))
            return refuse(QStringLiteral("--output %1 is a file --make-response reads; choose another file.")
                              .arg(responseRequest.outputFile));
        if (makingResponse && WholeFile::sameFile(responseRequest.rawOutputFile, input))
            return refuse(QStringLiteral("The plain ratio %1 beside --output %2 is a file --make-response reads; "
                                         "choose another --output.")
                              .arg(responseRequest.rawOutputFile, responseRequest.outputFile));
    }
    // The action stays Run, its default. What marks this case is that options.makeResponse is set,
    // so the caller has to test that before starting the panels.
    if (makingResponse) {
        ParsedCommandLine standalone;
        standalone.options.makeResponse = responseRequest;
        return standalone;
    }

    // Three outcomes: a refusal, options for an import, or neither, which means that no import was
    // asked for and parsing goes on.
    const NistImportParse import = parseNistImportOptions(parser);
    if (!import.refusal.isEmpty())
        return refuse(import.refusal);
    if (import.options) {
        ParsedCommandLine result;
        result.action = ParsedCommandLine::Action::ImportNist;
        result.nistImport = *import.options;
        return result;
    }

    // From here on the command line describes a panel run, a fit or a Boltzmann plot. options
    // refers into result, so filling it fills what is returned.
    ParsedCommandLine result;
    RunOptions &options = result.options;
    options.many = manySpectra;
    // Applied first so that the two calls below can overwrite it. With a begin of 300 in the file
    // and --begin 350 on the command line, 350 remains.
    if (parser.isSet(configName)) {
        const QString configError = applyConfigFile(parser.value(configName), options.inputs);
        if (!configError.isEmpty())
            return refuse(configError);
    }

    applyTextOptions(parser, requiredOptions, options.inputs);
    applyTextOptions(parser, dopplerOptions, options.inputs);

    // values() keeps the order of the command line, which is the panel order. An empty entry keeps
    // its place, so the temperatures after it still go to their own panels.
    options.inputs.temperatures = parser.values(temperatureName);
    if (options.inputs.temperatures.size() > panelCount)
        return refuse(QStringLiteral("--temperature is given %1 times; there are only %2 panels.")
                          .arg(options.inputs.temperatures.size())
                          .arg(panelCount));
    for (const QString &temperature : options.inputs.temperatures) {
        const QString problem = temperatureProblem(temperature, QStringLiteral("--temperature"));
        if (!problem.isEmpty())
            return refuse(problem);
    }
    options.inputs.electronvolt = parser.isSet(electronvoltName);
    options.quiet = parser.isSet(quietName);
    options.verbose = parser.isSet(verboseName);
    // Without --model the flag keeps its default, false, which is the classic pipeline. The
    // comparison is exact, so "Exact" is refused.
    if (parser.isSet(modelName)) {
        const QString model = parser.value(modelName);
        if (model != QLatin1String("exact") && model != QLatin1String("classic"))
            return refuse(QStringLiteral("--model takes exact or classic, not '%1'.").arg(model));
        options.exactModel = model == QLatin1String("exact");
    }

    if (parser.isSet(shiftsName)) {
        options.shiftsPanel = parser.value(shiftsName).toInt(); // checked with the other numbers
    }

    // The request is built in a local variable and stored in options.fit only after
    // parseFitOptions has accepted it, so the tests of options.fit below see a complete request.
    if (parser.isSet(fitName)) {
        FitRequest fit;
        fit.measuredFile = parser.value(fitName);
        // Copied only when given, so that the defaults in FitRequest (temperature, scale and
        // baseline; column 2) stand otherwise.
        if (parser.isSet(varyName))
            fit.vary = parser.value(varyName);
        if (parser.isSet(columnName))
            fit.column = parser.value(columnName).toInt(); // checked with the other numbers
        fit.robust = parser.isSet(robustName);
        // Only the first --temperature counts as the start value: an empty one followed by 5000 is
        // still refused. Blanks count as empty here, unlike in the form's fields. With --species
        // the start temperature is not demanded at this point.
        if (!speciesGiven(parser)
            && (options.inputs.temperatures.isEmpty() || options.inputs.temperatures.first().trimmed().isEmpty()))
            return refuse(QStringLiteral("--fit needs the start temperature in --temperature."));
        if (const QString problem = parseFitOptions(parser, true, &fit); !problem.isEmpty())
            return refuse(problem);
        options.fit = fit;
    } else {
        // Refused instead of ignored, so that nobody takes a panel run for a robust fit. --column
        // has its own test because --boltzmann reads a measured file as well.
        for (const QString &name : {varyName, robustName})
            if (parser.isSet(name))
                return refuse(QStringLiteral("--%1 is only used with --fit.").arg(name));
        if (parser.isSet(columnName) && !parser.isSet(QStringLiteral("boltzmann")))
            return refuse(QStringLiteral("--%1 is only used with --fit or --boltzmann.").arg(columnName));
        // With no request to fill, only the refusal matters here.
        if (const QString problem = parseFitOptions(parser, false, nullptr); !problem.isEmpty())
            return refuse(problem);
    }

    const BoltzmannParse boltzmann = parseBoltzmannOptions(parser);
    if (!boltzmann.refusal.isEmpty())
        return refuse(boltzmann.refusal);
    // Stays unset when no Boltzmann plot was asked for; the checks below use it as the sign of
    // that mode.
    options.boltzmann = boltzmann.request;
    // The list itself again would make every peak a blend of a line with itself.
    if (options.boltzmann)
        for (const QString &extra : options.boltzmann->extraLists)
            if (WholeFile::sameFile(extra, options.inputs.inputFile))
                return refuse(QStringLiteral("--extra-list %1 is the --input list itself; give another list, or leave "
                                             "--extra-list out.")
                                  .arg(extra));

    // Comes after the configuration file and the options have been merged, since either may supply
    // a field. It also comes before the line-list lookup, so an absent --input is reported as
    // missing and not as a name that was not found.
    if (const TextOption *missing = firstMissingInput(options.inputs, options.fit || options.boltzmann,
                                                          options.fit && !options.fit->species.isEmpty()))
        return refuse(QStringLiteral("One or more inputs are invalid: --%1 is missing or empty.")
                          .arg(QString::fromLatin1(missing->name)));
    // Panels only: a fit or a Boltzmann plot may leave begin and end empty, and there would be no
    // range to judge.
    if (!options.fit && !options.boltzmann)
        if (const QString problem = wavenumberRangeProblem(options.inputs); !problem.isEmpty())
            return refuse(problem);
    // The fit is passed as a pointer to the one inside result, not to the local copy made earlier.
    // This lookup has to precede unreadableLineList, which opens whatever inputFile holds by then.
    if (const QString problem = findNamedLineLists(lineListFolders(parser), !options.fit && !options.boltzmann,
                                                   options.inputs, options.fit ? &*options.fit : nullptr);
        !problem.isEmpty())
        return refuse(problem);
    if (!options.fit && !options.boltzmann)
        if (const QString problem = unreadableLineList(options.inputs.inputFile); !problem.isEmpty())
            return refuse(problem);
    return result;
}

// Built on the first call and then shared, so pointers returned by find() stay valid until the
// program ends. It uses the option names defined above, so it must not be called from another
// file's static initialiser, which might run before they exist.
const OptionList &runnerOptions()
{
    static const OptionList options = declaredOptions();
    return options;
}
