/*
 * Turns a description of a fit into numbers a least-squares solver can work on: weighted residuals
 * and their derivatives with respect to each varied parameter. The model at a pixel is the
 * response times the sum of line columns, each multiplied by its amplitude, plus a baseline and a
 * slope. Construction lays out a parameter table, selects the points to fit, and then prepares one
 * line model per species; the order matters because each step reads what the earlier ones stored.
 * Parameter values travel as one full vector in table order, and indices into that table tie
 * species, columns and derivatives together. Models of species whose line shape stays fixed can
 * come from a shared store, and the destructor hands the models back to it.
 */
#include "FitProblem.h"

#include "Response.h"

#include "Adequacy.h"

#include <Eigen/Dense>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <thread>

namespace Fit {
namespace {

// Sets the size of the finite-difference step and of the solver scale when the density itself is
// small or zero: a start of 0 still gives a step of 1e-4 * 1e20 = 1e16.
constexpr double typicalDensity = 1e20;       // m^-3

// Ten significant digits without trailing zeros, so that 656.28 prints as 656.28 and 1e20 as 1e+20
// in the messages.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Expects the key without its species prefix. A key missing from the map makes at() throw
// std::out_of_range, so a name added to parameterNames needs an entry here too.
FitProblem::Kind kindOfName(const std::string &key)
{
    using Kind = FitProblem::Kind;
    static const std::map<std::string, Kind> kinds{
        {"temperature", Kind::Temperature}, {"rotational-temperature", Kind::RotationalTemperature},
        {"vibrational-temperature", Kind::VibrationalTemperature}, {"scale", Kind::Scale}, {"broadening", Kind::Broadening},
        {"doppler-temp", Kind::DopplerTemp}, {"baseline", Kind::Baseline}, {"slope", Kind::Slope},
        {"shift", Kind::Shift},             {"stretch", Kind::Stretch},   {"gaussian", Kind::Gaussian},
        {"lorentzian", Kind::Lorentzian}, {"electron-density", Kind::ElectronDensity}};
    return kinds.at(key);
}

// A fixed parameter needs only a finite start; its bounds are not looked at. For a varied one
// infinite bounds are allowed, and a start that lies exactly on a bound passes.
void validate(const Parameter &parameter)
{
    const QString name = QString::fromStdString(parameter.name);
    if (!std::isfinite(parameter.start))
        throw Error(QStringLiteral("The start value of %1 is not a finite number").arg(name).toStdString());
    if (!parameter.varied)
        return;
    // Equal bounds fail as well: 5 to 5 leaves the solver nothing to vary.
    if (std::isnan(parameter.lower) || std::isnan(parameter.upper) || !(parameter.lower < parameter.upper))
        throw Error(QStringLiteral("The bounds of %1 (%2 to %3) leave no room to vary it")
                        .arg(name, number(parameter.lower), number(parameter.upper))
                        .toStdString());
    if (parameter.start < parameter.lower || parameter.start > parameter.upper)
        throw Error(QStringLiteral("The start value of %1, %2, lies outside its bounds %3 to %4")
                        .arg(name, number(parameter.start), number(parameter.lower), number(parameter.upper))
                        .toStdString());
}

// Tests the lowest value the parameter can take during the fit, not just where it begins. With
// strictly set, a temperature that starts at 3000 but may fall to a lower bound of 0 is refused.
void checkNonNegative(const Parameter &parameter, bool strictly)
{
    const double lowest = parameter.varied ? parameter.lower : parameter.start;
    // The comparisons are negated so that NaN fails them too. For a fixed parameter the range
    // phrase is empty and leaves two spaces in the message, which the replace closes up.
    if (strictly ? !(lowest > 0) : !(lowest >= 0))
        throw Error(QStringLiteral("%1 must be %2 %3 (%4)")
                        .arg(QString::fromStdString(parameter.name),
                             strictly ? QStringLiteral("above zero") : QStringLiteral("zero or more"),
                             parameter.varied ? QStringLiteral("over its whole range") : QString(), number(lowest))
                        .replace(QStringLiteral("  "), QStringLiteral(" "))
                        .toStdString());
}

// Takes a copy because nth_element reorders its input. With an even count it returns the upper of
// the two middle values, so 1, 2, 3, 4 gives 3; an empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A fit of one line list: one species without a name, so that its
// parameters keep their plain names.
std::vector<Species> speciesOf(const Problem &problem)
{
    // A list of species takes precedence: the problem's own line list, mass and population
    // settings are then ignored.
    if (!problem.species.empty())
        return problem.species;
    Species single;
    single.lineListFile = problem.lineListFile;
    single.dopplerMass = problem.dopplerMass;
    single.population = problem.population;
    single.vibrationalTied = problem.vibrationalTied;
    return {single};
}

} // namespace

// Makes sure that names are unique and that each chain of temperature ties ends at a species with
// a temperature of its own. A species may go without a name only when it is alone. buildTable
// follows the same chains without checking again, so this must run before it does.
void checkSpecies(const std::vector<Species> &species)
{
    // The pointers refer to elements of the caller's vector, which is not changed while the map
    // lives.
    std::map<QString, const Species *> byName;
    for (const Species &one : species) {
        if (one.name.isEmpty() && species.size() > 1)
            throw InputError("Every species of a fit of several needs a name");
        if (!byName.emplace(one.name, &one).second)
            throw InputError(QStringLiteral("Two species are named \"%1\"").arg(one.name).toStdString());
    }
    for (const Species &one : species) {
        const Species *at = &one;
        // Walks from one species to the next along the ties. A chain without a circle has at most
        // one step fewer than there are species, so reaching that many steps proves a circle: with
        // A tied to B and B to A, the third pass (steps = 2) throws.
        for (std::size_t steps = 0; !at->temperatureTie.isEmpty(); ++steps) {
            const auto target = byName.find(at->temperatureTie);
            if (target == byName.end())
                throw InputError(QStringLiteral("The temperature of species \"%1\" is tied to \"%2\", which is no species of this fit")
                                .arg(at->name, at->temperatureTie)
                                .toStdString());
            if (steps >= species.size())
                throw InputError(QStringLiteral("The temperature ties of species \"%1\" run in a circle").arg(one.name).toStdString());
            at = target->second;
        }
    }
}

// Finds shared parameters only, since slots owned by a species carry its index. It gives a
// meaningful answer only after buildTable has marked those owners; -1 means that the table has no
// such shared parameter.
int FitProblem::slotOf(Kind kind) const
{
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k].kind == kind && table[k].species < 0)
            return int(k);
    return -1;
}

