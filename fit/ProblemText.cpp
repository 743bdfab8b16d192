/*
 * Turns the text of a fit's options into a Problem, and refuses bad input by throwing InputError
 * with a message for the user. problemFromText sets the plain fields, then lets fillParameters
 * build the parameter table, and fillLabOptions and fillPlasmaOptions fill in the rest.
 * fillParameters takes one of two paths: a single line list, or a list of species that
 * parseSpecies reads from text. Both use choosePopulation, which decides from the kind of line
 * list how the levels are populated.
 */
#include "ProblemText.h"

#include "NumberOptions.h"

#include "LineList.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fit {
namespace {

// "name, temperature, ... and broadening": the keys of speciesKeys().
QString speciesKeyList()
{
    QStringList names;
    for (const SpeciesKey &key : speciesKeys())
        names << QString::fromLatin1(key.name);
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

[[noreturn]] void refuse(const QString &message)
{
    throw InputError(message.toStdString());
}

// A field read as the runner's option of that name; empty means the default.
double numberOption(const QString &text, const char *option, double fallback)
{
    // Blank text never reaches the option's rule, so the fallback is not range-checked and may be
    // NaN as a mark for not given.
    if (text.trimmed().isEmpty())
        return fallback;
    // The name must be one the option table knows; the assertion stops a debug build on a
    // misspelled one.
    const NumberOption *rule = findNumberOption(QString::fromLatin1(option));
    Q_ASSERT(rule);
    QString problem;
    const std::optional<double> value = readNumber(*rule, text, &problem);
    if (!value)
        refuse(problem);
    return *value;
}

// One species: the file, then key=value pairs.
struct ParsedSpecies
{
    Species species;
    SpeciesStart start;
    QStringList moleculeKeys; // the two-temperature keys given
};

// T_vib's start, or its tie to T_rot; what names the key in a message.
void readVibrational(const QString &value, const QString &what, Species &species, SpeciesStart &start)
{
    // A leading @ marks a tie. The start temperature is then left untouched, since a tied one has
    // no start of its own to set.
    if (value.startsWith(QLatin1Char('@'))) {
        if (value != QLatin1String("@rotational"))
            refuse(QStringLiteral("%1: vibrational-temperature is tied to '%2', which is no temperature of the species; "
                                  "the only tie is @rotational.")
                       .arg(what, value.mid(1)));
        species.vibrationalTied = true;
        return;
    }
    bool ok = false;
    start.vibrationalTemperature = value.toDouble(&ok);
    if (!ok || !std::isfinite(start.vibrationalTemperature))
        refuse(QStringLiteral("%1: vibrational-temperature needs a number or @rotational, not '%2'.").arg(what, value));
}

// Two temperatures for a molecular list; the two-temperature keys refused on an atomic one.
void choosePopulation(Species &species, const QStringList &moleculeKeys, const QString &what, bool freePopulations)
{
    // The file decides, not the keys: a molecular list gets two temperatures even when no such key
    // was given.
    if (molecularLineListFile(species.lineListFile)) {
        species.population = freePopulations ? PopulationKind::FreeVibrational : PopulationKind::TwoTemperatures;
        return;
    }
    // An atomic list keeps the population the species came with, and only the first offending key
    // is named in the message. freePopulations alone is no ground for refusal here; fillParameters
    // checks that once the whole list is known.
    if (!moleculeKeys.isEmpty())
        refuse(QStringLiteral("%1: %2 needs a molecular line list, with vibrational and rotational energies; %3 is atomic "
                              "and has one temperature.")
                   .arg(what, moleculeKeys.first(), QFileInfo(species.lineListFile).fileName()));
}

// Starts from the defaults and overwrites what the keys give. With
// "ab.csv,temperature=@cd,broadening=2" the file is ab.csv, the name ab, the tie cd and the
// broadening start 2; everything else keeps its default.
ParsedSpecies parseSpecies(const QString &text, const SpeciesStart &defaults, double defaultMass)
{
    // Commas separate the parts, so a file name cannot hold one. split returns at least one part
    // even for empty text, which makes first() valid.
    const QStringList parts = text.split(QLatin1Char(','));
    ParsedSpecies parsed;
    parsed.start = defaults;
    parsed.species.lineListFile = parts.first().trimmed();
    parsed.species.dopplerMass = defaultMass;
    if (parsed.species.lineListFile.isEmpty())
        refuse(QStringLiteral("--species '%1' names no line-list file.").arg(text));
    parsed.species.name = QFileInfo(parsed.species.lineListFile).completeBaseName();
    const auto number = [&](const QString &key, const QString &value) {
        bool ok = false;
        const double result = value.toDouble(&ok);
        if (!ok || !std::isfinite(result))
            refuse(QStringLiteral("--species %1: %2 needs a number, not '%3'.")
                       .arg(parsed.species.lineListFile, key, value));
        return result;
    };
    QStringList keysGiven;
    for (int k = 1; k < parts.size(); ++k) {
        const int equals = parts[k].indexOf(QLatin1Char('='));
        const QString key = parts[k].left(equals).trimmed();
        const QString value = equals < 0 ? QString() : parts[k].mid(equals + 1).trimmed();
        // For a part without an equals sign, left(-1) gave the whole part as key; it is refused
        // here before key is used.
        if (equals < 0 || value.isEmpty())
            refuse(QStringLiteral("--species %1: '%2' is not KEY=VALUE.").arg(parsed.species.lineListFile, parts[k]));
        // A repeated key is refused because the later value would silently replace the earlier
        // one.
        if (keysGiven.contains(key))
            refuse(QStringLiteral("--species %1: %2 is given twice.").arg(parsed.species.lineListFile, key));
        keysGiven << key;
        if (key == QLatin1String("name")) {
            if (value.contains(QLatin1Char('.')))
                refuse(QStringLiteral("--species %1: the name '%2' may not hold a dot.")
                           .arg(parsed.species.lineListFile, value));
            parsed.species.name = value;
        } else if (key == QLatin1String("temperature")) {
            // The tie is kept as a bare name; whether such a species exists cannot be told here,
            // as later ones are not parsed yet.
            if (value.startsWith(QLatin1Char('@')))
                parsed.species.temperatureTie = value.mid(1);
            else
                parsed.start.temperature = number(key, value);
        } else if (key == QLatin1String("rotational-temperature")) {
            parsed.start.rotationalTemperature = number(key, value);
            parsed.moleculeKeys << key;
        } else if (key == QLatin1String("vibrational-temperature")) {
            readVibrational(value, QStringLiteral("--species %1").arg(parsed.species.lineListFile), parsed.species,
                            parsed.start);
            parsed.moleculeKeys << key;
        } else if (key == QLatin1String("doppler-mass")) {
            parsed.species.dopplerMass = number(key, value);
        } else if (key == QLatin1String("doppler-temp")) {
            parsed.start.dopplerTemp = number(key, value);
        } else if (key == QLatin1String("broadening")) {
            parsed.start.broadening = number(key, value);
        } else {
            refuse(QStringLiteral("--species %1: unknown key '%2'; the keys are %3.")
                       .arg(parsed.species.lineListFile, key, speciesKeyList()));
        }
    }
    if (parsed.species.name.isEmpty())
        refuse(QStringLiteral("--species %1 needs a name.").arg(parsed.species.lineListFile));
    return parsed;
}

// "A-B" in nm; the dash after the first character splits them.
std::pair<double, double> parseRange(const QString &text)
{
    // Searching from the second character lets the lower end be negative: "-5-10" splits into -5
    // and 10.
    const int dash = text.indexOf(QLatin1Char('-'), 1);
    bool lowOk = false;
    bool highOk = false;
    const double low = dash > 0 ? text.left(dash).trimmed().toDouble(&lowOk) : 0.0;
    const double high = dash > 0 ? text.mid(dash + 1).trimmed().toDouble(&highOk) : 0.0;
    // Without a dash both flags stay false, so this one test covers a missing dash too. A range
    // with A equal to B is accepted.
    if (!lowOk || !highOk || !std::isfinite(low) || !std::isfinite(high) || !(low <= high))
        refuse(QStringLiteral("--exclude needs a range A-B in nm with A <= B, not '%1'.").arg(text));
    return {low, high};
}

// The table of parameters: one line list, or the species (the form's line
// list first when there is one).
void fillParameters(const ProblemText &text, Problem &problem)
{
    const double gaussian = numberOption(text.gaussian, "gaussian", 0);
    const double lorentzian = numberOption(text.lorentzian, "lorentzian", 0);
    // These starts come from the general options and serve the single list, or each species that
    // gives none of its own.
    SpeciesStart start;
    start.broadening = numberOption(text.scaleFactor, "scale-factor", 0);
    start.dopplerTemp = numberOption(text.dopplerTemp, "doppler-temp", 300);
    start.temperature = text.temperature;
    const QString populations = text.vibrationalPopulations.trimmed();
    if (!populations.isEmpty() && populations != QLatin1String("free") && populations != QLatin1String("boltzmann"))
        refuse(QStringLiteral("--vibrational-populations is free or boltzmann, not '%1'.").arg(text.vibrationalPopulations));
    const bool freePopulations = populations == QLatin1String("free");

    // One line list leaves problem.species empty, and its settings go into the problem itself.
    if (text.species.isEmpty()) {
        Species single;
        single.lineListFile = text.inputFile;
        QStringList moleculeKeys;
        if (!text.rotationalTemperature.trimmed().isEmpty()) {
            bool ok = false;
            start.rotationalTemperature = text.rotationalTemperature.trimmed().toDouble(&ok);
            if (!ok || !(start.rotationalTemperature > 0) || !std::isfinite(start.rotationalTemperature))
                refuse(QStringLiteral("--rotational-temperature needs a temperature in K above zero, not '%1'.")
                           .arg(text.rotationalTemperature));
            moleculeKeys << QStringLiteral("--rotational-temperature");
        }
        if (!text.vibrationalTemperature.trimmed().isEmpty()) {
            readVibrational(text.vibrationalTemperature.trimmed(), QStringLiteral("--vibrational-temperature"), single,
                            start);
            moleculeKeys << QStringLiteral("--vibrational-temperature");
        }
        choosePopulation(single, moleculeKeys, QStringLiteral("--input %1").arg(text.inputFile), freePopulations);
        problem.population = single.population;
        problem.vibrationalTied = single.vibrationalTied;
        problem.parameters = defaultParameters({single}, {start}, gaussian, lorentzian);
    } else {
        std::vector<SpeciesStart> starts;
        // The form's list joins as the first species, before the --species ones. starts grows in
        // step with problem.species, and the loop below relies on the same index in both.
        if (!text.inputFile.isEmpty()) {
            Species first;
            first.lineListFile = text.inputFile;
            first.name = QFileInfo(text.inputFile).completeBaseName();
            first.dopplerMass = problem.dopplerMass;
            choosePopulation(first, {}, first.name, freePopulations);
            problem.species.push_back(first);
            starts.push_back(start);
        }
        for (const QString &one : text.species) {
            ParsedSpecies parsed = parseSpecies(one, start, problem.dopplerMass);
            // Comes after parsing because the keys may stand in any order and the message uses the
            // final name.
            choosePopulation(parsed.species, parsed.moleculeKeys,
                             QStringLiteral("--species %1 (species \"%2\")").arg(parsed.species.lineListFile, parsed.species.name),
                             freePopulations);
            problem.species.push_back(parsed.species);
            starts.push_back(parsed.start);
        }
        // NaN means that neither the species nor the general option gave a temperature. Only a
        // tied species may lack one.
        for (std::size_t s = 0; s < starts.size(); ++s)
            if (std::isnan(starts[s].temperature) && problem.species[s].temperatureTie.isEmpty())
                refuse(QStringLiteral("Species \"%1\" needs a start temperature: temperature= in its "
                                      "--species or --temperature.")
                           .arg(problem.species[s].name));
        // After the check above only tied species can still hold NaN, which would otherwise enter
        // the parameter table.
        for (SpeciesStart &one : starts)
            if (std::isnan(one.temperature))
                one.temperature = 5000; // a tied temperature; its start is its target's
        // The species list is complete only now, so checks across species belong here, ahead of
        // the table built from it.
        checkSpecies(problem.species);
        problem.parameters = defaultParameters(problem.species, starts, gaussian, lorentzian);
    }
    const double density = numberOption(text.electronDensity, "electron-density", 0);
    // Negated so that NaN is refused as well; the range tests further down are written alike.
    if (!(density >= 0))
        refuse(QStringLiteral("--electron-density must be zero or more (m^-3), not '%1'.").arg(text.electronDensity));
    // defaultParameters has to run first in both branches, since the start is written into the
    // entry of that name.
    for (Parameter &parameter : problem.parameters)
        if (parameter.name == "electron-density")
            parameter.start = density;
    // Strips the species' name, so one option reaches each species: --scale 2 sets the start of
    // both ab.scale and cd.scale.
    const auto keyOf = [](const std::string &name) {
        const auto dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    };
    for (const auto &[key, value] : {std::pair<const char *, QString>{"baseline", text.baseline},
                                     {"slope", text.slope}, {"scale", text.scale}}) {
        // Skipping blank text leaves the start that defaultParameters chose, rather than setting
        // it to the fallback of zero.
        if (value.trimmed().isEmpty())
            continue;
        const double start = numberOption(value, key, 0);
        for (Parameter &parameter : problem.parameters)
            if (keyOf(parameter.name) == key)
                parameter.start = start;
    }
    for (const auto &[key, value] : {std::pair<const char *, QString>{"shift", text.shift}, {"stretch", text.stretch}}) {
        if (value.trimmed().isEmpty())
            continue;
        bool ok = false;
        const double start = value.trimmed().toDouble(&ok);
        for (Parameter &parameter : problem.parameters)
            if (parameter.name == key) {
                // The limits are those of the parameter itself, so the test has to wait until it
                // is found. Text that is not a number is refused through ok, and NaN fails both
                // comparisons.
                if (!ok || !(start >= parameter.lower && start <= parameter.upper))
                    refuse(QStringLiteral("--%1 needs a number from %2 to %3, not '%4'.")
                               .arg(QLatin1String(key))
                               .arg(parameter.lower)
                               .arg(parameter.upper)
                               .arg(value));
                parameter.start = start;
            }
    }
    QString vary = text.vary;
    if (freePopulations) {
        // The single-list path records its population in the problem, the other in each species,
        // so both places are looked at.
        const bool anyFree = problem.population == PopulationKind::FreeVibrational
                             || std::any_of(problem.species.begin(), problem.species.end(), [](const Species &one) {
                                    return one.population == PopulationKind::FreeVibrational;
                                });
        if (!anyFree)
            refuse(QStringLiteral("--vibrational-populations free needs a molecular species, a line list with "
                                  "vibrational and rotational energies; this fit has none."));
        // The populations take the place of a molecular species' scale and
        // T_vib, and are always fitted; an atomic species keeps its scale.
        const bool anyScale = std::any_of(problem.parameters.begin(), problem.parameters.end(),
                                          [](const Parameter &parameter) {
                                              // Matches the bare name of a single list, or a
                                              // species' name followed by .scale, which has six
                                              // characters.
                                              const std::string &name = parameter.name;
                                              return name == "scale" || (name.size() > 6 && name.substr(name.size() - 6) == ".scale");
                                          });
        // With no scale left in the table, scale in the vary list would name nothing, so it is
        // dropped: "temperature,scale" becomes "temperature". If an atomic species still has one,
        // the word stays, and other names pass through unchanged.
        QStringList kept;
        for (const QString &name : vary.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!(name.trimmed() == QLatin1String("scale") && !anyScale))
                kept << name;
        vary = kept.join(QLatin1Char(','));
    }
    // Last, because it needs the finished table and the vary list as adjusted above.
    setVaried(problem.parameters, vary);
}

// The Stark table and the neutral gas.
void fillPlasmaOptions(const ProblemText &text, Problem &problem)
{
    problem.starkTableFile = text.starkTable;
    problem.electronTemperature = numberOption(text.electronTemperature, "electron-temperature", 0);
    if (!(problem.electronTemperature >= 0))
        refuse(QStringLiteral("--electron-temperature must be zero or more (K), not '%1'.").arg(text.electronTemperature));
    problem.pressure = numberOption(text.pressure, "pressure", 0);
    if (!(problem.pressure >= 0))
        refuse(QStringLiteral("--pressure must be zero or more (Pa), not '%1'.").arg(text.pressure));
    // The fallback is the value the Problem was built with, so a blank field changes nothing.
    problem.perturberMass = numberOption(text.perturberMass, "perturber-mass", problem.perturberMass);
    if (!(problem.perturberMass > 0))
        refuse(QStringLiteral("--perturber-mass must be above zero (amu), not '%1'.").arg(text.perturberMass));
    problem.perturberPolarizability =
        numberOption(text.perturberPolarizability, "perturber-polarizability", problem.perturberPolarizability);
    if (!(problem.perturberPolarizability >= 0))
        refuse(QStringLiteral("--perturber-polarizability must be zero or more (a0^3), not '%1'.")
                   .arg(text.perturberPolarizability));
}

// Weights, exclusions, saturation, the line data's refits and the integration.
void fillLabOptions(const ProblemText &text, Problem &problem)
{
    problem.responseFile = text.response;
    // Blank and none both leave the weights as the Problem was built.
    if (!text.weights.isEmpty() && text.weights != QLatin1String("none") && text.weights != QLatin1String("poisson"))
        refuse(QStringLiteral("--weights is none or poisson, not '%1'.").arg(text.weights));
    if (text.weights == QLatin1String("poisson"))
        problem.weights = Problem::Weights::Poisson;
    problem.gain = numberOption(text.gain, "gain", 1);
    if (!(problem.gain > 0))
        refuse(QStringLiteral("--gain must be above zero, not '%1'.").arg(text.gain));
    problem.readNoise = numberOption(text.readNoise, "read-noise", 0);
    if (!(problem.readNoise >= 0))
        refuse(QStringLiteral("--read-noise must be zero or more, not '%1'.").arg(text.readNoise));
    // Ranges are kept in the order given and are not merged where they overlap.
    for (const QString &range : text.exclusions)
        problem.exclusions.push_back(parseRange(range));
    // NaN stands for no level given; zero would be a level like any other.
    problem.saturation = numberOption(text.saturation, "saturation", std::numeric_limits<double>::quiet_NaN());

    problem.lineDataRuns = int(numberOption(text.lineDataRuns, "line-data-uncertainty", 0));
    problem.defaultLineUncertainty = numberOption(text.defaultLineUncertainty, "default-line-uncertainty", 0);
    problem.seed = unsigned(numberOption(text.seed, "seed", problem.seed));
    // Blank and fast leave the integration the Problem was built with; the comparison is exact, so
    // Fast is refused.
    if (text.integration == QLatin1String("reference"))
        problem.integration = Integration::Reference;
    else if (!text.integration.isEmpty() && text.integration != QLatin1String("fast"))
        refuse(QStringLiteral("--integration is fast or reference, not '%1'.").arg(text.integration));
}

} // namespace

// Throws InputError at the first option that fails, so the order of the steps decides which of
// several mistakes is reported.
Problem problemFromText(const ProblemText &text)
{
    Problem problem;
    problem.lineListFile = text.inputFile;
    problem.squareWidth = numberOption(text.square, "square", 0);
    // Must be set before fillParameters, which takes it as the mass of each species that gives
    // none.
    problem.dopplerMass = numberOption(text.dopplerMass, "doppler-mass", 14);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks an end of the range that was not given.
    problem.rangeBegin = numberOption(text.begin, "begin", nan);
    problem.rangeEnd = numberOption(text.end, "end", nan);
    problem.robust = text.robust;
    problem.keepZeros = text.keepZeros;
    problem.measuredColumn = text.column;
    fillParameters(text, problem);
    fillLabOptions(text, problem);
    fillPlasmaOptions(text, problem);
    return problem;
}

const std::vector<SpeciesKey> &speciesKeys()
{
    // speciesKeyList takes the names from here, but parseSpecies compares against its own
    // literals, so a new key has to be added in both. Built once at the first call, the list lives
    // until the program ends, so the returned reference stays valid.
    static const std::vector<SpeciesKey> keys{
        {"name", "NAME", "the species' name in its parameters' names, NAME.temperature and so on (default: the "
                         "file's stem)"},
        {"temperature", "K|@NAME", "the start temperature [K], or @NAME to share the temperature of species NAME"},
        {"rotational-temperature", "K", "a molecular list's start rotational temperature [K] (default: temperature)"},
        {"vibrational-temperature", "K|@rotational",
         "a molecular list's start vibrational temperature [K] (default: temperature), or @rotational to tie it "
         "to the rotational one"},
        {"doppler-mass", "AMU", "the emitter's mass for the Doppler width [amu]"},
        {"doppler-temp", "K", "the gas temperature of the Doppler width [K]"},
        {"broadening", "X", "the start of the pressure broadening's scale factor"},
    };
    return keys;
}

} // namespace Fit
