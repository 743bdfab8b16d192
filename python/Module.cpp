// The module glimmerline: the panels, the readers and the fit for Python.
// Python's headers before Qt's: Qt's `slots` macro breaks them.
#include <pybind11/pybind11.h>

#include "Arrays.h"
#include "Errors.h"
#include "ExactModel.h"
#include "FitCalls.h"
#include "FitResult.h"
#include "GlimmerlineVersion.h"
#include "LineDatabase.h"
#include "LineLists.h"
#include "NumberOptions.h"
#include "MeasuredSpectrum.h"
#include "Panels.h"
#include "SpectrumSet.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace py = pybind11;
using PythonErrors::BadValue;

namespace {

// Python's own os.fspath does the checking: a str passes through, a pathlib.Path gives its text,
// and an int raises TypeError. This runs Python code, so the name has to be made before a caller
// releases the GIL.
QString fileName(const py::object &path)
{
    // str or os.PathLike, as open() takes them.
    return QString::fromStdString(py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>());
}

// Declared ahead because readMeasured calls it, while its definition stands below, after the
// rangeOf it needs.
MeasuredSpectrum::SetOptions setOptions(const std::string &axisUnit, int binRows, const py::object &rows,
                                        const py::object &frames);

// Checks the column and the options before touching the file, so a bad unit is reported even when
// the file does not exist. With the options at their defaults the spectrum comes from read,
// otherwise from readOne, which also takes the options. The two vectors are then moved into
// arrays.
py::tuple readMeasured(const py::object &path, int column, const std::string &axisUnit, int binRows,
                       const py::object &rows, const py::object &frames)
{
    // Columns count from 1, and 2 is the lowest accepted for intensities; 1, 0 and negative
    // numbers end here.
    if (column < 2)
        throw BadValue(QStringLiteral("column needs a column number of 2 or more, not '%1'.").arg(column).toStdString());
    const MeasuredSpectrum::SetOptions options = setOptions(axisUnit, binRows, rows, frames);
    // Spelling out the defaults, as in axis_unit="nm" with bin_rows=1, still counts as choosing
    // nothing. rows=1 is a choice, since only None means not given.
    const bool asTheFitReads = axisUnit == "nm" && binRows == 1 && rows.is_none() && frames.is_none();
    const QString name = fileName(path);
    MeasuredSpectrum::Spectrum spectrum;
    try {
        // While the GIL is released no Python object may be touched; name, column and options are
        // plain C++ values made beforehand. A ReadError leaves the block first and so takes the
        // GIL back before the handler runs.
        py::gil_scoped_release unlocked;
        spectrum = asTheFitReads ? MeasuredSpectrum::read(name, column) : MeasuredSpectrum::readOne(name, column, options);
    } catch (const MeasuredSpectrum::ReadError &error) {
        PythonErrors::throwFileError(name, error.what());
    }
    return py::make_tuple(Arrays::fromVector(std::move(spectrum.x)), Arrays::fromVector(std::move(spectrum.y)));
}

// None, a number, (first, last) or the command line's "A-B" text; 1-based.
std::optional<MeasuredSpectrum::IndexRange> rangeOf(const py::object &value, const char *name)
{
    // None returns an empty optional, meaning no restriction. Further down an empty range means a
    // value that could not be used, so this case has to leave early.
    if (value.is_none())
        return std::nullopt;
    std::optional<MeasuredSpectrum::IndexRange> range;
    // The text test has to come before the sequence branch, because a Python str is itself a
    // sequence and a two-letter text would be picked apart as a pair.
    if (py::isinstance<py::str>(value)) {
        range = MeasuredSpectrum::parseRange(QString::fromStdString(value.cast<std::string>()));
    } else if (py::isinstance<py::int_>(value)) {
        // A single number A becomes the range A to A: 3 gives {3, 3}. Zero and negative numbers
        // set nothing and so reach the error below.
        const int i = value.cast<int>();
        if (i >= 1)
            range = MeasuredSpectrum::IndexRange{i, i};
    } else {
        const py::sequence pair = value.cast<py::sequence>();
        if (pair.size() == 2) {
            const int first = pair[0].cast<int>();
            const int last = pair[1].cast<int>();
            // (2, 5) gives {2, 5} and (4, 4) a single index. (5, 2), (0, 3) and sequences of one
            // or three items leave the range empty.
            if (first >= 1 && first <= last)
                range = MeasuredSpectrum::IndexRange{first, last};
        }
    }
    // The branches share this message, which quotes the value as Python's str() shows it. A pair
    // with a text in it ends earlier, when its cast to int throws.
    if (!range)
        throw BadValue(QStringLiteral("%1 needs a range A-B or a number A from 1, not '%2'.")
                           .arg(QString::fromLatin1(name), QString::fromStdString(py::str(value).cast<std::string>()))
                           .toStdString());
    return range;
}

// Serves both read_measured and read_spectra, so they accept the same units and ranges with the
// same messages. The checks run in the order unit, bin_rows, rows, frames, and of several bad
// values the first in that order is reported.
MeasuredSpectrum::SetOptions setOptions(const std::string &axisUnit, int binRows, const py::object &rows,
                                        const py::object &frames)
{
    MeasuredSpectrum::SetOptions options;
    // The spelling must match exactly; "NM" or "nanometre" falls through to the error.
    if (axisUnit == "nm")
        options.unit = MeasuredSpectrum::AxisUnit::Nanometre;
    else if (axisUnit == "angstrom")
        options.unit = MeasuredSpectrum::AxisUnit::Angstrom;
    else if (axisUnit == "um")
        options.unit = MeasuredSpectrum::AxisUnit::Micrometre;
    else
        throw BadValue(QStringLiteral("axis_unit needs nm, angstrom or um, not '%1'.")
                           .arg(QString::fromStdString(axisUnit))
                           .toStdString());
    if (binRows < 1)
        throw BadValue(QStringLiteral("bin_rows needs a number of rows from 1, not '%1'.").arg(binRows).toStdString());
    options.binRows = binRows;
    options.rows = rangeOf(rows, "rows");
    options.frames = rangeOf(frames, "frames");
    return options;
}

// Reads the selected spectra on one common axis and packs them into a matrix, where label i
// belongs to row i. The options are checked before the file is opened.
py::tuple readSpectra(const py::object &path, const std::string &axisUnit, int binRows, const py::object &rows,
                      const py::object &frames)
{
    const MeasuredSpectrum::SetOptions options = setOptions(axisUnit, binRows, rows, frames);
    const QString name = fileName(path);
    MeasuredSpectrum::SpectrumSet set;
    try {
        py::gil_scoped_release unlocked;
        set = MeasuredSpectrum::readSet(name, options);
    } catch (const MeasuredSpectrum::ReadError &error) {
        PythonErrors::throwFileError(name, error.what());
    }
    // The array is allocated without being cleared, so the loop below has to fill it completely.
    // Three spectra on 1024 pixels make the shape (3, 1024).
    py::array_t<double> Y({py::ssize_t(set.spectra.size()), py::ssize_t(set.x.size())});
    double *row = Y.mutable_data();
    py::list labels;
    for (const MeasuredSpectrum::LabelledSpectrum &spectrum : set.spectra) {
        // Each spectrum has to hold exactly as many values as x, because row advances by that
        // length whatever was copied: with 1024 pixels the third spectrum starts at offset 2048.
        std::copy(spectrum.y.begin(), spectrum.y.end(), row);
        row += set.x.size();
        labels.append(spectrum.label.toStdString());
    }
    // x can be moved out only here, after the loop has used its size for the last time.
    return py::make_tuple(Arrays::fromVector(std::move(set.x)), Y, labels);
}

// Gives one temperature per panel in the caller's order: 12000 becomes {12000}, and [8000, 12000]
// stays two entries.
std::vector<double> temperatureList(const py::object &temperatures)
{
    // One number, numpy's scalars included, is one panel.
    const Arrays::DoubleArray array = Arrays::DoubleArray::ensure(temperatures);
    // ensure returns a null array and clears the Python error when the conversion fails, so
    // unusable input goes on to Arrays::numbers below. A zero-dimensional array still has one
    // element, the one data() points at.
    if (array && array.ndim() == 0)
        return {*array.data()};
    const Arrays::DoubleArray values = Arrays::numbers(temperatures, "temperatures", 1);
    return std::vector<double>(values.data(), values.data() + values.size());
}

// Copies the arguments into a Panels::Input, runs the panels without the GIL and then does the
// Python work, warnings before arrays. The ranges of the numbers are not checked here but left to
// the panels.
py::list simulate(const py::object &input, const py::object &temperatures, double begin, double end,
                  double pixelWidth, double lorentzian, double gaussian, double square, double scaleFactor,
                  double dopplerTemp, double dopplerMass, int wavenumber, bool ev, const std::string &model)
{
    // The choice is stored as a bool below, so without this check a misspelt name would quietly
    // run as classic.
    if (model != "exact" && model != "classic")
        throw PythonErrors::BadValue("model takes exact or classic, not '" + model + "'.");
    Panels::Input panels;
    panels.exactModel = model == "exact";
    panels.inputFile = LineLists::fileOf(input);
    // Tested before the run, so that a database is refused with a message that names the calls
    // which do read one.
    if (Fit::isSqliteFile(panels.inputFile))
        throw BadValue(QStringLiteral("%1 is a line database; simulate reads line lists in text form (model and fit "
                                      "read databases)")
                           .arg(panels.inputFile)
                           .toStdString());
    panels.temperatures = temperatureList(temperatures);
    panels.electronvolt = ev;
    panels.begin = begin;
    panels.end = end;
    panels.pixelWidth = pixelWidth;
    panels.lorentzian = lorentzian;
    panels.gaussian = gaussian;
    panels.square = square;
    panels.scaleFactor = scaleFactor;
    panels.dopplerTemp = dopplerTemp;
    panels.dopplerMass = dopplerMass;
    panels.wavenumber = wavenumber;
    std::vector<Panels::Spectrum> spectra;
    {
        // The input and the spectra are C++ values, so other Python threads can carry on during
        // the run. The inner braces end the release before the warnings and lists below, which
        // need the GIL.
        py::gil_scoped_release unlocked;
        spectra = Panels::run(panels);
    }
    // The runner names each different notice once on standard error.
    QStringList given;
    for (const Panels::Spectrum &spectrum : spectra)
        if (!spectrum.notice.isEmpty() && !given.contains(spectrum.notice)) {
            // Remembers what has been raised: ten panels with the same notice make one warning,
            // two different notices make two.
            given << spectrum.notice;
            // A result other than 0 means that a warning filter has turned the warning into an
            // exception, which is then already set in the interpreter. error_already_set picks it
            // up and carries it to the caller; returning normally with it pending would break
            // Python's calling rules.
            if (PyErr_WarnEx(PyExc_RuntimeWarning, spectrum.notice.toUtf8().constData(), 1) != 0)
                throw py::error_already_set(); // warnings turned into errors
        }
    // This second pass moves the vectors out of the spectra, which is why it takes them by
    // non-const reference and runs after the notices have been read. The list keeps the order of
    // the panels.
    py::list result;
    for (Panels::Spectrum &spectrum : spectra)
        result.append(py::make_tuple(Arrays::fromVector(std::move(spectrum.x)), Arrays::fromVector(std::move(spectrum.y))));
    return result;
}

// strictly decides whether the limit itself is allowed: with a lowest value of 0, a temperature of
// 0 is refused, while a gaussian of 0 passes.
void requireAtLeast(double value, double lowest, bool strictly, const char *name)
{
    // The comparison is negated so that NaN fails it. Every ordering comparison with NaN is false,
    // so testing for value < lowest would let NaN through.
    if (strictly ? !(value > lowest) : !(value >= lowest))
        throw BadValue(QStringLiteral("%1 must be %2 %3, not %4")
                           .arg(QString::fromLatin1(name), strictly ? QStringLiteral("above") : QStringLiteral("at least"))
                           .arg(lowest)
                           .arg(value, 0, 'g', 10)
                           .toStdString());
    // With a finite limit only plus infinity can still be caught here; NaN and minus infinity have
    // failed the test above.
    if (!std::isfinite(value))
        throw BadValue(QStringLiteral("%1 needs a finite number, not %2").arg(QString::fromLatin1(name)).arg(value).toStdString());
}

// Only model() uses this; fit() and fit_many() pass the text on through optionText.
Fit::Integration integrationOf(const std::string &name)
{
    if (name == "fast")
        return Fit::Integration::Fast;
    if (name == "reference")
        return Fit::Integration::Reference;
    throw BadValue(QStringLiteral("integration is fast or reference, not '%1'.").arg(QString::fromStdString(name)).toStdString());
}

// Computes the model on the caller's own pixels: it checks the numbers, loads the lines and the
// Stark table, sets the line shape, evaluates the spectrum and then applies scale and background.
// The numeric checks stand ahead of the file reading, so a bad number is reported before a missing
// file.
py::array_t<double> model(const py::object &input, const py::object &xObject, double temperature, double gaussian,
                          double lorentzian, double square, double broadening, double dopplerTemp, double dopplerMass,
                          double shift, double scale, double baseline, double slope, double stretch,
                          const std::string &integration, double electronDensity, double pressure,
                          const py::object &starkTable)
{
    const Fit::Integration method = integrationOf(integration);
    std::vector<double> x = Arrays::axis(xObject, "x");
    // One pixel centre alone gives no spacing from which the pixel's width could be taken.
    if (x.size() < 2)
        throw BadValue(QStringLiteral("x holds %1 point%2; the model needs at least 2")
                           .arg(x.size())
                           .arg(x.size() == 1 ? QString() : QStringLiteral("s"))
                           .toStdString());
    requireAtLeast(temperature, 0, true, "temperature");
    requireAtLeast(dopplerMass, 0, true, "doppler_mass");
    // Zero is allowed for these, unlike for temperature and doppler_mass above. They are checked
    // in the order listed, so the first bad one is the one named.
    const std::pair<double, const char *> nonNegative[] = {{gaussian, "gaussian"}, {lorentzian, "lorentzian"},
        {square, "square"}, {broadening, "broadening"}, {dopplerTemp, "doppler_temp"},
        {electronDensity, "electron_density"}, {pressure, "pressure"}};
    for (const auto &[value, name] : nonNegative)
        requireAtLeast(value, 0, false, name);
    // broadening has a second check, the one that belongs to the command line's scale-factor
    // option, reported here under the name broadening. The result of findNumberOption is
    // dereferenced at once, so the option has to exist under exactly this name.
    if (const QString problem = valueProblem(*findNumberOption(QStringLiteral("scale-factor")), broadening,
                                             QStringLiteral("broadening"));
        !problem.isEmpty())
        throw BadValue(problem.toStdString());
    // These five may be negative, so only NaN and infinities are refused.
    for (const auto &[value, name] : {std::pair<double, const char *>{shift, "shift"}, {scale, "scale"},
                                      {baseline, "baseline"}, {slope, "slope"}, {stretch, "stretch"}})
        if (!std::isfinite(value))
            throw BadValue(QStringLiteral("%1 needs a finite number, not %2").arg(QString::fromLatin1(name)).arg(value).toStdString());

    // The shared pointer owns the lines until the call ends, and lines below is only a reference
    // into it. That keeps them alive while the GIL is released, even if another Python thread
    // drops its LineList meanwhile.
    const LineLists::Shared list = LineLists::linesOf(input);
    const std::vector<Fit::Line> &lines = list->lines;
    std::vector<Fit::StarkEntry> stark;
    if (!starkTable.is_none()) {
        const QString table = fileName(starkTable);
        try {
            stark = Fit::readStarkTable(table);
        } catch (const Fit::Error &error) {
            PythonErrors::throwFileError(table, error.what());
        }
    }
    Fit::LineShape shape;
    shape.electronDensity = electronDensity;
    // The one temperature has two uses: here as the electron temperature of the line shape, and
    // further down as the argument of spectrum().
    shape.electronTemperature = temperature;
    shape.pressure = pressure;
    shape.shift = shift;
    shape.gaussian = gaussian;
    shape.lorentzian = lorentzian;
    shape.broadening = broadening;
    shape.dopplerTemp = dopplerTemp;
    shape.dopplerMass = dopplerMass;
    shape.squareWidth = square;
    // The fit's slope and stretch turn about the middle of its range.
    const double x0 = 0.5 * (x.front() + x.back());
    shape.stretch = stretch;
    // Stretch and slope share this centre. For pixels from 400 to 410 it is 405, so a stretch of
    // 0.001 moves a line at 410 by a further 0.005 nm and leaves one at 405 where it is. It is the
    // midpoint of the two end pixels, not the mean of all, which matters on an uneven axis.
    shape.stretchCentre = x0;
    // Sized before the call because spectrum() gets only a bare pointer and writes one value per
    // pixel through it.
    std::vector<double> y(x.size());
    {
        py::gil_scoped_release unlocked;
        Fit::ExactModel exact(lines, Fit::pixelBounds(x), method);
        // The line terms and the shape are set before spectrum() is called, so that it works with
        // these parameters. The last argument is false at the default pressure of 0.
        exact.setLineTerms(Fit::lineTerms(lines, stark, QByteArray(), pressure > 0));
        exact.setShape(shape);
        exact.spectrum(temperature, 0, y.data());
        // The background is added after scaling, so scale does not touch it. With a spectrum value
        // of 2, scale 3, baseline 1, slope 0.5 and a pixel 5 nm above x0 the result is 6 + 1 + 2.5
        // = 9.5.
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = scale * y[i] + baseline + slope * (x[i] - x0);
    }
    // Extreme values that pass each check can still overflow together.
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!std::isfinite(y[i]))
            throw BadValue(QStringLiteral("the model is not finite at x[%1] = %2 with these parameters")
                               .arg(i)
                               .arg(x[i], 0, 'g', 10)
                               .toStdString());
    return Arrays::fromVector(std::move(y));
}