// Creates the table in the order of parameterNames, so that a position in that list is also a slot
// number. Species, columns and ties store these numbers, which is why later additions may only be
// appended.
void FitProblem::buildTable(const Problem &problem)
{
    speciesList = speciesOf(problem);
    const std::vector<Species> &list = speciesList;
    checkSpecies(list);
    const std::vector<std::string> names = parameterNames(list);

    // Defaults fill what the problem does not name.
    std::vector<SpeciesStart> starts(list.size());
    std::vector<Parameter> defaults = defaultParameters(list, starts, 0, 0);
    // A parameter that the problem does not mention stays fixed at its default start.
    for (Parameter &parameter : defaults)
        parameter.varied = false;
    std::map<std::string, Parameter> given;
    for (const Parameter &parameter : problem.parameters) {
        // An unknown name is an error rather than being skipped, so a misspelt parameter cannot
        // silently leave its default in force.
        if (std::find(names.begin(), names.end(), parameter.name) == names.end())
            throw Error(QStringLiteral("This fit has no parameter \"%1\"").arg(QString::fromStdString(parameter.name)).toStdString());
        // emplace does not overwrite, so a second entry of the same name is noticed here instead
        // of replacing the first.
        if (!given.emplace(parameter.name, parameter).second)
            throw Error(QStringLiteral("The parameter \"%1\" is given twice").arg(QString::fromStdString(parameter.name)).toStdString());
    }

    for (std::size_t k = 0; k < names.size(); ++k) {
        Slot slot;
        slot.name = names[k];
        // Searches from the end because a species name may itself contain dots: "a.b.scale" gives
        // the key "scale".
        const auto dot = slot.name.rfind('.');
        const std::string key = dot == std::string::npos ? slot.name : slot.name.substr(dot + 1);
        slot.kind = kindOfName(key);
        const auto found = given.find(slot.name);
        // Names and defaults are paired by position, so parameterNames and defaultParameters must
        // list the parameters in the same order.
        slot.parameter = found != given.end() ? found->second : defaults[k];
        slot.parameter.name = slot.name;
        table.push_back(slot);
    }

    for (std::size_t s = 0; s < list.size(); ++s) {
        // The ExactModel built here has neither lines nor pixels. The constructor replaces it once
        // the line list and the pixel bounds are known.
        SpeciesModel model{list[s].name, list[s].lineListFile, list[s].dopplerMass, {}, Population(), {}, -1, -1, -1, 0, 1, {},
                           ExactModel({}, {}, problem.integration), std::nullopt, {}};
        const QString prefix = list[s].name.isEmpty() ? QString() : list[s].name + QLatin1Char('.');
        // Returns the slot number of one of this species' parameters, or -1 where the list has
        // none of that name; isVaried accepts the -1.
        const auto index = [&](const char *key) {
            const std::string name = (prefix + QLatin1String(key)).toStdString();
            const auto found = std::find(names.begin(), names.end(), name);
            return found == names.end() ? -1 : int(found - names.begin());
        };
        // The first entry is the only temperature or the rotational one; a second entry, where
        // there is one, is the vibrational. Ties, reference strengths and derivatives rely on this
        // order.
        if (list[s].population == PopulationKind::OneTemperature)
            model.temperatures = {index("temperature")};
        else
            model.temperatures = {index("rotational-temperature")};
        if (list[s].population == PopulationKind::TwoTemperatures)
            model.temperatures.push_back(index("vibrational-temperature"));
        model.scale = index("scale");
        model.broadening = index("broadening");
        model.dopplerTemp = index("doppler-temp");
        // Marking the owner keeps these slots out of slotOf's search and lets the finite
        // differences in evaluate skip the other species.
        std::vector<int> own = model.temperatures;
        own.insert(own.end(), {model.scale, model.broadening, model.dopplerTemp});
        for (int k : own)
            if (k >= 0)
                table[std::size_t(k)].species = int(s);
        species.push_back(std::move(model));
    }
    // A tied temperature follows its target's slot and is not varied itself.
    for (std::size_t s = 0; s < list.size(); ++s) {
        QString target = list[s].temperatureTie;
        if (target.isEmpty())
            continue;
        // Follows the chain to its end, so that with A tied to B and B to C, A reads C's slot
        // directly. checkSpecies has ruled out unknown names and circles, so the search finds a
        // species each time and the loop ends.
        for (;;) {
            const auto next = std::find_if(list.begin(), list.end(), [&](const Species &one) { return one.name == target; });
            if (next->temperatureTie.isEmpty()) {
                // The species at the end of the chain has no tie, so its own entry is never
                // redirected and the order in which species are handled does not matter.
                const int source = species[std::size_t(next - list.begin())].temperatures.front();
                Slot &own = table[std::size_t(species[s].temperatures.front())];
                own.tiedTo = source;
                own.parameter.varied = false;
                species[s].temperatures.front() = source;
                break;
            }
            target = next->temperatureTie;
        }
    }
    // T_vib tied to T_rot: one temperature in the two-temperature form.
    for (std::size_t s = 0; s < list.size(); ++s)
        if (list[s].vibrationalTied && species[s].temperatures.size() == 2) {
            // Comes after the ties between species, so that T_vib follows the slot T_rot finally
            // reads, even when that belongs to another species.
            Slot &own = table[std::size_t(species[s].temperatures[1])];
            own.tiedTo = species[s].temperatures[0];
            own.parameter.varied = false;
            species[s].temperatures[1] = species[s].temperatures[0];
        }

    for (const Slot &slot : table) {
        validate(slot.parameter);
        switch (slot.kind) {
        case Kind::Temperature:
        case Kind::RotationalTemperature:
        case Kind::VibrationalTemperature:
            // The value of a tied temperature is not read by any model, so only its source has to
            // be above zero.
            if (slot.tiedTo < 0)
                checkNonNegative(slot.parameter, true);
            break;
        case Kind::Gaussian:
        case Kind::Lorentzian:
        case Kind::Broadening:
        case Kind::DopplerTemp: checkNonNegative(slot.parameter, false); break;
        case Kind::ElectronDensity:
            try {
                // The check throws Error; for the density it is passed on as InputError with the
                // same text.
                checkNonNegative(slot.parameter, false);
            } catch (const Error &error) {
                throw InputError(error.what());
            }
            break;
        default: break;
        }
    }
    // Has to wait until the ties have cleared their varied flags. The order of this list is the
    // order of the derivatives from evaluate and of the scales from typicalScales.
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k].parameter.varied)
            variedIndices.push_back(int(k));
    // The rest of the code addresses these by number: 0 baseline, 1 slope, 2 shift, 3 stretch, 4
    // Gaussian, 5 Lorentzian, 6 electron density. shapeVaried also takes 2 to 5 as one block, so a
    // new kind belongs at the end and the numbers must not move.
    int at = 0;
    for (Kind kind : {Kind::Baseline, Kind::Slope, Kind::Shift, Kind::Stretch, Kind::Gaussian, Kind::Lorentzian,
                      Kind::ElectronDensity})
        shared[at++] = slotOf(kind);
}

