/*
 * Declares the command-line options of the fit and of making a response file, and turns the parsed
 * command line into a FitRequest or ResponseRequest. The options have to be declared, and the raw
 * arguments passed through withLineDataCount, before the parser runs; the parse functions then
 * read its result. Fit values are carried over as text, with checks only on which options may
 * appear together, while the response request also gets numbers and a derived second file name.
 * Problems come back as a message, and an empty message means success.
 */
#include "FitOptions.h"

#include "RunOptions.h"
#include "NumberOptions.h"

#include <QFileInfo>

#include <utility>

namespace {

// Names are kept without the leading dashes, as QCommandLineParser wants them. Declaration, lookup
// and error messages share these constants, so a renamed option stays consistent, except where a
// help text spells the name out.
const QString speciesName = QStringLiteral("species");
const QString responseName = QStringLiteral("response");
const QString weightsName = QStringLiteral("weights");
const QString gainName = QStringLiteral("gain");
const QString readNoiseName = QStringLiteral("read-noise");
const QString excludeName = QStringLiteral("exclude");
const QString saturationName = QStringLiteral("saturation");
const QString lineDataName = QStringLiteral("line-data-uncertainty");
const QString defaultLineName = QStringLiteral("default-line-uncertainty");
const QString seedName = QStringLiteral("seed");
const QString integrationName = QStringLiteral("integration");
const QString electronDensityName = QStringLiteral("electron-density");
const QString baselineName = QStringLiteral("baseline");
const QString slopeName = QStringLiteral("slope");
const QString scaleName = QStringLiteral("scale");
const QString keepZerosName = QStringLiteral("keep-zeros");
const QString starkTableName = QStringLiteral("stark-table");
const QString electronTemperatureName = QStringLiteral("electron-temperature");
const QString pressureName = QStringLiteral("pressure");
const QString perturberMassName = QStringLiteral("perturber-mass");
const QString perturberPolarizabilityName = QStringLiteral("perturber-polarizability");
const QString makeResponseName = QStringLiteral("make-response");
const QString responseSmoothingName = QStringLiteral("response-smoothing");
const QString lampRadianceName = QStringLiteral("lamp-radiance");
// Read by parseMakeResponse but not declared in declareFitOptions. It has to be declared elsewhere
// before parsing, since the parser gives an empty value for a name it does not know.
const QString outputName = QStringLiteral("output");
const QString rotationalName = QStringLiteral("rotational-temperature");
const QString vibrationalName = QStringLiteral("vibrational-temperature");
const QString populationsName = QStringLiteral("vibrational-populations");

// Kept as text because it is pasted into the argument list. The help of --line-data-uncertainty
// repeats the number, so change both together.
const char *defaultLineDataRuns = "200";

} // namespace