// NaN stands for None in the result. That is why a NaN from the caller has to be refused below: it
// would otherwise pass as a value that was not given.
double optionalNumber(const py::object &value, const char *name)
{
    if (value.is_none())
        return std::numeric_limits<double>::quiet_NaN();
    double number = 0;
    try {
        // Converts as Python's float() does, so ints, numpy scalars and a text such as "450.5" are
        // accepted. A refusal arrives as error_already_set, whether TypeError or ValueError, and
        // is replaced by a message that names the argument.
        number = py::float_(value).cast<double>();
    } catch (const py::error_already_set &) {
        throw BadValue(QStringLiteral("%1 needs a number or None, not '%2'")
                           .arg(QString::fromLatin1(name), QString::fromStdString(py::str(value).cast<std::string>()))
                           .toStdString());
    }
    if (!std::isfinite(number))
        throw BadValue(QStringLiteral("%1 needs a finite number or None, not %2").arg(QString::fromLatin1(name)).arg(number).toStdString());
    return number;
}

// Brings both forms of vary, a list or a comma-separated text, to one comma-separated text with
// the names in the caller's order.
QString varyList(const py::object &vary)
{
    QStringList names;
    // A str can be iterated too, letter by letter, so it has to be recognised before the loop
    // below.
    if (py::isinstance<py::str>(vary))
        names = QString::fromStdString(vary.cast<std::string>()).split(QLatin1Char(','));
    else
        for (const py::handle &name : vary)
            names << QString::fromStdString(py::str(name).cast<std::string>());
    // Trimming matters for a text such as "temperature, scale", whose second piece begins with a
    // blank. parameterName also handles the keys of bounds and of a species dict, so a name is
    // treated alike in all three places.
    for (QString &name : names)
        name = QString::fromStdString(FitCalls::parameterName(name.trimmed().toStdString()));
    return names.join(QLatin1Char(','));
}