// Leaves x and y as one unbroken stretch of the spectrum and puts the indices of the points to fit
// into kept. Points that are dropped stay in x, so that the models see adjoining pixels. After it
// returns, kept holds at least one point, which the front(), back() and minmax_element calls
// elsewhere depend on.
void FitProblem::selectPoints(const Problem &problem)
{
    const MeasuredSpectrum::Spectrum &measured = problem.measured;
    if (measured.x.size() != measured.y.size() || measured.x.size() < 2)
        throw Error("The measured spectrum holds too few points");
    // NaN stands for an open end of the range.
    const double begin = std::isnan(problem.rangeBegin) ? -std::numeric_limits<double>::infinity() : problem.rangeBegin;
    const double end = std::isnan(problem.rangeEnd) ? std::numeric_limits<double>::infinity() : problem.rangeEnd;
    // The binary searches need wavelengths in ascending order, and both ends are inclusive: of 1,
    // 2, 3, 4 the range 2 to 3 gives i0 = 1 and i1 = 3, hence the points 2 and 3.
    const std::size_t i0 = std::size_t(std::lower_bound(measured.x.begin(), measured.x.end(), begin) - measured.x.begin());
    const std::size_t i1 = std::size_t(std::upper_bound(measured.x.begin(), measured.x.end(), end) - measured.x.begin());
    // A range that misses the spectrum or runs backwards leaves x empty and ends in the error
    // about too few points below.
    if (i1 > i0) {
        x.assign(measured.x.begin() + std::ptrdiff_t(i0), measured.x.begin() + std::ptrdiff_t(i1));
        y.assign(measured.y.begin() + std::ptrdiff_t(i0), measured.y.begin() + std::ptrdiff_t(i1));
    }
    // Written as a negation so that a NaN end is refused along with a reversed range.
    for (const auto &[low, high] : problem.exclusions)
        if (!(low <= high))
            throw InputError(QStringLiteral("The excluded range %1-%2 nm runs backwards").arg(number(low), number(high)).toStdString());
    // Runs of exact zeros in a spectrum that holds other values.
    std::vector<bool> inZeroRun(x.size(), false);
    // One or two zeros in a row are still treated as measured values.
    constexpr std::size_t shortestZeroRun = 3;
    const bool anyOther = std::any_of(y.begin(), y.end(), [](double v) { return v != 0; });
    // For y = 5, 0, 0, 0, 7 the scan finds nothing at index 0, then a run from 1 up to 4, marks
    // those three points, records x[1] and x[3] as its ends and goes on at index 4.
    for (std::size_t i = 0; !problem.keepZeros && anyOther && i < x.size();) {
        std::size_t end = i;
        while (end < x.size() && y[end] == 0)
            ++end;
        if (end - i >= shortestZeroRun) {
            std::fill(inZeroRun.begin() + std::ptrdiff_t(i), inZeroRun.begin() + std::ptrdiff_t(end), true);
            zeroRuns.emplace_back(x[i], x[end - 1]);
        }
        i = end > i ? end : i + 1;
    }
    // Each point is counted under the first reason that applies: zero run, exclusion, saturation.
    // The three counts and the size of kept therefore add up to the size of x.
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (inZeroRun[i]) {
            ++zeroCount;
            continue;
        }
        const bool excluded = std::any_of(problem.exclusions.begin(), problem.exclusions.end(),
                                          [&](const std::pair<double, double> &range) {
                                              return x[i] >= range.first && x[i] <= range.second;
                                          });
        if (excluded) {
            ++excludedCount;
            continue;
        }
        if (y[i] >= problem.saturation) {
            ++saturatedCount;
            continue;
        }
        kept.push_back(int(i));
    }
    // Uses the varied parameters collected by buildTable, which therefore has to run first.
    const std::size_t needed = std::max<std::size_t>(MeasuredSpectrum::minimumPoints, variedIndices.size() + 1);
    if (kept.size() < needed) {
        QString what = QStringLiteral("The fitted range of %1 holds %2 measured points").arg(fileName(measured.fileName)).arg(kept.size());
        if (excludedCount || saturatedCount)
            what = QStringLiteral("Of the %1 measured points in the fitted range of %2, %3 are left after %4 excluded and %5 "
                                  "saturated ones")
                       .arg(x.size())
                       .arg(fileName(measured.fileName))
                       .arg(kept.size())
                       .arg(excludedCount)
                       .arg(saturatedCount);
        const std::string message = (what + QStringLiteral("; a fit needs at least %1").arg(needed)).toStdString();
        // The type of the error depends on the cause: InputError when exclusions or the saturation
        // limit removed points, plain Error when the range itself holds too few.
        if (excludedCount || saturatedCount)
            throw InputError(message);
        throw Error(message);
    }
    // Has one weight per kept point, not per pixel, and starts unweighted; setPoissonWeights
    // replaces the values.
    rootWeight.assign(kept.size(), 1.0);
}

// The response has one factor for each pixel of x, including those not fitted, because the model
// sums are indexed by pixel too.
void FitProblem::readResponse(const QString &responseFile)
{
    if (responseFile.isEmpty())
        response.assign(x.size(), 1.0);
    else
        response = responseAt(responseFile, x, x[std::size_t(kept.front())], x[std::size_t(kept.back())]);
}