// The defaults named in these texts are words only: no default value is handed over with an
// option, so one that is absent reads as an empty text later. Whoever changes a default where it
// is applied has to change the text here too.
void declareFitOptions(OptionList &options)
{
    options.addOption({speciesName,
                       QStringLiteral("With --fit: one more line list in the fit, repeatable: "
                                      "FILE[,name=NAME][,temperature=K|@NAME][,doppler-mass=AMU][,doppler-temp=K]"
                                      "[,broadening=X]. Each species has its own temperature, scale, broadening and "
                                      "Doppler temperature, named NAME.temperature and so on in --vary (a bare "
                                      "temperature means every species'); temperature=@NAME ties it to another's. "
                                      "--input, when given, is one more species. A molecular list (one with "
                                      "vibrational and rotational energies) has NAME.rotational-temperature and "
                                      "NAME.vibrational-temperature in place of NAME.temperature, both started "
                                      "at temperature=K; vibrational-temperature=@rotational ties T_vib to T_rot."),
                       QStringLiteral("SPEC")});
    options.addOption({rotationalName,
                       QStringLiteral("With --fit of a molecular --input list: the start of its rotational "
                                      "temperature in K (default: --temperature)."),
                       QStringLiteral("K")});
    // The value may be a number or the word @rotational, so it has to travel as text;
    // parseFitOptions copies it without looking at it.
    options.addOption({vibrationalName,
                       QStringLiteral("With --fit of a molecular --input list: the start of its vibrational "
                                      "temperature in K (default: --temperature), or @rotational to tie it to the "
                                      "rotational temperature."),
                       QStringLiteral("K|@rotational")});
    options.addOption({populationsName,
                       QStringLiteral("With --fit: free gives every v' of a molecular species its own population, "
                                      "solved as the scale is, in place of its scale and vibrational temperature; "
                                      "the rotational temperature stays shared. boltzmann (the default) keeps T_vib."),
                       QStringLiteral("free|boltzmann")});
    // The one option of the fit that parseFitOptions also lets through without --fit, provided
    // --boltzmann is set.
    options.addOption({responseName,
                       QStringLiteral("With --fit or --boltzmann: the spectrometer's relative response (wavelength nm, "
                                      "response), read like a measured spectrum; the fit's model is multiplied by "
                                      "it, the line areas are divided by it."),
                       QStringLiteral("FILE")});
    options.addOption({weightsName,
                       QStringLiteral("With --fit: poisson weights each point by 1/(max(counts - baseline, 0)/gain + "
                                      "read noise^2); none (the default) weights all alike."),
                       QStringLiteral("none|poisson")});
    options.addOption({gainName, QStringLiteral("With --weights poisson: counts per photoelectron (default 1)."),
                       QStringLiteral("G")});
    options.addOption({readNoiseName,
                       QStringLiteral("With --weights poisson: read noise in counts (default 0: estimated from the "
                                      "scatter between neighbouring points)."),
                       QStringLiteral("COUNTS")});
    options.addOption({excludeName, QStringLiteral("With --fit: leave the range A-B nm out, repeatable."),
                       QStringLiteral("A-B")});
    options.addOption({saturationName, QStringLiteral("With --fit: leave out points at or above COUNTS."),
                       QStringLiteral("COUNTS")});
    // To the parser this option always takes a value. The bare form the help allows works only
    // because withLineDataCount has filled in the count beforehand.
    options.addOption({lineDataName,
                       QStringLiteral("With --fit: refit N times (default 200) with every line's A drawn "
                                      "log-normal within its accuracy grade, and report the spread as each "
                                      "parameter's line-data error."),
                       QStringLiteral("N")});
    options.addOption({defaultLineName,
                       QStringLiteral("With --line-data-uncertainty: the relative uncertainty of A for lines "
                                      "without a grade, as 0.1 or 10% (default 0: exact)."),
                       QStringLiteral("U")});
    options.addOption({seedName, QStringLiteral("With --line-data-uncertainty: the random seed (default 1)."),
                       QStringLiteral("N")});
    options.addOption({integrationName,
                       QStringLiteral("With --fit: how lines are integrated over the pixels: fast (default) or "
                                      "reference."),
                       QStringLiteral("fast|reference")});
    options.addOption({electronDensityName,
                       QStringLiteral("With --fit: the start (or held) electron density in m^-3 (default 0); vary it "
                                      "with --vary ...,electron-density. It gives hydrogen's Balmer lines (H-alpha, "
                                      "H-beta) their Stark widths, and the lines of --stark-table theirs."),
                       QStringLiteral("M-3")});
    options.addOption({baselineName,
                       QStringLiteral("With --fit: the baseline in counts, the start when varied, held there when "
                                      "not (default 0): a known dark level."),
                       QStringLiteral("COUNTS")});
    options.addOption({slopeName,
                       QStringLiteral("With --fit: the baseline's slope per nm, the start when varied, held when not "
                                      "(default 0)."),
                       QStringLiteral("PER-NM")});
    options.addOption({scaleName,
                       QStringLiteral("With --fit: the scale (every species'), the start when varied, held when not "
                                      "(default 1)."),
                       QStringLiteral("X")});
    // No value name here, which makes it a plain switch: parseFitOptions asks isSet() for it
    // instead of reading a value.
    options.addOption({keepZerosName,
                       QStringLiteral("With --fit: keep runs of three or more exact zeros (masked or dead pixels, "
                                      "stitched gaps) as data; by default they are left out and said.")});
    options.addOption({starkTableName,
                       QStringLiteral("With --fit: Stark widths and shifts of other lines, a comma-separated table "
                                      "with the columns wavelength, species, width, shift (nm), n_ref (m^-3), T_ref "
                                      "(K) and exponent; widths and shifts grow linearly with the density, widths as "
                                      "(T_e/T_ref)^exponent with the temperature."),
                       QStringLiteral("FILE")});
    options.addOption({electronTemperatureName,
                       QStringLiteral("With --stark-table: the electron temperature of the tabulated widths in K "
                                      "(default: each species' start temperature)."),
                       QStringLiteral("K")});
    options.addOption({pressureName,
                       QStringLiteral("With --fit: the neutral gas's pressure in Pa, for van der Waals widths of "
                                      "atomic lines whose levels the list gives (default 0: none)."),
                       QStringLiteral("PA")});
    options.addOption({perturberMassName,
                       QStringLiteral("With --pressure: the neutral perturbers' mass in amu (default 39.948, argon)."),
                       QStringLiteral("AMU")});
    options.addOption({perturberPolarizabilityName,
                       QStringLiteral("With --pressure: the perturbers' polarizability in a0^3 (default 11.08, argon)."),
                       QStringLiteral("A0^3")});
    options.addOption({makeResponseName,
                       QStringLiteral("Make a response file from a calibration lamp's measured spectrum in FILE "
                                      "and its certified radiance (--lamp-radiance), normalised to 1 at its "
                                      "maximum, written to --output."),
                       QStringLiteral("FILE")});
    options.addOption({lampRadianceName,
                       QStringLiteral("With --make-response: the lamp's spectral radiance (wavelength nm, radiance)."),
                       QStringLiteral("TABLE")});
    options.addOption({responseSmoothingName,
                       QStringLiteral("With --make-response: the FWHM in nm of the Gaussian-weighted local line "
                                      "fit that smooths the response (default 3 x --gaussian, or 9 pixel steps "
                                      "without it; 0: none). The plain ratio goes to NAME_raw beside --output."),
                       QStringLiteral("NM")});
}