// Maps each parameter name to its lower and upper limit; None for the whole argument gives an
// empty map. Two keys that parameterName turns into the same name share one entry, and the later
// one wins.
std::map<std::string, std::pair<double, double>> boundList(const py::object &bounds)
{
    std::map<std::string, std::pair<double, double>> result;
    if (bounds.is_none())
        return result;
    for (const auto &[key, value] : bounds.cast<py::dict>()) {
        const std::string name = FitCalls::parameterName(py::str(key).cast<std::string>());
        const py::sequence pair = value.cast<py::sequence>();
        if (pair.size() != 2)
            throw BadValue(QStringLiteral("bounds[\"%1\"] needs (lower, upper)").arg(QString::fromStdString(name)).toStdString());
        // None leaves a side open by using the infinity passed in: {"temperature": (3000, None)}
        // becomes the range from 3000 to plus infinity. Any other value has to convert to a
        // double, or the cast throws.
        const auto side = [](const py::object &v, double infinite) { return v.is_none() ? infinite : v.cast<double>(); };
        const double infinity = std::numeric_limits<double>::infinity();
        result[name] = {side(pair[0], -infinity), side(pair[1], infinity)};
    }
    return result;
}

// A lab option as the command line's text: None is not given, a number
// reads back exactly, a text is passed on for the builder to check.
QString optionText(const py::object &value, const char *name)
{
    if (value.is_none())
        return QString();
    if (py::isinstance<py::str>(value))
        return QString::fromStdString(value.cast<std::string>());
    // Python's bool is a subclass of int, so this test must come before the next one, or True
    // would be passed on as the text "True".
    if (py::isinstance<py::bool_>(value))
        throw BadValue(QStringLiteral("%1 needs a number or a text, not a bool").arg(QString::fromLatin1(name)).toStdString());
    // Integers keep Python's own digits instead of passing through a double, which cannot hold
    // every integer above 2^53. This matters for an option such as a large seed.
    if (py::isinstance<py::int_>(value))
        return QString::fromStdString(py::str(value).cast<std::string>());
    // Seventeen significant digits are enough for a double to be read back unchanged; 0.1 becomes
    // "0.10000000000000001". optionalNumber refuses NaN, infinities and values that are not
    // numbers.
    return QString::number(optionalNumber(value, name), 'g', 17);
}