// hardware_concurrency may return 0 when the number is unknown, hence the minimum of one thread.
// Any failure in the input leaves the constructor as an exception, so an existing object is ready
// to be evaluated.
FitProblem::FitProblem(const Problem &problem, ModelStore *modelStore)
    : threads(problem.threads > 0 ? problem.threads : int(std::max(1u, std::thread::hardware_concurrency()))),
      store(modelStore)
{
    if (!(problem.squareWidth >= 0) || !std::isfinite(problem.squareWidth))
        throw Error("The square width must be zero or more");
    for (const Species &one : speciesOf(problem))
        if (!(one.dopplerMass > 0) || !std::isfinite(one.dopplerMass))
            throw Error(one.name.isEmpty() ? std::string("The Doppler mass must be above zero")
                                           : QStringLiteral("The Doppler mass of species \"%1\" must be above zero")
                                                 .arg(one.name)
                                                 .toStdString());
    squareWidth = problem.squareWidth;
    // These three calls depend on one another: selecting points needs the number of varied
    // parameters, and reading the response needs x and kept.
    buildTable(problem);
    selectPoints(problem);
    readResponse(problem.responseFile);

    // The bounds come from the whole spectrum, so that a pixel at the edge of the fitted range
    // gets its border from its real neighbour outside the range.
    const std::vector<double> allBounds = pixelBounds(problem.measured.x);
    const std::size_t i0 = std::size_t(std::lower_bound(problem.measured.x.begin(), problem.measured.x.end(), x.front())
                                       - problem.measured.x.begin());
    // n pixels have n + 1 borders, hence the extra element: 100 pixels starting at i0 take the
    // bounds i0 to i0 + 100.
    std::vector<double> bounds(allBounds.begin() + std::ptrdiff_t(i0), allBounds.begin() + std::ptrdiff_t(i0 + x.size() + 1));
    // Slope and stretch are measured from the middle of the range, so the baseline is the
    // background's value there whatever the slope.
    x0 = 0.5 * (x.front() + x.back());
    std::vector<double> widths(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        widths[i] = bounds[i + 1] - bounds[i];
    typicalPixel = median(widths);

    // Holds the start values in table order. Choosing populations, setting the first shapes and
    // the Poisson weights all read it.
    current.resize(table.size());
    for (std::size_t k = 0; k < table.size(); ++k)
        current[k] = table[k].parameter.start;
    for (SpeciesModel &one : species)
        one.lines = store ? store->lineList(one.lineListFile) : readLineList(one.lineListFile);
    // Needs the line lists just loaded, and has to come before the loop below: it sets the flags
    // by which shapeVaried and shapeOf decide whether a species feels the plasma.
    setLineTerms(problem);
    for (std::size_t s = 0; s < species.size(); ++s) {
        SpeciesModel &one = species[s];
        choosePopulation(one, speciesList[s]);
        // Only a held model gives a later fit what a new one would.
        const bool held = !shapeVaried(one);
        // With a store, a species whose shape is fixed gets its model from there; otherwise the
        // model is built from the lines and borders of this range.
        one.model = store && held ? store->model(one.lineListFile, bounds, problem.integration)
                                  : ExactModel(one.lines, bounds, problem.integration);
        one.model.setThreads(threads);
        one.model.setLineTerms(one.terms);
        // The derivative for the shift comes from the model itself, unlike those of the other
        // shape parameters, and is requested only if the shift is varied.
        one.model.setShiftDerivative(isVaried(shared[2]));
        one.model.setShape(shapeOf(current, one));
        if (held)
            one.model.holdShape();
        if (one.model.linesInRange() == 0)
            throw Error(QStringLiteral("No line of %1 reaches the fitted range %2 to %3 nm")
                            .arg(fileName(one.lineListFile), number(x.front()), number(x.back()))
                            .toStdString());
    }
    for (std::size_t s = 0; s < species.size(); ++s) {
        // The columns of one species lie next to each other, so firstColumn and columnCount
        // describe them completely. A species has a single column with its scale as amplitude,
        // unless its vibrational populations are free.
        species[s].firstColumn = int(columns.size());
        if (species[s].population.kind() == PopulationKind::FreeVibrational)
            addVibrationalColumns(s);
        else
            columns.push_back({int(s), species[s].scale, -1, 0});
    }
}

// Gives each fitted vibrational level its own amplitude. The slots go to the end of the table, and
// current grows with it so that indices agree: with 14 slots before, the levels 0 and 1 get the
// slots 14 and 15, and all earlier numbers stay valid.
void FitProblem::addVibrationalColumns(std::size_t s)
{
    SpeciesModel &one = species[s];
    const std::vector<int> &vs = one.population.columnVibrationalLevels();
    const QString prefix = one.name.isEmpty() ? QString() : one.name + QLatin1Char('.');
    for (int v : vs) {
        // The lines of one level are taken to share its vibrational energy, so whichever matches
        // last supplies it.
        double energy = 0;
        for (const Line &line : one.lines)
            if (line.v == v)
                energy = line.vibrationalEnergy;
        Slot slot;
        slot.name = (prefix + QStringLiteral("population-v%1").arg(v)).toStdString();
        slot.kind = Kind::Population;
        slot.species = int(s);
        // Starts at 1 and may range from 0 upwards without limit. These slots are added after
        // buildTable has validated the others, so the values must be consistent as written.
        slot.parameter = {slot.name, 1, 0, std::numeric_limits<double>::infinity(), true};
        table.push_back(slot);
        current.push_back(1);
        variedIndices.push_back(int(table.size()) - 1);
        columns.push_back({int(s), int(table.size()) - 1, v, energy});
    }
    one.columnCount = int(vs.size());
}

// With one temperature, the scale is the amplitude at the upper state of the
// line of largest g A in the range (in the whole list when only wings reach it).
void FitProblem::choosePopulation(SpeciesModel &one, const Species &given)
{
    // The line may be missing; with one temperature the reference energy is then 0.
    const Line *reference = referenceLine(one.lines, x.front(), x.back());
    if (given.population == PopulationKind::OneTemperature) {
        one.population = Population(reference ? reference->energy : 0.0);
        return;
    }
    const QString key = given.population == PopulationKind::FreeVibrational ? QStringLiteral("free vibrational populations")
                                                                             : QStringLiteral("a rotational-temperature");
    // Both remaining forms split a line's energy into a vibrational and a rotational part, which a
    // list without these columns cannot supply.
    if (!allMolecular(one.lines))
        throw InputError(QStringLiteral("The line list %1 gives no vibrational and rotational energies: species \"%2\" "
                                        "cannot have %3")
                             .arg(fileName(one.lineListFile), given.name, key)
                             .toStdString());
    // Tied, it is the one-temperature population, with that one's scale.
    if (given.vibrationalTied) {
        one.population = Population::twoTemperatures(reference->vibrationalEnergy, reference->rotationalEnergy);
        return;
    }
    // Relative to the lowest v' in the range at E_J = 0: the scale is then
    // that level's population, which moves little with either temperature.
    double lowest = reference->vibrationalEnergy;
    // When only line wings reach the range no line passes this test, and the energy of the
    // reference line stands.
    for (const Line &line : one.lines)
        if (line.wavelength >= x.front() && line.wavelength <= x.back())
            lowest = std::min(lowest, line.vibrationalEnergy);
    if (given.population == PopulationKind::TwoTemperatures) {
        one.population = Population::twoTemperatures(lowest, 0);
        return;
    }
    // Free vibrational populations: a v' with no line in the range, or with
    // lines far weaker than the strongest v' there, would be a column the data
    // cannot fix, and is left out.
    // Weak: at the start T_rot its strongest line in the range is below a
    // thousandth of the strongest there, as when the range holds only the
    // high-J tail of a band.
    const double rotational = current[std::size_t(one.temperatures.front())];
    // A level gets an entry only if one of its lines lies in the range, so a missing entry below
    // means that there is none. Each entry is the largest weight times probability times
    // rotational Boltzmann factor among those lines.
    std::map<int, double> strongest;
    for (const Line &line : one.lines)
        if (line.wavelength >= x.front() && line.wavelength <= x.back())
            strongest[line.v] = std::max(strongest[line.v], line.weight * line.probability
                                                                * std::exp(-c2 * line.rotationalEnergy / rotational));
    double largest = 0;
    for (const auto &[v, strength] : strongest)
        largest = std::max(largest, strength);
    std::vector<int> vs;
    // Collects the levels of the whole list, so that those without a line in the range can be
    // reported too. The map also puts the levels in ascending order.
    std::map<int, bool> seen;
    for (const Line &line : one.lines)
        seen[line.v] = true;
    for (const auto &[v, present] : seen) {
        // With a strongest level of 2e6 the limit is 2e3: a level at 3e3 gets a column, one at
        // 1.5e3 is left out and the reason recorded. The negated comparison also drops levels when
        // every strength is zero.
        const auto found = strongest.find(v);
        if (found == strongest.end())
            one.leftOut.push_back({given.name, v, QStringLiteral("no line in the fitted range")});
        else if (!(found->second > 1e-3 * largest))
            one.leftOut.push_back({given.name, v, QStringLiteral("its lines are too weak to be seen")});
        else
            vs.push_back(v);
    }
    one.population = Population::freeVibrational(vs, 0);
}

// Each species' own line terms from the Stark table, the Balmer fits and,
// with a pressure, the levels' radii.
void FitProblem::setLineTerms(const Problem &problem)
{
    // Here and in the checks below, the negated comparisons catch NaN and the isfinite tests catch
    // infinity.
    if (!(problem.pressure >= 0) || !std::isfinite(problem.pressure))
        throw InputError(QStringLiteral("The pressure must be zero or more, not %1 Pa").arg(number(problem.pressure)).toStdString());
    if (!(problem.electronTemperature >= 0) || !std::isfinite(problem.electronTemperature))
        throw InputError(QStringLiteral("The electron temperature must be zero or more, not %1 K")
                             .arg(number(problem.electronTemperature))
                             .toStdString());
    if (!(problem.perturberMass > 0) || !std::isfinite(problem.perturberMass) || !(problem.perturberPolarizability >= 0)
        || !std::isfinite(problem.perturberPolarizability))
        throw InputError("The perturber's mass must be above zero and its polarizability zero or more");
    pressure = problem.pressure;
    perturberMass = problem.perturberMass;
    perturberPolarizability = problem.perturberPolarizability;
    std::vector<StarkEntry> entries;
    if (!problem.starkTableFile.isEmpty()) {
        // A Stark table that cannot be read is reported as InputError with the reader's own text.
        try {
            entries = readStarkTable(problem.starkTableFile);
        } catch (const Error &error) {
            throw InputError(error.what());
        }
    }
    // Gathers matches over all species, so that an entry meant for one of them raises no warning
    // because the others lack the line.
    std::vector<char> found(entries.size(), 0);
    for (SpeciesModel &one : species) {
        std::vector<char> matched;
        one.terms = lineTerms(one.lines, entries, one.name.toUtf8(), pressure > 0, &matched);
        for (std::size_t e = 0; e < entries.size(); ++e)
            found[e] = found[e] || matched[e];
        // These two flags decide which plasma quantities shapeOf passes on to this species. They
        // are worked out while the terms are still there, before the list may be cleared.
        one.stark = std::any_of(one.terms.begin(), one.terms.end(),
                                [](const LineTerms &t) { return t.starkWidth != 0 || t.starkShift != 0; });
        one.vanDerWaals = std::any_of(one.terms.begin(), one.terms.end(),
                                      [](const LineTerms &t) { return t.radiusDifference != 0 || t.resonance != 0; });
        // An empty list stands for "no line has terms of its own"; whoever indexes terms by line
        // must check for that first, as lineNameAt does.
        if (!std::any_of(one.terms.begin(), one.terms.end(), [](const LineTerms &t) { return t.any(); }))
            one.terms.clear();
        // Zero means that no electron temperature was given. The start value of the species' first
        // temperature then serves instead and does not follow that temperature during the fit.
        one.electronTemperature = problem.electronTemperature > 0 ? problem.electronTemperature
                                                                  : table[std::size_t(one.temperatures.front())].parameter.start;
    }
    for (std::size_t e = 0; e < found.size(); ++e)
        if (!found[e])
            warningList << QStringLiteral("Line %1 of the Stark table %2 (%3 nm, %4) matches no line within 0.05 nm")
                               .arg(entries[e].lineNumber)
                               .arg(fileName(problem.starkTableFile), number(entries[e].wavelength),
                                    QString::fromUtf8(entries[e].species));
    // Without a Stark-broadened line in the range the fitted points would say little or nothing
    // about the density, so the fit is refused before it begins. A species whose terms were
    // cleared contributes no candidate.
    if (isVaried(shared[6])) {
        const bool inRange = std::any_of(species.begin(), species.end(), [&](const SpeciesModel &one) {
            for (std::size_t j = 0; j < one.terms.size(); ++j)
                if (one.terms[j].starkWidth > 0 && one.lines[j].wavelength >= x.front() && one.lines[j].wavelength <= x.back())
                    return true;
            return false;
        });
        if (!inRange)
            throw InputError(QStringLiteral("electron-density is varied, but no line in the fitted range %1 to %2 nm has a "
                                            "Stark width (hydrogen's Balmer lines, or lines of --stark-table)")
                                 .arg(number(x.front()), number(x.back()))
                                 .toStdString());
    }
}

FitProblem::~FitProblem()
{
    if (!store)
        return;
    // An exception that leaves a destructor ends the program, so running out of memory is absorbed
    // here. The models are moved out, which is fine only because the object is at its end.
    try {
        for (SpeciesModel &one : species)
            store->keep(one.lineListFile, std::move(one.model));
    } catch (const std::bad_alloc &) {
        // A model that cannot be kept is made again by the next fit.
    }
}

// Tells whether any parameter that alters this species' line profiles is varied. The shared shape
// parameters count for every species, the density only for one with Stark terms, and broadening
// and Doppler temperature through the species' own slots.
bool FitProblem::shapeVaried(const SpeciesModel &model) const
{
    return std::any_of(std::begin(shared) + 2, std::begin(shared) + 6, [&](int index) { return isVaried(index); })
           || (model.stark && isVaried(shared[6])) || isVaried(model.broadening) || isVaried(model.dopplerTemp);
}

// Builds the second model on first use, so a fit without finite differences never pays for it. It
// has to match the main model in lines, pixels, factors and terms, or the difference would measure
// more than the step. The caller sets the shape.
ExactModel &FitProblem::perturbedOf(SpeciesModel &model)
{
    if (!model.perturbed) {
        model.perturbed.emplace(model.lines, model.model.pixelBoundList(), model.model.integration());
        model.perturbed->setThreads(threads);
        model.perturbed->watch(cancelFlag);
        model.perturbed->setStrengthFactors(model.strengthFactors);
        model.perturbed->setLineTerms(model.terms);
    }
    return *model.perturbed;
}

// Accepts -1, the mark for a parameter that a species or the fit does not have, and calls it not
// varied.
bool FitProblem::isVaried(int index) const
{
    return index >= 0 && table[std::size_t(index)].parameter.varied;
}

// Reads through the slot numbers, so a tied species automatically gets the value of its source.
std::vector<double> FitProblem::temperaturesOf(const std::vector<double> &values, const SpeciesModel &model) const
{
    std::vector<double> T;
    for (int slot : model.temperatures)
        T.push_back(values[std::size_t(slot)]);
    return T;
}

// No two columns share an amplitude slot, so the first match is the only one.
int FitProblem::columnOfAmplitude(int slot) const
{
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].amplitude == slot)
            return int(c);
    return -1;
}

