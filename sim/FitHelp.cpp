/*
 * Builds the help text for the fit from the tables in Fit, so names, units, bounds and defaults
 * shown to the user follow those tables. The exported function at the end joins the parameter
 * table and the species keys and writes them into a QString the caller owns.
 */
#include "FitModule.h"

#include "Fit.h"
#include "ProblemText.h"

#include <algorithm>
#include <cmath>

namespace {

// An infinite bound stands for no limit: 0 and infinity read "0 or more", 0 and 2.5 read "0 to
// 2.5".
QString boundText(double lower, double upper)
{
    if (std::isinf(lower) && std::isinf(upper))
        return QStringLiteral("none");
    if (std::isinf(upper))
        return QStringLiteral("%1 or more").arg(lower, 0, 'g', 6);
    return QStringLiteral("%1 to %2").arg(lower, 0, 'g', 6).arg(upper, 0, 'g', 6);
}

// The fit's own table of parameters, with units, bounds and what varies by default.
QString parameterHelp()
{
    // front() needs speciesParameterNames() to be non-empty; its first name serves as the NAME.%1
    // example.
    QString text = QStringLiteral("Parameters of --vary (with --species, NAME.%1 for a species' own, a bare name "
                                  "for every species'):\n")
                       .arg(QString::fromStdString(Fit::speciesParameterNames().front()));
    const std::vector<std::string> &perSpecies = Fit::speciesParameterNames();
    for (const Fit::Parameter &parameter : Fit::defaultParameters(1, 0, 0, 0, 1)) {
        const QString unit = Fit::parameterUnit(parameter.name);
        const bool own = std::find(perSpecies.begin(), perSpecies.end(), parameter.name) != perSpecies.end();
        // Negative field widths pad on the right, which lines the columns up; a longer name pushes
        // its row out rather than being cut.
        text += QStringLiteral("  %1 %2 bounds %3%4%5\n")
                    .arg(QString::fromStdString(parameter.name), -14)
                    .arg(unit.isEmpty() ? QStringLiteral("-") : unit, -5)
                    .arg(boundText(parameter.lower, parameter.upper))
                    .arg(own ? QStringLiteral(", per species") : QString())
                    .arg(parameter.varied ? QStringLiteral(", varied by default") : QString());
    }
    return text;
}

QString speciesKeyHelp()
{
    QString text = QStringLiteral("Keys of --species FILE[,KEY=VALUE]...:\n");
    for (const Fit::SpeciesKey &key : Fit::speciesKeys())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QStringLiteral("%1=%2").arg(QLatin1String(key.name), QLatin1String(key.valueName)), -22)
                    .arg(QLatin1String(key.description));
    return text;
}

} // namespace

extern "C" Q_DECL_EXPORT void glimmerlineFitHelp(QString *text)
{
    *text = parameterHelp() + QLatin1Char('\n') + speciesKeyHelp();
}