// A list of texts, or one text; (a, b) pairs become "a-b".
template<typename Item>
QStringList listOption(const py::object &value, Item item)
{
    QStringList result;
    if (value.is_none())
        return result;
    // A str and a dict can both be iterated, by letters and by keys, so they are taken here as one
    // item. A single pair is not: exclude needs [(500, 510)], because a bare (500, 510) would be
    // walked as two separate items.
    if (py::isinstance<py::str>(value) || py::isinstance<py::dict>(value))
        return {item(value)};
    // Iteration yields borrowed handles, which reinterpret_borrow turns into owning objects for
    // item. A value that cannot be iterated raises Python's TypeError here.
    for (const py::handle &one : value)
        result << item(py::reinterpret_borrow<py::object>(one));
    return result;
}

// One species: a SPEC text, or a dict of the same keys with "file".
QString speciesText(const py::object &species, LineLists::Handed &handed)
{
    // The list is noted under the same name that is returned as the text, and that match is what
    // lets the fit find the lines already read. A LineList has no further settings, so its file
    // name is the whole text.
    if (LineLists::isLineList(species)) {
        LineLists::noteHanded(species, handed);
        return LineLists::fileOf(species);
    }
    // Anything that is neither a LineList nor a dict goes through optionText, which leaves a text
    // as it is.
    if (!py::isinstance<py::dict>(species))
        return optionText(species, "species");
    const py::dict keys = species.cast<py::dict>();
    if (!keys.contains("file"))
        throw BadValue("species needs \"file\" in each dict: the line list");
    // The value of "file" may itself be a LineList or a path; noteHanded does nothing for a path.
    const py::object file = keys["file"];
    LineLists::noteHanded(file, handed);
    // The file has to come first in the text whatever its place in the dict, so it is put in
    // before the loop, which then skips it.
    QStringList parts{LineLists::fileOf(file)};
    for (const auto &[key, value] : keys) {
        const std::string name = FitCalls::parameterName(py::str(key).cast<std::string>());
        // With {"temperature": 4000, "file": "ar.txt"} the parts are "ar.txt" and
        // "temperature=4000", joined to "ar.txt,temperature=4000". The comma separates the parts,
        // so a value should not contain one.
        if (name != "file")
            parts << QString::fromStdString(name) + QLatin1Char('=')
                         + optionText(py::reinterpret_borrow<py::object>(value), "species");
    }
    return parts.join(QLatin1Char(','));
}

// A text is passed on as it stands, and a pair is joined with a hyphen: (500, 510.5) becomes
// "500-510.5".
QString rangeText(const py::object &range)
{
    if (py::isinstance<py::str>(range))
        return QString::fromStdString(range.cast<std::string>());
    const py::sequence pair = range.cast<py::sequence>();
    if (pair.size() != 2)
        throw BadValue("exclude needs ranges \"A-B\" or (a, b) in nm");
    return optionText(pair[0], "exclude") + QLatin1Char('-') + optionText(pair[1], "exclude");
}

// The fit's options beyond the form's, as fit() and fit_many() take them.
struct LabArguments
{
    // fit() and fitMany() fill these members by position, and they all have the same type. A new
    // or moved member therefore has to change in both initialisers too; a mix-up would compile and
    // quietly swap options.
    py::object species, response, weights, gain, readNoise, exclude, saturation, lineDataUncertainty,
        defaultLineUncertainty, seed, integration, rotationalTemperature, vibrationalTemperature, electronDensity,
        pressure, starkTable, vibrationalPopulations;
};