// Expects the full vector in table order, not just the varied values. Fields of the plasma that do
// not concern the species keep their defaults.
LineShape FitProblem::shapeOf(const std::vector<double> &values, const SpeciesModel &model) const
{
    LineShape shape;
    shape.shift = values[std::size_t(shared[2])];
    shape.stretch = values[std::size_t(shared[3])];
    shape.stretchCentre = x0;
    shape.gaussian = values[std::size_t(shared[4])];
    shape.lorentzian = values[std::size_t(shared[5])];
    shape.broadening = values[std::size_t(model.broadening)];
    shape.dopplerTemp = values[std::size_t(model.dopplerTemp)];
    shape.dopplerMass = model.dopplerMass;
    shape.squareWidth = squareWidth;
    // Only the species whose lines feel them see the plasma's terms, so that
    // a change of density leaves the others' responses as they are.
    if (model.stark) {
        shape.electronDensity = values[std::size_t(shared[6])];
        shape.electronTemperature = model.electronTemperature;
    }
    if (model.vanDerWaals) {
        shape.pressure = pressure;
        shape.perturberMass = perturberMass;
        shape.perturberPolarizability = perturberPolarizability;
    }
    return shape;
}

// Lets the model write straight into the caller's vectors. The outer vectors must already have an
// entry for every column of the fit, and only those of this species are touched. The shape is
// whatever the caller has set on the model; values supplies just the temperatures.
void FitProblem::speciesSums(const ExactModel &model, const SpeciesModel &one, const std::vector<double> &values,
                             std::vector<std::vector<double>> &out, TemperatureDerivatives *dSdT,
                             std::vector<std::vector<double>> *dSdShift) const
{
    const std::size_t first = std::size_t(one.firstColumn);
    const std::size_t count = std::size_t(one.columnCount);
    const std::size_t temperatureCount = one.temperatures.size();
    LineSums sums;
    // Each vector gets its full size before its address is taken, since a later resize could move
    // the data.
    for (std::size_t c = first; c < first + count; ++c) {
        out[c].resize(x.size());
        sums.S.push_back(out[c].data());
    }
    if (dSdT) {
        // The pointers run through all columns for the first temperature, then through all for the
        // second: with three columns, the third column's derivative for the first temperature is
        // at 0 * 3 + 2 = 2. For a fixed temperature the pointer stays null and the vector empty.
        sums.dSdT.assign(temperatureCount * count, nullptr);
        for (std::size_t c = first; c < first + count; ++c) {
            (*dSdT)[c].resize(temperatureCount);
            for (std::size_t p = 0; p < temperatureCount; ++p) {
                std::vector<double> &d = (*dSdT)[c][p];
                if (isVaried(one.temperatures[p])) {
                    d.resize(x.size());
                    sums.dSdT[p * count + (c - first)] = d.data();
                } else {
                    d.clear();
                }
            }
        }
    }
    if (dSdShift)
        for (std::size_t c = first; c < first + count; ++c) {
            (*dSdShift)[c].resize(x.size());
            sums.dSdShift.push_back((*dSdShift)[c].data());
        }
    const std::vector<double> T = temperaturesOf(values, one);
    model.spectrum(one.population, T.data(), sums);
}

