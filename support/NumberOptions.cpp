/*
 * Checks numeric option values against one table of kinds and bounds, and words the refusals from
 * the same rows. Text goes through readNumber, which converts it and then asks inRange; a value
 * that is already a double goes through valueProblem to the same test. numberOptionsProblem runs
 * readNumber over what a parsed command line holds and keeps only the first message. The table is
 * constant after it is built, so the functions share no changing state.
 */
#include "NumberOptions.h"

#include <QCommandLineParser>

#include <cmath>
#include <limits>

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();
// Lengths beyond a millimetre are no spectrum a camera records, and keep the
// grids the panels build far from overflow.
constexpr double longestLength = 1e6;
using Kind = NumberOption::Kind;

// Ten significant digits keep the largest bound of the table exact: 4294967295 is printed in full,
// where six digits would give 4.29497e+09.
QString numberText(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

// Built on the first call and kept until the program ends, so the pointers findNumberOption hands
// out stay valid. An infinite bound is marked as not included, since no infinite value is
// accepted.
const std::vector<NumberOption> &numberOptions()
{
    static const std::vector<NumberOption> options{
        // The widths, the Doppler temperature and mass have no bound here:
        // the panels name what is wrong with an extreme one.
        {"wavenumber", "the flag 1 (range in nm) or 0 (range in 1/nm)", Kind::Whole, 0, true, 1, true},
        {"lorentzian", "a width in nm", Kind::Real, 0, true, unbounded, false},
        {"gaussian", "a width in nm", Kind::Real, 0, true, unbounded, false},
        {"square", "a width in nm", Kind::Real, 0, true, unbounded, false},
        {"begin", "a wavelength in nm", Kind::Real, 0, false, longestLength, true},
        {"end", "a wavelength in nm", Kind::Real, 0, false, longestLength, true},
        {"pixel-width", "a width in nm", Kind::Real, 0, false, longestLength, true},
        // Beyond this the broadened widths leave the range of any spectrum.
        {"scale-factor", "a broadening factor", Kind::Real, 0, true, 1e6, true},
        {"doppler-temp", "a temperature in K", Kind::Real, 0, false, unbounded, false},
        {"doppler-mass", "a mass in amu", Kind::Real, 0, false, unbounded, false},
        {"shifts", "a panel number", Kind::Whole, 1, true, 4, true},
        {"column", "a column number", Kind::Whole, 2, true, unbounded, false},
        {"bin-rows", "a number of rows", Kind::Whole, 1, true, 1e6, true},
        {"gain", "a gain in counts per photoelectron", Kind::Real, 0, false, unbounded, false},
        {"read-noise", "a noise in counts", Kind::Real, 0, true, unbounded, false},
        {"saturation", "a level in counts", Kind::Real, 0, false, unbounded, false},
        {"line-data-uncertainty", "a count of refits", Kind::Whole, 2, true, 1e6, true},
        {"default-line-uncertainty", "a relative uncertainty (0.1 or 10%)", Kind::Fraction, 0, true, 10, true},
        {"seed", "a seed", Kind::Whole, 0, true, 4294967295.0, true},
        {"peak-threshold", "a number of standard deviations", Kind::Real, 0, false, 1e6, true},
        {"exclude-line", "a wavelength in nm", Kind::Real, 0, false, longestLength, true},
        {"min-nm", "a wavelength in nm", Kind::Real, 0, true, longestLength, true},
        {"baseline", "an intensity", Kind::Real, -unbounded, false, unbounded, false},
        {"slope", "an intensity per nm", Kind::Real, -unbounded, false, unbounded, false},
        {"scale", "a scale", Kind::Real, 0, true, unbounded, false},
        {"max-nm", "a wavelength in nm", Kind::Real, 0, true, longestLength, true},
        {"electron-density", "an electron density in m^-3", Kind::Real, 0, true, unbounded, false},
        {"electron-temperature", "a temperature in K", Kind::Real, 0, false, unbounded, false},
        {"pressure", "a pressure in Pa", Kind::Real, 0, true, unbounded, false},
        {"perturber-mass", "a mass in amu", Kind::Real, 0, false, unbounded, false},
        {"perturber-polarizability", "a polarizability in a0^3", Kind::Real, 0, true, unbounded, false},
        {"response-smoothing", "a width in nm", Kind::Real, 0, true, longestLength, true},
    };
    return options;
}

const NumberOption *findNumberOption(const QString &name)
{
    for (const NumberOption &option : numberOptions())
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

// The infinite cases come first, so that no message prints an infinite upper bound. For example,
// "gain" gives "above 0" and "column" gives "of 2 or more".
QString rangeText(const NumberOption &option)
{
    const QString least = numberText(option.least);
    if (std::isinf(option.least) && std::isinf(option.most))
        return QStringLiteral("as a finite number");
    if (std::isinf(option.most))
        return option.leastIncluded ? QStringLiteral("of %1 or more").arg(least) : QStringLiteral("above %1").arg(least);
    const QString most = numberText(option.most);
    if (option.leastIncluded && option.mostIncluded)
        return QStringLiteral("from %1 to %2").arg(least, most);
    // At least one end is excluded here, so each end needs its own word: "pixel-width" gives
    // "above 0 and at most 1000000".
    return QStringLiteral("%1 %2 and %3 %4")
        .arg(option.leastIncluded ? QStringLiteral("from") : QStringLiteral("above"), least,
             option.mostIncluded ? QStringLiteral("at most") : QStringLiteral("below"), most);
}

bool inRange(const NumberOption &option, double value)
{
    const bool aboveLeast = option.leastIncluded ? value >= option.least : value > option.least;
    // An infinite value passes this test when there is no upper bound; the isfinite test below is
    // what refuses it, along with NaN.
    const bool belowMost = std::isinf(option.most) || (option.mostIncluded ? value <= option.most : value < option.most);
    const bool whole = option.kind != Kind::Whole || value == std::floor(value);
    return std::isfinite(value) && aboveLeast && belowMost && whole;
}

// A Fraction is expected here as the plain ratio, 0.1 for 10%, because only readNumber knows the
// percent sign.
QString valueProblem(const NumberOption &option, double value, const QString &shownName)
{
    if (inRange(option, value))
        return QString();
    return QStringLiteral("%1 needs %2 %3, not %4")
        .arg(shownName, QLatin1String(option.what), rangeText(option), numberText(value));
}

// problem is written only on failure, and must then point to a string.
std::optional<double> readNumber(const NumberOption &option, const QString &text, QString *problem)
{
    QString digits = text.trimmed();
    // For the other kinds the percent sign stays in the text, so the conversion fails and the
    // value is refused.
    const bool percent = option.kind == Kind::Fraction && digits.endsWith(QLatin1Char('%'));
    if (percent)
        digits.chop(1);
    bool ok = false;
    double value = 0;
    if (option.kind == Kind::Whole) {
        const qlonglong whole = digits.toLongLong(&ok);
        value = double(whole);
    } else {
        value = digits.toDouble(&ok);
    }
    // The division comes before the range check, so the bounds apply to the ratio: "10%" becomes
    // 0.1, and an upper bound of 10 admits up to "1000%".
    if (percent)
        value /= 100;
    // ok has to be tested as well: a text that is no number converts to 0, which many rows accept.
    if (ok && inRange(option, value))
        return value;
    *problem = QStringLiteral("--%1 needs %2 %3, not '%4'.")
                   .arg(QLatin1String(option.name), QLatin1String(option.what), rangeText(option), text);
    return std::nullopt;
}

// Problems are found in the order of the table, not of the command line. An option given several
// times has each of its values checked.
QString numberOptionsProblem(const QCommandLineParser &parser, const QStringList &mustHaveText)
{
    for (const NumberOption &option : numberOptions()) {
        const QString name = QLatin1String(option.name);
        for (const QString &text : parser.values(name)) {
            QString problem;
            if (!readNumber(option, text, &problem))
                return problem;
        }
    }
    // Reached only when the numeric values are all good. A text of spaces counts as empty, while
    // an option without any value passes.
    for (const QString &name : mustHaveText)
        for (const QString &text : parser.values(name))
            if (text.trimmed().isEmpty())
                return QStringLiteral("--%1 needs a value, not an empty text.").arg(name);
    return QString();
}