// Turns the Python values into the texts of the command line's options, where an empty text means
// not given. Building the species also fills options.handed, which the lambda reaches by
// reference.
void addLabOptions(const LabArguments &lab, FitCalls::Options &options)
{
    const auto species = [&](const py::object &one) { return speciesText(one, options.handed); };
    // A single LineList has to be caught before listOption. It is neither a str nor a dict but can
    // be iterated, so it would be walked as its column names, "wavelength", "energy" and so on.
    options.species = LineLists::isLineList(lab.species)
                          ? QStringList{species(lab.species)}
                          : listOption(lab.species, species);
    // response and stark_table are paths and so accept os.PathLike, which optionText does not
    // take.
    options.response = lab.response.is_none() ? QString() : fileName(lab.response);
    options.weights = optionText(lab.weights, "weights");
    options.gain = optionText(lab.gain, "gain");
    options.readNoise = optionText(lab.readNoise, "read_noise");
    options.exclusions = listOption(lab.exclude, rangeText);
    options.saturation = optionText(lab.saturation, "saturation");
    options.lineDataRuns = optionText(lab.lineDataUncertainty, "line_data_uncertainty");
    options.defaultLineUncertainty = optionText(lab.defaultLineUncertainty, "default_line_uncertainty");
    options.seed = optionText(lab.seed, "seed");
    options.integration = optionText(lab.integration, "integration");
    options.rotationalTemperature = optionText(lab.rotationalTemperature, "rotational_temperature");
    options.vibrationalTemperature = optionText(lab.vibrationalTemperature, "vibrational_temperature");
    options.electronDensity = optionText(lab.electronDensity, "electron_density");
    options.pressure = optionText(lab.pressure, "pressure");
    options.starkTable = lab.starkTable.is_none() ? QString() : fileName(lab.starkTable);
    options.vibrationalPopulations = optionText(lab.vibrationalPopulations, "vibrational_populations");
}

// Gathers what fit() and fit_many() have in common into one set of options, so both treat each
// argument alike. It still works with Python objects and therefore needs the GIL.
FitCalls::Options fitOptions(const py::object &input, double temperature, double gaussian, double lorentzian,
                             double square, double broadening, double dopplerTemp, double dopplerMass,
                             const py::object &vary, bool robust, const py::object &begin, const py::object &end,
                             double shift, const py::object &bounds, const LabArguments &lab)
{
    FitCalls::Options options;
    // None leaves the file name empty, for a fit whose line lists all come from species.
    options.inputFile = input.is_none() ? QString() : LineLists::fileOf(input);
    // Adds the main list to the same map that addLabOptions fills from the species, so one lookup
    // by file name serves both.
    if (!input.is_none())
        LineLists::noteHanded(input, options.handed);
    options.temperature = temperature;
    options.gaussian = gaussian;
    options.lorentzian = lorentzian;
    options.square = square;
    options.broadening = broadening;
    options.dopplerTemp = dopplerTemp;
    options.dopplerMass = dopplerMass;
    options.vary = varyList(vary);
    options.robust = robust;
    // NaN marks an end of the range that was not given.
    options.begin = optionalNumber(begin, "begin");
    options.end = optionalNumber(end, "end");
    options.shift = shift;
    options.bounds = boundList(bounds);
    addLabOptions(lab, options);
    return options;
}

// The threads keyword: None is one per core.
int threadsOf(const py::object &threads)
{
    // hardware_concurrency may return 0 when the number of cores is unknown, so the count is
    // raised to at least 1.
    if (threads.is_none())
        return int(std::max(1u, std::thread::hardware_concurrency()));
    // The bool test is needed because True is an int in Python and would otherwise mean one
    // thread. A float such as 4.0 is refused as well.
    if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads))
        throw py::type_error(QStringLiteral("threads must be a whole number or None, not %1")
                                 .arg(QString::fromStdString(py::repr(threads).cast<std::string>()))
                                 .toStdString());
    const int count = threads.cast<int>();
    if (count < 1)
        throw BadValue(QStringLiteral("threads must be 1 or more, not %1").arg(count).toStdString());
    return count;
}

// Fits one spectrum in four steps: the arrays are converted, the options gathered, a Fit::Problem
// built from both, and fitOne run on it. progress and the lists already read go to fitOne
// separately, as they are not part of the problem.
FitResult fit(const py::object &xObject, const py::object &yObject, const py::object &input, double temperature,
              double gaussian, double lorentzian, double square, double broadening, double dopplerTemp,
              double dopplerMass, const py::object &vary, bool robust, const py::object &begin, const py::object &end,
              double shift, const py::object &bounds, const py::object &progress, const py::object &species,
              const py::object &response, const py::object &weights, const py::object &gain,
              const py::object &readNoise, const py::object &exclude, const py::object &saturation,
              const py::object &lineDataUncertainty, const py::object &defaultLineUncertainty,
              const py::object &seed, const py::object &integration, const py::object &threads,
              const py::object &rotationalTemperature, const py::object &vibrationalTemperature,
              const py::object &electronDensity, const py::object &pressure, const py::object &starkTable,
              const py::object &vibrationalPopulations)
{
    // Checked first, so that a wrong progress argument fails at once and not after the first
    // iteration.
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable as progress(iteration, chi2), or None");
    std::vector<double> x = Arrays::axis(xObject, "x");
    // The length of x is passed along for y to be checked against, so x has to be converted first.
    std::vector<double> y = Arrays::intensities(yObject, "y", x.size(), "x");
    // The order must be that of the members of LabArguments, not that of this function's
    // parameters, where threads stands between integration and rotationalTemperature.
    const LabArguments lab{species,     response,
                           weights,     gain,
                           readNoise,   exclude,
                           saturation,  lineDataUncertainty,
                           defaultLineUncertainty, seed,
                           integration, rotationalTemperature,
                           vibrationalTemperature, electronDensity,
                           pressure,    starkTable, vibrationalPopulations};
    const FitCalls::Options options = fitOptions(input, temperature, gaussian, lorentzian, square, broadening,
                                                 dopplerTemp, dopplerMass, vary, robust, begin, end, shift, bounds, lab);
    // Both vectors are moved into the problem, so x and y must not be used after this line.
    Fit::Problem problem = FitCalls::problemFor(options, std::move(x), std::move(y));
    // Set after problemFor because the thread count is not among the options. Here it applies
    // inside one fit; fit_many uses its count for how many fits run at once.
    problem.threads = threadsOf(threads);
    return toPython(FitCalls::fitOne(problem, progress, options.handed));
}