// Moves every main model to the shape for these values and fills the sums, with derivatives only
// where an output is passed. One call counts as one evaluation however many species there are; the
// stepped models in evaluate are not counted.
void FitProblem::lineSums(const std::vector<double> &values, std::vector<std::vector<double>> &S,
                          TemperatureDerivatives *dSdT, std::vector<std::vector<double>> *dSdShift)
{
    S.resize(columns.size());
    if (dSdT)
        dSdT->resize(columns.size());
    if (dSdShift)
        dSdShift->resize(columns.size());
    for (SpeciesModel &one : species) {
        one.model.setShape(shapeOf(values, one));
        speciesSums(one.model, one, values, S, dSdT, dSdShift);
    }
    ++evaluationCount;
}

// The pixel is an index into x, not into kept. The response acts on the lines alone: with a
// response of 0.5, lines adding up to 200 and a baseline of 10, the model at x0 is 110.
double FitProblem::modelAt(const std::vector<double> &values, const std::vector<std::vector<double>> &S, int pixel) const
{
    const std::size_t i = std::size_t(pixel);
    double lines = 0;
    for (std::size_t c = 0; c < columns.size(); ++c)
        lines += values[std::size_t(columns[c].amplitude)] * S[c][i];
    return response[i] * lines + values[std::size_t(shared[0])] + values[std::size_t(shared[1])] * (x[i] - x0);
}

// The flag is kept as a pointer and must outlive its use here. Second models built later pick it
// up in perturbedOf.
void FitProblem::watch(const std::atomic<bool> *cancel)
{
    cancelFlag = cancel;
    for (SpeciesModel &one : species) {
        one.model.watch(cancel);
        if (one.perturbed)
            one.perturbed->watch(cancel);
    }
}

// Asks whether every species' model already holds the shape these values call for; a single one
// that does not makes the answer false.
bool FitProblem::cheapAt(const std::vector<double> &values) const
{
    return std::all_of(species.begin(), species.end(),
                       [&](const SpeciesModel &one) { return one.model.holds(shapeOf(values, one)); });
}

// Fills one weighted residual per kept point and, on request, one derivative vector per varied
// parameter in the order of variedIndices. On false the outputs may be partly filled and must not
// be used.
bool FitProblem::evaluate(const std::vector<double> &values, double *residuals,
                          std::vector<std::vector<double>> *derivatives)
{
    // A stopped fit must end within a part of a model evaluation, not after
    // the iteration: with line shapes varied, one iteration takes seconds.
    // A failed evaluation ends the solver's iteration, whose callback then stops it.
    if (stopped())
        return false;
    std::vector<std::vector<double>> S, dSdShift;
    TemperatureDerivatives dSdT;
    // The temperature derivatives are requested whenever derivatives are wanted, those for the
    // shift only if it is varied.
    lineSums(values, S, derivatives ? &dSdT : nullptr, derivatives && isVaried(shared[2]) ? &dSdShift : nullptr);
    // After a stop the line sums may be incomplete, so nothing is derived from them.
    if (stopped())
        return false;
    const int n = pointCount();
    weightedResiduals(values, S, residuals);
    if (!std::all_of(residuals, residuals + n, [](double r) { return std::isfinite(r); }))
        return false;
    if (!derivatives)
        return true;

    derivatives->assign(variedIndices.size(), std::vector<double>(std::size_t(n), 0.0));
    // speciesSums addresses columns by their number in the whole fit, so there is an entry for
    // each even though one species is computed at a time.
    std::vector<std::vector<double>> Sh(columns.size());
    // d model / d parameter on every pixel of the range; then picked and weighted.
    std::vector<double> full(x.size());
    for (std::size_t v = 0; v < variedIndices.size(); ++v) {
        const int index = variedIndices[v];
        const Slot &slot = table[std::size_t(index)];
        std::fill(full.begin(), full.end(), 0.0);
        switch (slot.kind) {
        case Kind::Temperature:
        case Kind::RotationalTemperature:
        case Kind::VibrationalTemperature:
            // One slot can drive several temperatures, through ties between species or T_vib tied
            // to T_rot. The chain rule then requires the sum of all their contributions, so every
            // match is added.
            for (const SpeciesModel &one : species)
                for (std::size_t p = 0; p < one.temperatures.size(); ++p)
                    if (one.temperatures[p] == index)
                        for (int c = one.firstColumn; c < one.firstColumn + one.columnCount; ++c) {
                            const double amplitude = values[std::size_t(columns[std::size_t(c)].amplitude)];
                            const std::vector<double> &d = dSdT[std::size_t(c)][p];
                            for (std::size_t i = 0; i < x.size(); ++i)
                                full[i] += response[i] * amplitude * d[i];
                        }
            break;
        case Kind::Scale:
        case Kind::Population: {
            // The model is linear in the amplitudes, so the derivative is the column itself times
            // the response.
            const std::vector<double> &lines = S[std::size_t(columnOfAmplitude(index))];
            for (std::size_t i = 0; i < x.size(); ++i)
                full[i] = response[i] * lines[i];
            break;
        }
        case Kind::Shift:
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const double amplitude = values[std::size_t(columns[c].amplitude)];
                for (std::size_t i = 0; i < x.size(); ++i)
                    full[i] += response[i] * amplitude * dSdShift[c][i];
            }
            break;
        // The background is added after the response, so neither this derivative nor the slope's
        // contains it.
        case Kind::Baseline: std::fill(full.begin(), full.end(), 1.0); break;
        case Kind::Slope:
            for (std::size_t i = 0; i < x.size(); ++i)
                full[i] = x[i] - x0;
            break;
        default: {
            // The other line-shape parameters: a forward difference on a second copy of
            // each model concerned, so that the responses at the point itself stay cached.
            const double value = values[std::size_t(index)];
            // A typical size keeps the step away from zero when the parameter is zero: a Gaussian
            // width of 0 with pixels of 0.02 nm is stepped by 1e-4 * 0.02 = 2e-6 nm, a Doppler
            // temperature of 0 by 0.03.
            const double typical = slot.kind == Kind::Broadening    ? 1.0
                                   : slot.kind == Kind::DopplerTemp ? 300.0
                                   : slot.kind == Kind::Stretch     ? typicalPixel / std::max(x.back() - x.front(), typicalPixel)
                                   : slot.kind == Kind::ElectronDensity ? typicalDensity
                                                                    : typicalPixel;
            // The stretch moves the far pixels most; a step of a ten-thousandth
            // of a pixel there is below what the fast integration resolves.
            double h = (slot.kind == Kind::Stretch ? 1e-2 : 1e-4) * std::max(std::fabs(value), typical);
            // Near the upper bound the step goes downwards: a broadening of 1 with an upper bound
            // of 1 is evaluated at 0.9999. Dividing by the negative h keeps the sign of the
            // derivative right.
            if (value + h > slot.parameter.upper)
                h = -h;
            if (stopped())
                return false;
            std::vector<double> stepped(values);
            stepped[std::size_t(index)] += h;
            for (std::size_t s = 0; s < species.size(); ++s) {
                // A negative owner marks a shared parameter, to which every species contributes.
                if (slot.species >= 0 && slot.species != int(s))
                    continue;
                SpeciesModel &one = species[s];
                // Lines without Stark terms do not change with the density, so their part of the
                // derivative is zero and the evaluation can be saved.
                if (slot.kind == Kind::ElectronDensity && !one.stark)
                    continue;
                ExactModel &perturbed = perturbedOf(one);
                // Only the shape is taken at the stepped values. The temperatures are the same in
                // both vectors, so the sums may use the original one.
                perturbed.setShape(shapeOf(stepped, one));
                speciesSums(perturbed, one, values, Sh);
                for (int c = one.firstColumn; c < one.firstColumn + one.columnCount; ++c) {
                    const double scale = values[std::size_t(columns[std::size_t(c)].amplitude)];
                    const std::vector<double> &lines = S[std::size_t(c)];
                    const std::vector<double> &stepLines = Sh[std::size_t(c)];
                    for (std::size_t i = 0; i < x.size(); ++i)
                        full[i] += response[i] * scale * (stepLines[i] - lines[i]) / h;
                }
            }
            break;
        }
        }
        // The residual is model minus measurement, so its derivative is the model's, without a
        // change of sign. The root weights must be the same as in weightedResiduals.
        std::vector<double> &d = (*derivatives)[v];
        for (int k = 0; k < n; ++k)
            d[std::size_t(k)] = full[std::size_t(kept[std::size_t(k)])] * rootWeight[std::size_t(k)];
    }
    // A stop during the last derivative leaves it unfinished.
    return !stopped();
}

