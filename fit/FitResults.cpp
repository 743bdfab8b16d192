/*
 * Turns a fit's final values and covariance into the Result. fillResult first completes the list
 * of undetermined parameters and only then writes errors and correlations, because a parameter on
 * that list gets NaN in place of an error. It hands the completed list and a covariance cleared of
 * NaN to fillVibrationalPopulations, which forms population ratios and fits a temperature to the
 * levels. Two numberings run side by side: table slots index the values, while positions in
 * variedIndices index the covariance and the undetermined list.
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

// What a finished fit reports: values, errors, bounds reached and the
// vibrational populations.
namespace Fit {
namespace {

// Within a millionth of the room the parameter has; when the room is
// unlimited, on the bound to rounding (the solver clamps to it exactly).
bool atBound(const Parameter &parameter, double value)
{
    // Infinite if either bound is, which picks the tolerance below. For bounds 0 to 10 the
    // tolerance is 1e-5, so 9.999995 counts as on the upper bound.
    const double width = parameter.upper - parameter.lower;
    const auto near = [&](double bound) {
        // Without this test an infinite bound would get an infinite tolerance, and inf <= inf
        // would report it as reached.
        if (!std::isfinite(bound))
            return false;
        const double tolerance = std::isfinite(width) ? 1e-6 * width : 1e-12 * std::max(std::fabs(bound), std::fabs(value));
        return std::fabs(value - bound) <= tolerance;
    };
    return near(parameter.lower) || near(parameter.upper);
}

} // namespace

void FitProblem::fillResult(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                            std::vector<int> &undetermined, const std::vector<double> &residuals, Result &result)
{
    const std::size_t p = variedIndices.size();
    // NaN entries become zero so that they do not spread through the sums below; the undetermined
    // list, not the matrix, says which errors are missing.
    const Eigen::MatrixXd C = covariance.unaryExpr([](double v) { return std::isnan(v) ? 0.0 : v; });
    const auto position = [&](int index) {
        const auto found = std::find(variedIndices.begin(), variedIndices.end(), index);
        return found == variedIndices.end() ? -1 : int(found - variedIndices.begin());
    };
    const auto isUndetermined = [&](int k) {
        return std::find(undetermined.begin(), undetermined.end(), k) != undetermined.end();
    };
    // An error wider than the whole interval the parameter may take says the
    // data do not fix it, although the covariance is not singular: a single
    // line with faint wings of its neighbours in the range does this to T.
    for (std::size_t k = 0; k < table.size(); ++k) {
        const int at = position(int(k));
        const double width = table[k].parameter.upper - table[k].parameter.lower;
        // Written as a negated <= so that NaN, the root of a negative variance, counts as
        // undetermined too. With bounds 300 to 20000 the width is 19700: an error of 25000 goes on
        // the list, one of 500 does not.
        if (at >= 0 && !isUndetermined(at) && std::isfinite(width) && !(std::sqrt(C(at, at)) <= width))
            undetermined.push_back(at);
    }
    // An error that leaves a positive quantity free to be zero does not determine it either.
    for (std::size_t k = 0; k < table.size(); ++k) {
        const int at = position(int(k));
        if (at >= 0 && !isUndetermined(at) && undeterminedValue(table[k].name, values[k], std::sqrt(C(at, at))))
            undetermined.push_back(at);
    }
    // A scale is only as determined as its species' temperature.
    for (const SpeciesModel &one : species) {
        const int scaleAt = position(one.scale);
        const int temperatureAt = position(one.temperatures.front());
        // Runs after the two loops above because it depends on what they added. Only the species'
        // first temperature is looked at, and a fixed one leaves the scale as it is.
        if (scaleAt >= 0 && temperatureAt >= 0 && isUndetermined(temperatureAt) && !isUndetermined(scaleAt))
            undetermined.push_back(scaleAt);
    }
    std::sort(undetermined.begin(), undetermined.end());

    result.parameters.clear();
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Slot &slot = table[k];
        ParameterResult parameter;
        parameter.name = slot.name;
        parameter.value = values[k];
        // Units are looked up by the part after the last dot, so a species' ab.temperature takes
        // the unit of temperature.
        const auto dot = slot.name.rfind('.');
        parameter.unit = parameterUnit(dot == std::string::npos ? slot.name : slot.name.substr(dot + 1));
        parameter.varied = slot.parameter.varied;
        parameter.error = std::numeric_limits<double>::quiet_NaN();
        // A tied temperature reports its target's value and error.
        const int source = slot.tiedTo >= 0 ? slot.tiedTo : int(k);
        parameter.value = values[std::size_t(source)];
        const int at = position(source);
        if (at >= 0 && !isUndetermined(at))
            parameter.error = std::sqrt(C(at, at));
        parameter.atBound = parameter.varied && atBound(slot.parameter, values[k]);
        result.parameters.push_back(parameter);
    }
    result.correlationNames.clear();
    // Starts as all NaN, so the rows and columns of undetermined parameters keep NaN, the diagonal
    // included.
    result.correlation.assign(p, std::vector<double>(p, std::numeric_limits<double>::quiet_NaN()));
    for (std::size_t a = 0; a < p; ++a) {
        result.correlationNames.push_back(table[std::size_t(variedIndices[a])].name);
        for (std::size_t b = 0; b < p; ++b)
            if (!isUndetermined(int(a)) && !isUndetermined(int(b)))
                result.correlation[a][b] = C(Eigen::Index(a), Eigen::Index(b))
                                           / std::sqrt(C(Eigen::Index(a), Eigen::Index(a)) * C(Eigen::Index(b), Eigen::Index(b)));
    }
    result.undetermined.clear();
    for (int k : undetermined)
        result.undetermined.push_back(table[std::size_t(variedIndices[std::size_t(k)])].name);

    result.x.clear();
    result.measured.clear();
    result.model.clear();
    // A stopped fit may have no evaluation at its last values.
    for (std::size_t k = 0; k < kept.size() && residuals.size() == kept.size(); ++k) {
        const std::size_t i = std::size_t(kept[k]);
        result.x.push_back(x[i]);
        result.measured.push_back(y[i]);
        // The residual is model minus measured, times the root weight, so this undoes it without
        // evaluating the model again: measured 10, residual 1 and root weight 0.5 give 12.
        result.model.push_back(y[i] + residuals[k] / rootWeight[k]);
    }
    result.excludedPoints = excludedCount;
    result.saturatedPoints = saturatedCount;
    result.zeroPoints = zeroCount;
    result.zeroRuns = zeroRuns;
    fillVibrationalPopulations(values, C, undetermined, result);
    if (speciesCount() > 1 || !species.front().name.isEmpty()) {
        if (residuals.size() == kept.size())
            result.shares = shares(values);
        result.species = speciesList;
    }
}

void FitProblem::fillVibrationalPopulations(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                                            const std::vector<int> &undetermined, Result &result) const
{
    result.vibrationalPopulations.clear();
    result.vibrationalLevelsLeftOut.clear();
    result.populationTemperatures.clear();
    // Unlike the lookup in fillResult, -1 here also covers a varied but undetermined amplitude, so
    // one test on the result guards each use of the covariance.
    const auto position = [&](int slot) {
        const auto found = std::find(variedIndices.begin(), variedIndices.end(), slot);
        const int at = found == variedIndices.end() ? -1 : int(found - variedIndices.begin());
        const bool known = at >= 0 && std::find(undetermined.begin(), undetermined.end(), at) == undetermined.end();
        return known ? at : -1;
    };
    for (const SpeciesModel &one : species) {
        if (one.population.kind() != PopulationKind::FreeVibrational)
            continue;
        result.vibrationalLevelsLeftOut.insert(result.vibrationalLevelsLeftOut.end(), one.leftOut.begin(), one.leftOut.end());
        if (one.columnCount == 0)
            continue;
        const Column &first = columns[std::size_t(one.firstColumn)];
        const double a0 = values[std::size_t(first.amplitude)];
        const int at0 = position(first.amplitude);
        // ln N(v') against E_v, weighted by the relative errors of the populations.
        double S = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
        int levels = 0;
        for (int c = one.firstColumn; c < one.firstColumn + one.columnCount; ++c) {
            const Column &column = columns[std::size_t(c)];
            const double a = values[std::size_t(column.amplitude)];
            const int at = position(column.amplitude);
            VibrationalPopulation population;
            population.species = one.name;
            population.v = column.v;
            population.vibrationalEnergy = column.vibrationalEnergy;
            population.relativePopulation = a / a0;
            if (at >= 0 && at0 >= 0) {
                const double r = a / a0;
                // Error of a ratio of two correlated amplitudes. With a = 2, a0 = 4, variances
                // 0.04 and 0.16 and no covariance, r is 0.5 and the variance (0.04 + 0.25 * 0.16)
                // / 16 = 0.005.
                const double variance =
                    c == one.firstColumn
                        ? 0.0
                        : (covariance(at, at) - 2 * r * covariance(at, at0) + r * r * covariance(at0, at0)) / (a0 * a0);
                population.error = std::sqrt(std::max(variance, 0.0));
            }
            result.vibrationalPopulations.push_back(population);
            // The logarithm needs a positive amplitude; levels failing here still appear in the
            // population list but not in the line fit.
            if (at >= 0 && a > 0) {
                const double sigma = std::sqrt(covariance(at, at)) / a;
                if (sigma > 0 && std::isfinite(sigma)) {
                    const double w = 1 / (sigma * sigma);
                    // Counting energy from the first level shifts only the intercept and keeps the
                    // sums small; the slope is unchanged.
                    const double E = column.vibrationalEnergy - first.vibrationalEnergy;
                    const double y = std::log(a);
                    S += w;
                    Sx += w * E;
                    Sxx += w * E * E;
                    Sy += w * y;
                    Sxy += w * E * y;
                    ++levels;
                }
            }
        }
        PopulationTemperature temperature;
        temperature.species = one.name;
        temperature.levels = levels;
        // Zero when the levels share one energy, in which case no slope exists; the temperature
        // then keeps the defaults of its type.
        const double delta = S * Sxx - Sx * Sx;
        if (levels >= 2 && delta > 0) {
            const double slope = (S * Sxy - Sx * Sy) / delta;
            const double slopeError = std::sqrt(S / delta);
            // In a Boltzmann distribution the slope is -c2 / T, so half the slope means twice the
            // temperature, and populations rising with energy give a negative one. The error
            // follows from |dT/dslope| = c2 / slope^2.
            temperature.value = -c2 / slope;
            temperature.error = c2 * slopeError / (slope * slope);
        }
        result.populationTemperatures.push_back(temperature);
    }
}

} // namespace Fit