// Builds one problem from the arguments and the first row, then lets FitCalls::fitMany run it for
// the rows of Y. The arguments are therefore turned into options once, however many rows there
// are.
py::object fitMany(const py::object &xObject, const py::object &yObject, const py::object &input,
                               double temperature, double gaussian, double lorentzian, double square,
                               double broadening, double dopplerTemp, double dopplerMass, const py::object &vary,
                               bool robust, const py::object &begin, const py::object &end, double shift,
                               const py::object &bounds, const py::object &threads, const py::object &species,
                               const py::object &response, const py::object &weights, const py::object &gain,
                               const py::object &readNoise, const py::object &exclude, const py::object &saturation,
                               const py::object &lineDataUncertainty, const py::object &defaultLineUncertainty,
                               const py::object &seed, const py::object &integration,
                               const py::object &rotationalTemperature, const py::object &vibrationalTemperature,
                               const py::object &electronDensity, const py::object &pressure,
                               const py::object &starkTable, const py::object &vibrationalPopulations)
{
    std::vector<double> x = Arrays::axis(xObject, "x");
    const Arrays::DoubleArray Y = Arrays::numbers(yObject, "Y", 2);
    // The second dimension of Y is the pixel axis, so a matrix of spectra in columns has to be
    // transposed by the caller, unless it happens to be square, which this test cannot tell.
    if (std::size_t(Y.shape(1)) != x.size())
        throw BadValue(QStringLiteral("The rows of Y hold %1 values; x holds %2").arg(Y.shape(1)).arg(x.size()).toStdString());
    const int threadCount = threadsOf(threads);
    const std::size_t rows = std::size_t(Y.shape(0));
    // Copies the first row as the spectrum to build the problem with. Without rows the range is
    // empty, so nothing is read from Y.
    std::vector<double> first(Y.data(), Y.data() + (rows > 0 ? x.size() : 0));
    if (rows == 0)
        first.assign(x.size(), 0.0);
    // Filled by position as in fit(); the order is that of the members of LabArguments.
    const LabArguments lab{species,     response,
                           weights,     gain,
                           readNoise,   exclude,
                           saturation,  lineDataUncertainty,
                           defaultLineUncertainty, seed,
                           integration, rotationalTemperature,
                           vibrationalTemperature, electronDensity,
                           pressure,    starkTable, vibrationalPopulations};
    const FitCalls::Options options = fitOptions(input, temperature, gaussian, lorentzian, square, broadening,
                                                 dopplerTemp, dopplerMass, vary, robust, begin, end, shift, bounds, lab);
    // x is moved here, after its last use for sizes and checks above.
    const Fit::Problem problem = FitCalls::problemFor(options, std::move(x), std::move(first));
    // The rows lie end to end, so row r starts at r times the number of pixels. The copy is
    // independent of the numpy array, and later changes to Y do not reach the fits.
    const std::vector<double> rowMajor(Y.data(), Y.data() + Y.size());
    // The thread count goes in as an argument of its own, unlike in fit(), which stores it in the
    // problem.
    std::vector<FinishedFit> results = FitCalls::fitMany(problem, rowMajor, rows, threadCount, options.handed);
    return toPython(std::move(results));
}

} // namespace