// Gives each species' part of the model at the kept points, with the response applied but without
// weights, baseline or slope. Columns of free vibrational levels add up to one share for their
// species.
std::vector<std::vector<double>> FitProblem::shares(const std::vector<double> &values)
{
    std::vector<std::vector<double>> S;
    lineSums(values, S, nullptr);
    std::vector<std::vector<double>> result(species.size(), std::vector<double>(kept.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::vector<double> &share = result[std::size_t(columns[c].species)];
        const double amplitude = values[std::size_t(columns[c].amplitude)];
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::size_t i = std::size_t(kept[k]);
            share[k] += response[i] * amplitude * S[c][i];
        }
    }
    return result;
}

// Adds the shares of all species and applies the root weights. Like any use of lineSums it leaves
// the models at the shape for these values.
std::vector<double> FitProblem::weightedLines(const std::vector<double> &values)
{
    // Looking at the result is no evaluation of the fit's.
    const int evaluationsBefore = evaluationCount;
    const std::vector<std::vector<double>> parts = shares(values);
    evaluationCount = evaluationsBefore;
    std::vector<double> total(kept.size(), 0.0);
    for (const std::vector<double> &part : parts)
        for (std::size_t k = 0; k < kept.size(); ++k)
            total[k] += part[k];
    for (std::size_t k = 0; k < kept.size(); ++k)
        total[k] *= rootWeight[k];
    return total;
}