// Works on its own copy of the list and has to run before the parser sees the arguments. Without
// it, "--line-data-uncertainty --seed 3" would make the parser swallow "--seed" as the count.
QStringList withLineDataCount(QStringList arguments)
{
    const QString option = QStringLiteral("--") + lineDataName;
    // Starts at 1 because the first argument is the program's name.
    for (int i = 1; i < arguments.size(); ++i) {
        // Only the bare spelling matches, so "--line-data-uncertainty=50" is already complete and
        // passes unchanged.
        if (arguments[i] != option)
            continue;
        // Whatever follows that is not an option is its count, checked as
        // one: a stray "3.5" must not become a measured file.
        const bool countGiven = i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"));
        // "--line-data-uncertainty --seed 3" becomes "--line-data-uncertainty=200 --seed 3", and
        // the same happens when the option comes last. Joining with "=" binds the count to the
        // option without inserting an element, so the index and the following arguments stay as
        // they were. With "--line-data-uncertainty 50" nothing changes.
        if (!countGiven)
            arguments[i] = option + QLatin1Char('=') + QLatin1String(defaultLineDataRuns);
    }
    return arguments;
}

QString parseFitOptions(const QCommandLineParser &parser, bool fitting, FitRequest *fit)
{
    // Used only to refuse options when there is no fit. A new fit option needs an entry here as
    // well as its copy below, or it would be ignored silently without --fit. The options of
    // --make-response are missing on purpose of this list, as parseMakeResponse checks them
    // itself.
    const QStringList names{speciesName,    responseName,  weightsName,     gainName,        readNoiseName,
                            excludeName,    saturationName, lineDataName,   defaultLineName, seedName,
                            integrationName, rotationalName, vibrationalName, electronDensityName, starkTableName,
                            electronTemperatureName, pressureName, perturberMassName, perturberPolarizabilityName,
                            baselineName, slopeName, scaleName, populationsName, keepZerosName};
    if (!fitting) {
        // The first offending name in list order is reported, not the first on the command line.
        // On this path fit stays untouched, even when --boltzmann lets --response through.
        for (const QString &name : names)
            if (parser.isSet(name) && !(name == responseName && parser.isSet(QStringLiteral("boltzmann"))))
                return QStringLiteral("--%1 is only used with --fit.").arg(name);
        return QString();
    }
    // values() keeps every occurrence in the order given, for the repeatable options --species and
    // --exclude. value() gives the last occurrence of an option, or an empty text when it is
    // absent, so later code can tell "not given" from a given number.
    fit->species = parser.values(speciesName);
    fit->response = parser.value(responseName);
    fit->weights = parser.value(weightsName);
    fit->gain = parser.value(gainName);
    fit->readNoise = parser.value(readNoiseName);
    fit->exclusions = parser.values(excludeName);
    fit->saturation = parser.value(saturationName);
    fit->lineDataRuns = parser.value(lineDataName);
    fit->defaultLineUncertainty = parser.value(defaultLineName);
    fit->seed = parser.value(seedName);
    fit->integration = parser.value(integrationName);
    fit->rotationalTemperature = parser.value(rotationalName);
    fit->vibrationalTemperature = parser.value(vibrationalName);
    fit->electronDensity = parser.value(electronDensityName);
    fit->baseline = parser.value(baselineName);
    fit->slope = parser.value(slopeName);
    fit->scale = parser.value(scaleName);
    fit->keepZeros = parser.isSet(keepZerosName);
    // --shift and --stretch are declared elsewhere and are not in the list above, so this function
    // does not refuse them without --fit.
    fit->shift = parser.value(QStringLiteral("shift"));
    fit->stretch = parser.value(QStringLiteral("stretch"));
    fit->starkTable = parser.value(starkTableName);
    fit->electronTemperature = parser.value(electronTemperatureName);
    fit->pressure = parser.value(pressureName);
    fit->perturberMass = parser.value(perturberMassName);
    fit->perturberPolarizability = parser.value(perturberPolarizabilityName);
    // The checks on combinations run while fit is being filled or after it, so fit may hold values
    // even when a message is returned. The caller has to look at the message first.
    if (parser.isSet(electronTemperatureName) && !parser.isSet(starkTableName))
        return QStringLiteral("--%1 is only used with --stark-table.").arg(electronTemperatureName);
    // Only presence counts, not the value: --perturber-mass with "--pressure 0" is accepted, while
    // without --pressure it is refused.
    for (const QString &name : {perturberMassName, perturberPolarizabilityName})
        if (parser.isSet(name) && !parser.isSet(pressureName))
            return QStringLiteral("--%1 is only used with --pressure.").arg(name);
    fit->vibrationalPopulations = parser.value(populationsName);
    // A bare --line-data-uncertainty satisfies this too, since it reaches the parser with its
    // default count.
    for (const QString &name : {defaultLineName, seedName})
        if (parser.isSet(name) && !parser.isSet(lineDataName))
            return QStringLiteral("--%1 is only used with --line-data-uncertainty.").arg(name);
    // Here the value matters, not just presence: --gain is refused without --weights and also with
    // "--weights none". The comparison is exact and case-sensitive, so "Poisson" does not count as
    // poisson.
    for (const QString &name : {gainName, readNoiseName})
        if (parser.isSet(name) && fit->weights != QLatin1String("poisson"))
            return QStringLiteral("--%1 is only used with --weights poisson.").arg(name);
    return QString();
}