// Runs once, when Python first imports the module. The classes are bound before the functions that
// return them, because pybind11 writes a function's signature when it is defined and shows the C++
// name of a class it does not know yet.
PYBIND11_MODULE(glimmerline, module)
{
    module.doc() = "Glimmerline's emission-spectrum engine, its readers and its fit.\n\n"
                   "Wavelengths are in nm, temperatures in K, energies in cm-1. Bad values raise ValueError,\n"
                   "files that cannot be read OSError (FileFormatError, also a ValueError, for a file whose\n"
                   "content is wrong), with the command line's messages. Long calls release the GIL;\n"
                   "Ctrl-C stops a fit at its next iteration and raises KeyboardInterrupt.";
    module.attr("__version__") = glimmerlineVersion;
    // Installs the translation of the exceptions thrown above, such as BadValue, into the Python
    // errors that the docstring promises.
    PythonErrors::registerTranslations(module);
    bindFitResult(module);

    // py::arg names go to the C++ parameters by position, here and in each def below. A name in
    // the wrong place compiles and hands the value to the wrong parameter, so both lists have to
    // change together.
    module.def("read_measured", &readMeasured, py::arg("file"), py::arg("column") = 2, py::arg("axis_unit") = "nm",
               py::arg("bin_rows") = 1, py::arg("rows") = py::none(), py::arg("frames") = py::none(),
               R"(read_measured(file, column=2, axis_unit="nm", bin_rows=1, rows=None, frames=None) -> (x, y)

Reads a measured spectrum with the reader that glimmerline-sim --fit uses: a
text export, or a camera file that holds one spectrum after the selection.

file      path of the file (str or os.PathLike).
column    1-based column of the intensities in a text file (2 = the second).
axis_unit, bin_rows, rows, frames  as for read_spectra().

Returns two float64 arrays: x, the wavelengths in nm, strictly ascending, and
y, the intensities in the file's unit (counts).
Raises FileNotFoundError/OSError when the file cannot be read, FileFormatError
when its content is not a spectrum.)");

    module.def("read_spectra", &readSpectra, py::arg("file"), py::arg("axis_unit") = "nm", py::arg("bin_rows") = 1,
               py::arg("rows") = py::none(), py::arg("frames") = py::none(),
               R"(read_spectra(file, axis_unit="nm", bin_rows=1, rows=None, frames=None) -> (x, Y, labels)

Reads a file of several spectra on one axis, as glimmerline-sim --spectra
does: text with several intensity columns, camera files (frames x rows x
pixels) and frame-per-row text exports, chosen by content.

file       path of the file.
axis_unit  the unit of the file's wavelengths: "nm", "angstrom" or "um"; x
           comes back in nm (pixel numbers from 1 for a camera file without
           a wavelength calibration).
bin_rows   neighbouring rows of a frame summed into one spectrum.
rows, frames  1-based ranges to keep: a number, (first, last) or "A-B".

Returns x (float64), Y (float64, one row per spectrum, ready for fit_many)
and the spectra's labels ("3" for a text column, "frame:row" for a camera row).
Raises FileNotFoundError/OSError, FileFormatError, ValueError for bad options.)");

    LineLists::bind(module);

    // The order of the widths differs between the calls: simulate takes lorentzian before
    // gaussian, while model, fit and fit_many take gaussian first. Passing them by keyword avoids
    // mixing them up.
    module.def("simulate", &simulate, py::arg("input"), py::arg("temperatures"), py::arg("begin"), py::arg("end"),
               py::arg("pixel_width"), py::arg("lorentzian"), py::arg("gaussian"), py::arg("square") = 0.0,
               py::arg("scale_factor") = 0.0, py::arg("doppler_temp") = 300.0, py::arg("doppler_mass") = 14.0,
               py::arg("wavenumber") = 1, py::arg("ev") = false, py::arg("model") = "classic",
               R"(simulate(input, temperatures, begin, end, pixel_width, lorentzian, gaussian, square=0,
         scale_factor=0, doppler_temp=300, doppler_mass=14, wavenumber=1, ev=False, model="classic") -> list of (x, y)

Runs the panels as glimmerline-sim does, one panel per temperature, and
returns each panel's spectrum: the numbers glimmerline-sim writes to its files.
No file is left behind.

input         line-list file or database, or a LineList read before.
temperatures  a temperature or a sequence of them, K (eV with ev=True).
begin, end    wavelength range, nm.
pixel_width   camera pixel width, nm.
lorentzian    Lorentzian FWHM of the apparatus profile, nm.
gaussian      Gaussian FWHM of the apparatus profile, nm (above 0).
square        width of the square apparatus profile, nm.
scale_factor  pressure-broadening scale factor.
doppler_temp  Doppler temperature, K.
doppler_mass  Doppler mass, amu.
wavenumber    the form's Wavenumber? flag (1: begin and end are wavelengths).
ev            the temperatures are in eV (1 eV = 11600 K).
model         "classic" (the panels' pipeline) or "exact" (the fit's line shapes on
              pixels from begin at pixel_width), as --model on the runner.

Returns a list of (x, y) float64 arrays: x in nm, y the panel's intensity.
A camera pixel finer than the simulation grid is widened, as in the runner,
with a RuntimeWarning that says so.
Raises ValueError with the panel's message for values it refuses, OSError
(FileFormatError for a bad line) for the line list.)");

    // pressure and electron_density are plain numbers here, with 0 as the default, while fit takes
    // them as objects with None for not given. stark_table is the only argument of model that may
    // be None.
    module.def("model", &model, py::arg("input"), py::arg("x"), py::arg("temperature"), py::arg("gaussian") = 0.0,
               py::arg("lorentzian") = 0.0, py::arg("square") = 0.0, py::arg("broadening") = 0.0,
               py::arg("doppler_temp") = 300.0, py::arg("doppler_mass") = 14.0, py::arg("shift") = 0.0,
               py::arg("scale") = 1.0, py::arg("baseline") = 0.0, py::arg("slope") = 0.0, py::arg("stretch") = 0.0,
               py::arg("integration") = "fast", py::arg("electron_density") = 0.0, py::arg("pressure") = 0.0,
               py::arg("stark_table") = py::none(),
               R"(model(input, x, temperature, gaussian=0, lorentzian=0, square=0, broadening=0,
      doppler_temp=300, doppler_mass=14, shift=0, scale=1, baseline=0, slope=0, stretch=0,
      integration="fast", electron_density=0, pressure=0, stark_table=None) -> ndarray

The fit's exact model on the pixels x: every line an area-normalised Voigt
profile convolved with the square box and averaged over each pixel, weighted
by g A exp(-c2 E / T), then scale * S + baseline + slope * (x - x0) with x0 the
middle of x. With a fit's values it gives the fit's model.

input         line-list file or database, or a LineList read before.
x             pixel centres, nm, strictly ascending, at least two.
temperature   excitation temperature, K.
gaussian      apparatus Gaussian FWHM, nm.
lorentzian    apparatus Lorentzian FWHM, nm.
square        square apparatus width, nm.
broadening    pressure-broadening scale factor.
doppler_temp  Doppler temperature, K.
doppler_mass  Doppler mass, amu.
shift         measured axis minus true wavelength, nm.
scale, baseline, slope  as the fit's parameters (slope in 1/nm).
stretch       a dispersion error, nm per nm: a line at lambda appears at
              lambda + shift + stretch (lambda - x0).
integration   "fast", or "reference", which integrates each line on its own;
              they agree within 1e-4 of the peak.
electron_density  m^-3: the Stark widths of H-alpha, H-beta and the lines of
              stark_table (whose temperature dependence is taken at temperature).
pressure      neutral gas pressure, Pa: van der Waals widths at doppler_temp
              against argon perturbers.
stark_table   file of Stark widths and shifts, as --stark-table.
threads       how many cores the fit may use; None is all. The numbers do not depend on it.)");

    // The default of vary is made once at import and shared by later calls; as a tuple it cannot
    // be changed by a caller. input has no default, so a fit from species alone has to pass None
    // for it.
    module.def("fit", &fit, py::arg("x"), py::arg("y"), py::arg("input"), py::arg("temperature"),
               py::arg("gaussian") = 0.0, py::arg("lorentzian") = 0.0, py::arg("square") = 0.0,
               py::arg("broadening") = 0.0, py::arg("doppler_temp") = 300.0, py::arg("doppler_mass") = 14.0,
               py::arg("vary") = py::make_tuple("temperature", "scale", "baseline"), py::arg("robust") = false,
               py::arg("begin") = py::none(), py::arg("end") = py::none(), py::arg("shift") = 0.0,
               py::arg("bounds") = py::none(), py::arg("progress") = py::none(),
               py::arg("species") = py::none(), py::arg("response") = py::none(), py::arg("weights") = py::none(),
               py::arg("gain") = py::none(), py::arg("read_noise") = py::none(), py::arg("exclude") = py::none(),
               py::arg("saturation") = py::none(), py::arg("line_data_uncertainty") = py::none(),
               py::arg("default_line_uncertainty") = py::none(), py::arg("seed") = py::none(),
               py::arg("integration") = "fast", py::arg("threads") = py::none(),
               py::arg("rotational_temperature") = py::none(), py::arg("vibrational_temperature") = py::none(),
               py::arg("electron_density") = py::none(), py::arg("pressure") = py::none(),
               py::arg("stark_table") = py::none(),
               py::arg("vibrational_populations") = py::none(),
               R"(fit(x, y, input, temperature, gaussian=0, lorentzian=0, square=0, broadening=0,
    doppler_temp=300, doppler_mass=14, vary=("temperature", "scale", "baseline"), robust=False,
    begin=None, end=None, shift=0, bounds=None, progress=None, species=None, response=None,
    weights=None, gain=None, read_noise=None, exclude=None, saturation=None,
    line_data_uncertainty=None, default_line_uncertainty=None, seed=None,
    integration="fast", threads=None, rotational_temperature=None,
    vibrational_temperature=None, electron_density=None, pressure=None,
    stark_table=None, vibrational_populations=None) -> FitResult