// Carries the same root weights as weightedLines, so the two can be compared point by point; the
// background is still contained in the measured values.
std::vector<double> FitProblem::weightedMeasured() const
{
    std::vector<double> measured(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        measured[k] = y[std::size_t(kept[k])] * rootWeight[k];
    return measured;
}

// Names the line that contributes most at a kept point, estimated from simple peak heights rather
// than from the pixel integration. The name is empty if no line with a positive height lies within
// one width of the point.
QString FitProblem::lineNameAt(const std::vector<double> &values, int point) const
{
    const double at = x[std::size_t(kept[std::size_t(point)])];
    double best = 0;
    QString name;
    for (const SpeciesModel &one : species) {
        const LineShape shape = shapeOf(values, one);
        const std::vector<double> T = temperaturesOf(values, one);
        for (std::size_t j = 0; j < one.lines.size(); ++j) {
            const Line &line = one.lines[j];
            // Default terms for a species whose list was cleared because no line has any.
            const LineTerms none;
            const LineTerms &own = one.terms.empty() ? none : one.terms[j];
            const VoigtWidths widths = lineWidths(line.wavelength, own, shape);
            const double centre = line.wavelength + lineShift(own, shape) + shape.shift;
            // The distance in units of the line's total width, where the square width counts in
            // full. Lines more than one width away are not considered.
            const double u = (at - centre) / (widths.fwhm + shape.squareWidth);
            if (std::fabs(u) > 1)
                continue;
            // A line whose vibrational level was left out of the fit belongs to no column and has
            // no amplitude.
            const int column = one.population.columnOf(line);
            if (column < 0)
                continue;
            // The line's height near its top against the others'.
            const double amplitude = values[std::size_t(columns[std::size_t(one.firstColumn + column)].amplitude)];
            // Strength divided by width gives the height at the centre, and the last factor lowers
            // it away from there: to a half at u = 0.5 and to a fifth at u = 1.
            const double height = amplitude * one.population.weight(line, 1.0, T.data())
                                  / (widths.fwhm + shape.squareWidth) / (1 + 4 * u * u);
            if (height > best) {
                best = height;
                // Prefers the species given with the line itself, then the name of the fitted
                // species, then the name of the line list file.
                const QString who = !line.species.isEmpty() ? QString::fromUtf8(line.species)
                                    : !one.name.isEmpty()   ? one.name
                                                            : fileName(one.lineListFile);
                name = QStringLiteral("the %1 line at %2 nm").arg(who, QString::number(line.wavelength, 'f', 3));
            }
        }
    }
    return name;
}

// Computes the same model as modelAt, but column by column and for the kept points only, so a
// change to the formula has to be made in both.
void FitProblem::weightedResiduals(const std::vector<double> &values, const std::vector<std::vector<double>> &S,
                                   double *residuals) const
{
    const double baseline = values[std::size_t(shared[0])];
    const double slope = values[std::size_t(shared[1])];
    const std::size_t n = kept.size();
    for (std::size_t k = 0; k < n; ++k)
        residuals[k] = baseline + slope * (x[std::size_t(kept[k])] - x0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double scale = values[std::size_t(columns[c].amplitude)];
        const double *lines = S[c].data();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = std::size_t(kept[k]);
            residuals[k] += scale * response[i] * lines[i];
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        residuals[k] = (residuals[k] - y[std::size_t(kept[k])]) * rootWeight[k];
}

// Weights each point by one over its expected standard deviation. With 400 counts from lines, a
// gain of 2 and a read noise of 5, the variance is 400 / 2 + 25 = 225 and the root weight 1/15.
void FitProblem::setPoissonWeights(double gain, double readNoise)
{
    if (!(gain > 0) || !std::isfinite(gain))
        throw InputError(QStringLiteral("The gain must be above zero, not %1").arg(number(gain)).toStdString());
    if (!(readNoise >= 0) || !std::isfinite(readNoise))
        throw InputError(QStringLiteral("The read noise must be zero or more, not %1").arg(number(readNoise)).toStdString());
    std::vector<double> keptY;
    for (int i : kept)
        keptY.push_back(y[std::size_t(i)]);
    // A read noise of zero means that it is not known; it is then estimated from the scatter of
    // the kept points.
    const double read = readNoise > 0 ? readNoise : neighbourNoise(keptY);
    const auto [lowest, highest] = std::minmax_element(keptY.begin(), keptY.end());
    // Noise-free data would give infinite weights.
    const double floor = std::max(1e-6 * (*highest - *lowest), 1e-300);
    // The counts above the baseline are taken from the model at the start
    // values, not from the data: a count that fell low by chance would
    // otherwise weigh more and pull the fit down.
    std::vector<std::vector<double>> S;
    lineSums(current, S, nullptr);
    const double baseline = current[std::size_t(shared[0])];
    for (std::size_t k = 0; k < kept.size(); ++k) {
        // Removing the slope here and the baseline in the next line leaves the contribution of the
        // lines alone. The background thus adds nothing to the variance, and a negative sum is
        // raised to zero.
        const double counts = modelAt(current, S, kept[k]) - current[std::size_t(shared[1])] * (x[std::size_t(kept[k])] - x0);
        const double variance = std::max(counts - baseline, 0.0) / gain + read * read;
        // The floor is a standard deviation, not a variance: for data from 0 to 10000 it is 0.01,
        // which limits the root weight to 100.
        rootWeight[k] = 1 / std::max(std::sqrt(variance), floor);
    }
}

// The index is a slot of the table, not a position among the varied parameters. Bounds of a fixed
// parameter have not been checked.
std::pair<double, double> FitProblem::bounds(int index) const
{
    const Parameter &parameter = table[std::size_t(index)].parameter;
    return {parameter.lower, parameter.upper};
}

// Gives one positive, finite size per varied parameter, in the order of variedIndices. The sizes
// come from the start values and the data, so they do not change as the fit proceeds.
std::vector<double> FitProblem::typicalScales() const
{
    std::vector<double> keptY;
    for (int i : kept)
        keptY.push_back(y[std::size_t(i)]);
    const auto [lowest, highest] = std::minmax_element(keptY.begin(), keptY.end());
    // Data without any spread still need a size: a constant 50 gives 50, a constant 0 gives 1.
    const double range = *highest > *lowest ? *highest - *lowest : std::max(std::fabs(*highest), 1.0);
    const double span = x.back() - x.front();
    std::vector<double> scales;
    for (int index : variedIndices) {
        const double value = std::fabs(current[std::size_t(index)]);
        double scale = 1;
        switch (table[std::size_t(index)].kind) {
        case Kind::Temperature:
        case Kind::RotationalTemperature:
        case Kind::VibrationalTemperature: scale = value; break;
        case Kind::Scale:
        case Kind::Population: scale = value > 0 ? value : 1.0; break;
        case Kind::Baseline: scale = range; break;
        case Kind::Slope: scale = range / span; break;
        case Kind::Shift: scale = typicalPixel; break;
        case Kind::Stretch: scale = typicalPixel / span; break;
        case Kind::Gaussian:
        case Kind::Lorentzian: scale = std::max(value, typicalPixel); break;
        case Kind::Broadening: scale = std::max(value, 1.0); break;
        case Kind::DopplerTemp: scale = std::max(value, 300.0); break;
        case Kind::ElectronDensity: scale = std::max(value, typicalDensity); break;
        }
        // Catches what the cases above can still produce, such as an infinite value from dividing
        // by a span of zero.
        scales.push_back(scale > 0 && std::isfinite(scale) ? scale : 1.0);
    }
    return scales;
}

// The inverse root weights serve as each point's standard deviation, so the estimate is relative
// to the weights in force. Calling it before and after setPoissonWeights can give different
// results.
double FitProblem::noise() const
{
    std::vector<double> keptY, sigma;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        keptY.push_back(y[std::size_t(kept[k])]);
        sigma.push_back(1 / rootWeight[k]);
    }
    return neighbourNoise(keptY, sigma);
}

bool FitProblem::holdsSignal() const
{
    std::vector<double> keptY;
    for (int k : kept)
        keptY.push_back(y[std::size_t(k)]);
    // The qualification is needed: without it the name would refer to this method, which takes no
    // argument.
    return Fit::holdsSignal(keptY);
}

// Works on weighted values, the same units as the residuals. For weighted data spanning 1000 the
// scale cannot fall below 1e-3, and the tiny constant keeps it above zero even for a flat
// spectrum.
double FitProblem::robustScale() const
{
    std::vector<double> keptY;
    for (std::size_t k = 0; k < kept.size(); ++k)
        keptY.push_back(y[std::size_t(kept[k])] * rootWeight[k]);
    const auto [lowest, highest] = std::minmax_element(keptY.begin(), keptY.end());
    // Cauchy's usual tuning constant; a floor for noise-free data.
    return std::max(2.385 * noise(), 1e-6 * (*highest - *lowest) + 1e-300);
}

// Expects one list of factors per species, in species order. The copy kept in the species is for a
// second model that perturbedOf may build later; one that exists already is updated here, as both
// must use the same strengths.
void FitProblem::setStrengthFactors(const std::vector<std::vector<double>> &factors)
{
    for (std::size_t s = 0; s < species.size(); ++s) {
        species[s].strengthFactors = factors[s];
        species[s].model.setStrengthFactors(factors[s]);
        if (species[s].perturbed)
            species[s].perturbed->setStrengthFactors(factors[s]);
    }
}

// One list per species with one value per line, in the order of the line lists. NaN marks a line
// without an uncertainty of its own, which gets the default.
std::vector<std::vector<double>> FitProblem::lineUncertainties(double defaultUncertainty) const
{
    std::vector<std::vector<double>> result;
    for (const SpeciesModel &one : species) {
        std::vector<double> u;
        for (const Line &line : one.lines)
            u.push_back(std::isnan(line.uncertainty) ? defaultUncertainty : line.uncertainty);
        result.push_back(std::move(u));
    }
    return result;
}

} // namespace Fit
