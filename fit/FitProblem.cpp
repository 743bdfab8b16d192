#include "FitProblem.h"

#include "Adequacy.h"

#include <Eigen/Dense>

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace Fit {
namespace {

// Log-spaced temperatures tried before the local fit.
constexpr int scanPoints = 48;

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

void validate(const std::vector<Parameter> &parameters)
{
    const std::vector<std::string> &names = parameterNames();
    if (parameters.size() != names.size())
        throw Error("The fit needs all nine parameters");
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Parameter &parameter = parameters[k];
        const QString name = QString::fromStdString(names[k]);
        if (parameter.name != names[k])
            throw Error(QStringLiteral("Fit parameter %1 is %2, expected %3")
                            .arg(k + 1)
                            .arg(QString::fromStdString(parameter.name), name)
                            .toStdString());
        if (!std::isfinite(parameter.start))
            throw Error(QStringLiteral("The start value of %1 is not a finite number").arg(name).toStdString());
        if (!parameter.varied)
            continue;
        if (std::isnan(parameter.lower) || std::isnan(parameter.upper) || !(parameter.lower < parameter.upper))
            throw Error(QStringLiteral("The bounds of %1 (%2 to %3) leave no room to vary it")
                            .arg(name, number(parameter.lower), number(parameter.upper))
                            .toStdString());
        if (parameter.start < parameter.lower || parameter.start > parameter.upper)
            throw Error(QStringLiteral("The start value of %1, %2, lies outside its bounds %3 to %4")
                            .arg(name, number(parameter.start), number(parameter.lower), number(parameter.upper))
                            .toStdString());
    }
    const auto checkNonNegative = [&](int index, bool strictly) {
        const Parameter &parameter = parameters[std::size_t(index)];
        const double lowest = parameter.varied ? parameter.lower : parameter.start;
        if (strictly ? !(lowest > 0) : !(lowest >= 0))
            throw Error(QStringLiteral("%1 must be %2 %3 (%4)")
                            .arg(QString::fromStdString(parameter.name),
                                 strictly ? QStringLiteral("above zero") : QStringLiteral("zero or more"),
                                 parameter.varied ? QStringLiteral("over its whole range") : QString(),
                                 number(lowest))
                            .replace(QStringLiteral("  "), QStringLiteral(" "))
                            .toStdString());
    };
    checkNonNegative(FitProblem::Temperature, true);
    for (int index : {FitProblem::Gaussian, FitProblem::Lorentzian, FitProblem::Broadening, FitProblem::DopplerTemp})
        checkNonNegative(index, false);
}

// Within a millionth of the room the parameter has, or of the bound itself
// when the room is unlimited.
bool atBound(const Parameter &parameter, double value)
{
    const double width = parameter.upper - parameter.lower;
    const auto near = [&](double bound) {
        if (!std::isfinite(bound))
            return false;
        const double tolerance = 1e-6 * (std::isfinite(width) ? width : std::max(std::fabs(bound), 1.0));
        return std::fabs(value - bound) <= tolerance;
    };
    return near(parameter.lower) || near(parameter.upper);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

FitProblem::FitProblem(const Problem &problem)
    : parameters(problem.parameters), model({}, {}), perturbed({}, {})
{
    validate(parameters);
    if (!(problem.squareWidth >= 0) || !std::isfinite(problem.squareWidth))
        throw Error("The square width must be zero or more");
    if (!(problem.dopplerMass > 0) || !std::isfinite(problem.dopplerMass))
        throw Error("The Doppler mass must be above zero");
    squareWidth = problem.squareWidth;
    dopplerMass = problem.dopplerMass;

    const MeasuredSpectrum::Spectrum &measured = problem.measured;
    if (measured.x.size() != measured.y.size() || measured.x.size() < 2)
        throw Error("The measured spectrum holds too few points");
    const std::vector<double> allBounds = pixelBounds(measured.x);
    const double begin = std::isnan(problem.rangeBegin) ? -std::numeric_limits<double>::infinity() : problem.rangeBegin;
    const double end = std::isnan(problem.rangeEnd) ? std::numeric_limits<double>::infinity() : problem.rangeEnd;
    const auto first = std::lower_bound(measured.x.begin(), measured.x.end(), begin);
    const auto last = std::upper_bound(measured.x.begin(), measured.x.end(), end);
    const std::size_t i0 = std::size_t(first - measured.x.begin());
    const std::size_t i1 = std::size_t(last - measured.x.begin());
    const std::size_t count = i1 > i0 ? i1 - i0 : 0;

    for (std::size_t k = 0; k < parameters.size(); ++k)
        if (parameters[k].varied)
            variedIndices.push_back(int(k));
    const std::size_t needed = std::max<std::size_t>(MeasuredSpectrum::minimumPoints, variedIndices.size() + 1);
    if (count < needed)
        throw Error(QStringLiteral("The fitted range of %1 holds %2 measured points; a fit needs at least %3")
                        .arg(QFileInfo(measured.fileName).fileName())
                        .arg(count)
                        .arg(needed)
                        .toStdString());
    x.assign(measured.x.begin() + std::ptrdiff_t(i0), measured.x.begin() + std::ptrdiff_t(i1));
    y.assign(measured.y.begin() + std::ptrdiff_t(i0), measured.y.begin() + std::ptrdiff_t(i1));
    std::vector<double> bounds(allBounds.begin() + std::ptrdiff_t(i0), allBounds.begin() + std::ptrdiff_t(i1 + 1));
    x0 = 0.5 * (x.front() + x.back());
    std::vector<double> widths(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        widths[i] = bounds[i + 1] - bounds[i];
    typicalPixel = median(widths);

    std::vector<Line> lines = readLineList(problem.lineListFile);
    model = ExactModel(lines, bounds);
    perturbed = ExactModel(std::move(lines), std::move(bounds));

    current.resize(parameters.size());
    for (std::size_t k = 0; k < parameters.size(); ++k)
        current[k] = parameters[k].start;
    model.setShape(shapeOf(current));
    if (model.linesInRange() == 0)
        throw Error(QStringLiteral("No line of %1 reaches the fitted range %2 to %3 nm")
                        .arg(QFileInfo(problem.lineListFile).fileName(), number(x.front()), number(x.back()))
                        .toStdString());

    // The amplitude form is used only where it maps the bounds of the scale exactly.
    const Parameter &scale = parameters[Amplitude];
    if (scale.varied && scale.lower <= 0 && std::isinf(scale.upper))
        eRef = model.lowestEnergyInRange();
    current[Amplitude] = scale.start * std::exp(-c2 * eRef / current[Temperature]);
}

bool FitProblem::isVaried(int index) const
{
    return parameters[std::size_t(index)].varied;
}

LineShape FitProblem::shapeOf(const std::vector<double> &values) const
{
    LineShape shape;
    shape.shift = values[Shift];
    shape.gaussian = values[Gaussian];
    shape.lorentzian = values[Lorentzian];
    shape.broadening = values[Broadening];
    shape.dopplerTemp = values[DopplerTemp];
    shape.dopplerMass = dopplerMass;
    shape.squareWidth = squareWidth;
    return shape;
}

bool FitProblem::evaluate(const std::vector<double> &values, double *residuals,
                          std::vector<std::vector<double>> *derivatives)
{
    // A stopped fit must end within a model evaluation or so, not after
    // the iteration: with line shapes varied, one takes seconds. The first
    // evaluation that sees the stop fails, which ends the solver's
    // iteration; the evaluation of the result that follows leaves out the
    // line-shape derivatives, the slow part.
    if (noticeStop())
        return false;
    ++evaluationCount;
    const int n = pointCount();
    const LineShape shape = shapeOf(values);
    model.setShape(shape);
    const double T = values[Temperature];
    const double amplitude = values[Amplitude];
    std::vector<double> S(static_cast<std::size_t>(n)), dSdT;
    const bool wantTemperature = derivatives && isVaried(Temperature);
    if (wantTemperature)
        dSdT.resize(std::size_t(n));
    model.spectrum(T, eRef, S.data(), wantTemperature ? dSdT.data() : nullptr);
    for (int i = 0; i < n; ++i) {
        residuals[i] = amplitude * S[std::size_t(i)] + values[Baseline] + values[Slope] * (x[std::size_t(i)] - x0)
                       - y[std::size_t(i)];
        if (!std::isfinite(residuals[i]))
            return false;
    }
    if (!derivatives)
        return true;

    derivatives->assign(variedIndices.size(), std::vector<double>(std::size_t(n)));
    std::vector<double> Sh(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < variedIndices.size(); ++k) {
        std::vector<double> &d = (*derivatives)[k];
        const int index = variedIndices[k];
        switch (index) {
        case Temperature:
            for (int i = 0; i < n; ++i)
                d[std::size_t(i)] = amplitude * dSdT[std::size_t(i)];
            break;
        case Amplitude:
            d = S;
            break;
        case Baseline:
            std::fill(d.begin(), d.end(), 1.0);
            break;
        case Slope:
            for (int i = 0; i < n; ++i)
                d[std::size_t(i)] = x[std::size_t(i)] - x0;
            break;
        default: {
            // Line-shape parameters: a forward difference on a second copy of
            // the model, so that the responses at the point itself stay cached.
            const Parameter &parameter = parameters[std::size_t(index)];
            const double typical = index == Broadening ? 1.0 : index == DopplerTemp ? 300.0 : typicalPixel;
            double h = 1e-4 * std::max(std::fabs(values[std::size_t(index)]), typical);
            if (values[std::size_t(index)] + h > parameter.upper)
                h = -h;
            if (noticeStop())
                return false;
            if (stopNoticed)
                break;
            std::vector<double> stepped(values);
            stepped[std::size_t(index)] += h;
            perturbed.setShape(shapeOf(stepped));
            perturbed.spectrum(T, eRef, Sh.data());
            for (int i = 0; i < n; ++i)
                d[std::size_t(i)] = amplitude * (Sh[std::size_t(i)] - S[std::size_t(i)]) / h;
            break;
        }
        }
    }
    return true;
}

double FitProblem::linearFit(const std::vector<double> &S, std::vector<double> &values) const
{
    const int n = pointCount();
    std::vector<int> columns;
    for (int index : {Amplitude, Baseline, Slope})
        if (isVaried(index))
            columns.push_back(index);
    const auto residualOf = [&](const std::vector<double> &v, int i) {
        return v[Amplitude] * S[std::size_t(i)] + v[Baseline] + v[Slope] * (x[std::size_t(i)] - x0) - y[std::size_t(i)];
    };
    const auto solve = [&](const std::vector<int> &free) {
        if (free.empty())
            return;
        Eigen::MatrixXd A(n, Eigen::Index(free.size()));
        Eigen::VectorXd b(n);
        std::vector<double> fixed(values);
        for (int index : free)
            fixed[std::size_t(index)] = 0;
        for (int i = 0; i < n; ++i) {
            b(i) = -residualOf(fixed, i);
            for (std::size_t c = 0; c < free.size(); ++c) {
                const int index = free[c];
                A(i, Eigen::Index(c)) = index == Amplitude ? S[std::size_t(i)]
                                        : index == Baseline ? 1.0
                                                            : x[std::size_t(i)] - x0;
            }
        }
        const Eigen::VectorXd solution = A.colPivHouseholderQr().solve(b);
        for (std::size_t c = 0; c < free.size(); ++c)
            if (std::isfinite(solution(Eigen::Index(c))))
                values[std::size_t(free[c])] = solution(Eigen::Index(c));
    };
    solve(columns);
    // A negative amplitude below its bound: hold it there and solve for the rest.
    const double lowest = internalBounds(Amplitude).first;
    if (isVaried(Amplitude) && values[Amplitude] < lowest) {
        values[Amplitude] = lowest;
        std::vector<int> rest;
        for (int index : columns)
            if (index != Amplitude)
                rest.push_back(index);
        solve(rest);
    }
    double chi2 = 0;
    for (int i = 0; i < n; ++i) {
        const double r = residualOf(values, i);
        chi2 += r * r;
    }
    return chi2;
}

bool FitProblem::scanTemperature(const std::atomic<bool> *cancel)
{
    // The scan comes first in every fit; the solver's evaluations that
    // follow watch the same flag.
    cancelFlag = cancel;
    if (!isVaried(Temperature))
        return true;
    const Parameter &temperature = parameters[Temperature];
    const double low = temperature.lower;
    const double high = std::isfinite(temperature.upper) ? temperature.upper : std::max(1e5, 10 * low);
    model.setShape(shapeOf(current));
    std::vector<double> S(x.size());
    double bestChi2 = std::numeric_limits<double>::infinity();
    std::vector<double> best(current);
    for (int step = 0; step < scanPoints; ++step) {
        if (cancel && cancel->load()) {
            stopNoticed = true;
            return false;
        }
        std::vector<double> trial(current);
        trial[Temperature] = low * std::pow(high / low, double(step) / (scanPoints - 1));
        model.spectrum(trial[Temperature], eRef, S.data());
        ++evaluationCount;
        const double chi2 = linearFit(S, trial);
        if (chi2 < bestChi2) {
            bestChi2 = chi2;
            best = trial;
        }
    }
    current = best;
    return true;
}

void FitProblem::solveLinear()
{
    model.setShape(shapeOf(current));
    std::vector<double> S(x.size());
    model.spectrum(current[Temperature], eRef, S.data());
    ++evaluationCount;
    linearFit(S, current);
}

std::pair<double, double> FitProblem::internalBounds(int index) const
{
    const Parameter &parameter = parameters[std::size_t(index)];
    if (index == Amplitude && eRef != 0)
        return {parameter.lower < 0 ? -std::numeric_limits<double>::infinity() : 0.0, parameter.upper};
    return {parameter.lower, parameter.upper};
}

std::vector<double> FitProblem::typicalScales() const
{
    const auto [lowest, highest] = std::minmax_element(y.begin(), y.end());
    const double range = *highest > *lowest ? *highest - *lowest : std::max(std::fabs(*highest), 1.0);
    const double span = x.back() - x.front();
    std::vector<double> scales;
    for (int index : variedIndices) {
        const double value = std::fabs(current[std::size_t(index)]);
        double scale = 1;
        switch (index) {
        case Temperature: scale = value; break;
        case Amplitude: scale = value > 0 ? value : 1.0; break;
        case Baseline: scale = range; break;
        case Slope: scale = range / span; break;
        case Shift: scale = typicalPixel; break;
        case Gaussian:
        case Lorentzian: scale = std::max(value, typicalPixel); break;
        case Broadening: scale = std::max(value, 1.0); break;
        case DopplerTemp: scale = std::max(value, 300.0); break;
        }
        scales.push_back(scale > 0 && std::isfinite(scale) ? scale : 1.0);
    }
    return scales;
}

double FitProblem::noise() const
{
    return neighbourNoise(y);
}

double FitProblem::robustScale() const
{
    const auto [lowest, highest] = std::minmax_element(y.begin(), y.end());
    // Cauchy's usual tuning constant; a floor for noise-free data.
    return std::max(2.385 * noise(), 1e-6 * (*highest - *lowest) + 1e-300);
}

void FitProblem::fillResult(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                            std::vector<int> &undetermined, const std::vector<double> &residuals,
                            Result &result) const
{
    const std::size_t p = variedIndices.size();
    const double T = values[Temperature];
    const double toScale = std::exp(c2 * eRef / T);
    std::vector<double> reported(values);
    reported[Amplitude] = values[Amplitude] * toScale;

    // From the amplitude to the scale: d scale = toScale d amplitude - scale c2 eRef / T^2 dT.
    Eigen::MatrixXd M = Eigen::MatrixXd::Identity(Eigen::Index(p), Eigen::Index(p));
    const auto position = [&](int index) {
        const auto found = std::find(variedIndices.begin(), variedIndices.end(), index);
        return found == variedIndices.end() ? -1 : int(found - variedIndices.begin());
    };
    const int amplitudeAt = position(Amplitude);
    const int temperatureAt = position(Temperature);
    if (amplitudeAt >= 0) {
        M(amplitudeAt, amplitudeAt) = toScale;
        if (temperatureAt >= 0 && eRef != 0)
            M(amplitudeAt, temperatureAt) = -reported[Amplitude] * c2 * eRef / (T * T);
    }
    // Undetermined entries are NaN; zero them so they do not spread through the product.
    const Eigen::MatrixXd zeroed = covariance.unaryExpr([](double v) { return std::isnan(v) ? 0.0 : v; });
    const Eigen::MatrixXd C = M * zeroed * M.transpose();
    const auto isUndetermined = [&](int k) {
        return std::find(undetermined.begin(), undetermined.end(), k) != undetermined.end();
    };
    // An error wider than the whole interval the parameter may take says the
    // data do not fix it, although the covariance is not singular: a single
    // line with faint wings of its neighbours in the range does this to T.
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const int at = position(int(k));
        const double width = parameters[k].upper - parameters[k].lower;
        if (at >= 0 && !isUndetermined(at) && std::isfinite(width) && !(std::sqrt(C(at, at)) <= width))
            undetermined.push_back(at);
    }
    // The scale depends on the temperature through the amplitude form.
    if (amplitudeAt >= 0 && temperatureAt >= 0 && M(amplitudeAt, temperatureAt) != 0 && isUndetermined(temperatureAt)
        && !isUndetermined(amplitudeAt))
        undetermined.push_back(amplitudeAt);
    std::sort(undetermined.begin(), undetermined.end());

    const std::vector<std::string> &names = parameterNames();
    result.parameters.clear();
    for (std::size_t k = 0; k < names.size(); ++k) {
        ParameterResult parameter;
        parameter.name = names[k];
        parameter.value = reported[k];
        parameter.unit = parameterUnit(names[k]);
        parameter.varied = parameters[k].varied;
        parameter.error = std::numeric_limits<double>::quiet_NaN();
        const int at = position(int(k));
        if (at >= 0 && std::find(undetermined.begin(), undetermined.end(), at) == undetermined.end())
            parameter.error = std::sqrt(C(at, at));
        parameter.atBound = parameter.varied && atBound(parameters[k], reported[k]);
        result.parameters.push_back(parameter);
    }
    result.correlationNames.clear();
    result.correlation.assign(p, std::vector<double>(p, std::numeric_limits<double>::quiet_NaN()));
    for (std::size_t a = 0; a < p; ++a) {
        result.correlationNames.push_back(names[std::size_t(variedIndices[a])]);
        for (std::size_t b = 0; b < p; ++b) {
            const bool bothDetermined = std::find(undetermined.begin(), undetermined.end(), int(a)) == undetermined.end()
                                        && std::find(undetermined.begin(), undetermined.end(), int(b)) == undetermined.end();
            if (bothDetermined)
                result.correlation[a][b] = C(Eigen::Index(a), Eigen::Index(b))
                                           / std::sqrt(C(Eigen::Index(a), Eigen::Index(a)) * C(Eigen::Index(b), Eigen::Index(b)));
        }
    }
    result.undetermined.clear();
    for (int k : undetermined)
        result.undetermined.push_back(names[std::size_t(variedIndices[std::size_t(k)])]);

    result.x = x;
    result.measured = y;
    result.model.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        result.model[i] = y[i] + residuals[i];
}

} // namespace Fit