// given is set on every path, including those that return a message, so it tells whether
// --make-response was asked for and not whether the request is usable.
QString parseMakeResponse(const QCommandLineParser &parser, ResponseRequest *request, bool *given)
{
    *given = parser.isSet(makeResponseName);
    if (!*given) {
        // --output is not among the names tested, so giving it without --make-response raises no
        // message here.
        for (const QString &name : {lampRadianceName, responseSmoothingName})
            if (parser.isSet(name))
                return QStringLiteral("--%1 is only used with --make-response.").arg(name);
        return QString();
    }
    request->lampFile = parser.value(makeResponseName);
    request->radianceFile = parser.value(lampRadianceName);
    request->outputFile = parser.value(outputName);
    // An option left out and one given an empty value both arrive as an empty text, so this test
    // and the next catch both cases. By then request already holds the three names.
    if (request->radianceFile.isEmpty())
        return QStringLiteral("--make-response needs the lamp's radiance in --lamp-radiance.");
    if (request->outputFile.isEmpty())
        return QStringLiteral("--make-response needs the file to write in --output.");
    const QFileInfo output(request->outputFile);
    // Only the last suffix is split off, so "lamp.v2.csv" gives "lamp.v2_raw.csv". A name without
    // a suffix, such as "response", simply becomes "response_raw".
    const QString rawName = output.suffix().isEmpty()
                                ? output.fileName() + QStringLiteral("_raw")
                                : output.completeBaseName() + QStringLiteral("_raw.") + output.suffix();
    // QFileInfo reports the path "." for a bare name as well as for one starting with "./", so the
    // text as typed decides between them. "out.csv" gives "out_raw.csv", "./out.csv" gives
    // "./out_raw.csv" and "cal/out.csv" gives "cal/out_raw.csv": the raw file lands beside the
    // output and is spelled the same way.
    request->rawOutputFile = output.path() == QLatin1String(".") && !request->outputFile.startsWith(QLatin1String("./"))
                                 ? rawName
                                 : output.path() + QLatin1Char('/') + rawName;
    // Both were checked against the number table before this.
    QString problem;
    // Pairs each option with the field it fills. An option that is absent leaves its field at the
    // value it already had. The result of findNumberOption is dereferenced without a test, so any
    // name added here must also be in the number table. Both pairs must have the same type for the
    // braced list to compile, which means both fields share one type.
    for (const auto &[name, value] : {std::pair{responseSmoothingName, &request->smoothingNm},
                                      std::pair{QStringLiteral("gaussian"), &request->instrumentFwhm}})
        if (parser.isSet(name))
            *value = readNumber(*findNumberOption(name), parser.value(name), &problem);
    return problem;
}

// Looks only at whether the option is present; its specification is not examined here.
bool speciesGiven(const QCommandLineParser &parser)
{
    return parser.isSet(speciesName);
}