Fits the exact model to a measured spectrum, as glimmerline-sim --fit does.

x             wavelengths, nm, strictly ascending.
y             measured intensities, as many as x.
input         line-list file or database, or a LineList read before; None
              when species are given.
temperature   start temperature, K (of every species without its own).
gaussian, lorentzian  start apparatus FWHMs, nm.
square        square apparatus width, nm (fixed).
broadening    start pressure-broadening scale factor.
doppler_temp  start Doppler temperature, K.
doppler_mass  Doppler mass, amu (fixed).
vary          names of the parameters to vary, a list or a comma-separated text, out of
              temperature, scale, baseline, slope, shift, stretch, gaussian,
              lorentzian, broadening, doppler-temp (doppler_temp too); with
              species also NAME.temperature and so on, where a bare name means
              that parameter of every species.
robust        a robust loss, so that spikes do not drag the fit.
begin, end    restrict the fit to this range, nm; None is the whole axis.
shift         start shift of the measured axis, nm.
bounds        {name: (lower, upper)} in the parameter's unit; None for no bound.
progress      called as progress(iteration, chi2) after each iteration; an
              exception from it stops the fit and is raised.

As the command line's options of the same names:
species       more line lists in one fit, a list of texts as after --species,
              "FILE,name=NAME,temperature=K,doppler-mass=AMU,doppler-temp=K,broadening=X"
              (temperature="@NAME" ties it to another species'), or of dicts
              with "file" and the same keys. input, when given, is the first.
              Each species has its own temperature, scale, broadening and
              Doppler temperature; the instrument, shift, stretch, baseline and
              slope are shared.
response      file of the spectrometer's relative response (nm, response); the
              model is multiplied by it.
weights       "none" or "poisson": 1/(max(counts - baseline, 0)/gain + read_noise^2).
gain          counts per photoelectron for Poisson weights (default 1).
read_noise    counts (default 0: estimated from the data).
exclude       ranges left out, a list of "A-B" or (a, b) in nm.
saturation    points at or above these counts are left out.
line_data_uncertainty  refits (2 or more) with every line's A drawn within its
              accuracy grade; each parameter's error_line_data is their spread.
default_line_uncertainty  relative uncertainty of A for lines without a grade,
              0.1 or "10%" (default 0: exact).
seed          random seed of those refits (default 1).
integration   "fast" or "reference", how lines are integrated over the pixels.
electron_density  start (or held) electron density, m^-3; vary
              "electron-density" to fit it from the Stark widths of H-alpha,
              H-beta and the lines of stark_table.
pressure      neutral gas pressure, Pa, for van der Waals widths.
stark_table   file of Stark widths and shifts of other lines.

A molecular line list (one with vibrational and rotational energies) has
rotational-temperature and vibrational-temperature in place of temperature
(NAME.rotational-temperature and so on with species), both started at
temperature; a bare "temperature" in vary names both.
rotational_temperature  its own start of T_rot, K.
vibrational_temperature its own start of T_vib, K, or "@rotational" to tie
              T_vib to T_rot (the one-temperature fit). In a species text or
              dict the keys of the same names do this for one species.
vibrational_populations  "free": every v' of a molecular species its own
              population in place of its scale and T_vib, in the result's
              vibrational_populations and population_temperatures.

Returns a FitResult. Raises ValueError for bad values and shapes, an unknown
parameter name or a bad bound, with the command line's messages; OSError for
a line list or a response that cannot be read; KeyboardInterrupt when Ctrl-C
stops the fit.)");

    // Takes the arguments of fit() except progress, and threads stands directly after bounds
    // instead of after integration. Calls that pass these later arguments by position therefore
    // cannot be carried over from one function to the other.
    module.def("fit_many", &fitMany, py::arg("x"), py::arg("Y"), py::arg("input"), py::arg("temperature"),
               py::arg("gaussian") = 0.0, py::arg("lorentzian") = 0.0, py::arg("square") = 0.0,
               py::arg("broadening") = 0.0, py::arg("doppler_temp") = 300.0, py::arg("doppler_mass") = 14.0,
               py::arg("vary") = py::make_tuple("temperature", "scale", "baseline"), py::arg("robust") = false,
               py::arg("begin") = py::none(), py::arg("end") = py::none(), py::arg("shift") = 0.0,
               py::arg("bounds") = py::none(), py::arg("threads") = py::none(),
               py::arg("species") = py::none(), py::arg("response") = py::none(), py::arg("weights") = py::none(),
               py::arg("gain") = py::none(), py::arg("read_noise") = py::none(), py::arg("exclude") = py::none(),
               py::arg("saturation") = py::none(), py::arg("line_data_uncertainty") = py::none(),
               py::arg("default_line_uncertainty") = py::none(), py::arg("seed") = py::none(),
               py::arg("integration") = "fast", py::arg("rotational_temperature") = py::none(),
               py::arg("vibrational_temperature") = py::none(), py::arg("electron_density") = py::none(),
               py::arg("pressure") = py::none(), py::arg("stark_table") = py::none(),
               py::arg("vibrational_populations") = py::none(),
               R"(fit_many(x, Y, input, temperature, ..., threads=None, species=None, ...) -> FitResults

Fits each row of the 2-D array Y (rows of len(x) intensities) with the same
arguments as fit(), on every core, and returns the results in row order: the
same results as fit() row by row. FitResults is a list of FitResult and also
a table, a row per spectrum: to_records() (numpy), to_pandas() (pandas) and
columns() (a dict of lists).

threads  how many fits run at once; None is one per core.
Ctrl-C stops all of them and raises KeyboardInterrupt. An error in a row is
raised naming the row.)");
}
