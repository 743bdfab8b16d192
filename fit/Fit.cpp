#include "Fit.h"

#include "Adequacy.h"
#include "ExactModel.h"
#include "FitProblem.h"

#include <ceres/ceres.h>

#include <Eigen/Dense>

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Fit {
namespace {

constexpr int maximumIterations = 200;
// Relative singular value below which a direction in parameter space is not determined.
constexpr double singularThreshold = 1e-9;

// The solver sees every varied parameter divided by a typical magnitude, so
// that all Jacobian columns are of the size of the counts. The model is
// computed once per parameter set and shared by the points.
class SharedModel
{
public:
    SharedModel(FitProblem &fitProblem, std::vector<double> typicalScales)
        : problem(fitProblem), scales(std::move(typicalScales))
    {
    }

    std::size_t parameterCount() const { return scales.size(); }

    // False when the model has no finite value at these parameters.
    bool update(double const *const *parameters, bool withDerivatives)
    {
        std::vector<double> blockValues(scales.size());
        for (std::size_t k = 0; k < scales.size(); ++k)
            blockValues[k] = parameters[k][0];
        if (valid && blockValues == cachedBlocks && (haveDerivatives || !withDerivatives))
            return finite;
        std::vector<double> values(problem.values());
        const std::vector<int> &varied = problem.varied();
        for (std::size_t k = 0; k < varied.size(); ++k)
            values[std::size_t(varied[k])] = blockValues[k] * scales[k];
        residuals.resize(std::size_t(problem.pointCount()));
        finite = problem.evaluate(values, residuals.data(), withDerivatives ? &derivatives : nullptr);
        if (finite && withDerivatives)
            for (std::size_t k = 0; k < scales.size(); ++k)
                for (double &d : derivatives[k])
                    d *= scales[k];
        cachedBlocks = blockValues;
        haveDerivatives = withDerivatives;
        valid = true;
        return finite;
    }

    double residual(int point) const { return residuals[std::size_t(point)]; }
    double derivative(std::size_t parameter, int point) const { return derivatives[parameter][std::size_t(point)]; }

private:
    FitProblem &problem;
    std::vector<double> scales;
    std::vector<double> cachedBlocks;
    std::vector<double> residuals;
    std::vector<std::vector<double>> derivatives;
    bool valid = false;
    bool haveDerivatives = false;
    bool finite = false;
};

// One measured point: a residual block of its own, so that a robust loss
// acts on each point.
class PointCost : public ceres::CostFunction
{
public:
    PointCost(SharedModel &sharedModel, int pointIndex) : model(sharedModel), point(pointIndex)
    {
        set_num_residuals(1);
        for (std::size_t k = 0; k < model.parameterCount(); ++k)
            mutable_parameter_block_sizes()->push_back(1);
    }

    bool Evaluate(double const *const *parameters, double *residuals, double **jacobians) const override
    {
        if (!model.update(parameters, jacobians != nullptr))
            return false;
        residuals[0] = model.residual(point);
        if (jacobians)
            for (std::size_t k = 0; k < model.parameterCount(); ++k)
                if (jacobians[k])
                    jacobians[k][0] = model.derivative(k, point);
        return true;
    }

private:
    SharedModel &model;
    int point;
};

class ProgressCallback : public ceres::IterationCallback
{
public:
    ProgressCallback(const std::function<void(const Progress &)> &onProgress, const std::atomic<bool> *cancel)
        : report(onProgress), cancelled(cancel)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary &summary) override
    {
        if (cancelled && cancelled->load())
            return ceres::SOLVER_ABORT;
        if (report)
            report({summary.iteration, 2 * summary.cost});
        return ceres::SOLVER_CONTINUE;
    }

private:
    const std::function<void(const Progress &)> &report;
    const std::atomic<bool> *cancelled;
};

// Varied parameters that the Jacobian cannot tell apart: those with a large
// share in a direction of (nearly) zero singular value, after scaling every
// column to unit length.
std::vector<int> undeterminedParameters(const Eigen::MatrixXd &jacobian)
{
    const Eigen::Index p = jacobian.cols();
    Eigen::MatrixXd scaled = jacobian;
    std::vector<int> result;
    for (Eigen::Index k = 0; k < p; ++k) {
        const double norm = scaled.col(k).norm();
        if (norm > 0 && std::isfinite(norm))
            scaled.col(k) /= norm;
        else {
            scaled.col(k).setZero();
        }
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
    const Eigen::VectorXd &singular = svd.singularValues();
    const double largest = singular.size() ? singular(0) : 0.0;
    std::vector<bool> flagged(std::size_t(p), false);
    for (Eigen::Index s = 0; s < singular.size(); ++s) {
        if (largest > 0 && singular(s) > singularThreshold * largest)
            continue;
        for (Eigen::Index k = 0; k < p; ++k)
            if (std::fabs(svd.matrixV()(k, s)) > 0.1)
                flagged[std::size_t(k)] = true;
    }
    for (Eigen::Index k = 0; k < p; ++k)
        if (flagged[std::size_t(k)])
            result.push_back(int(k));
    return result;
}

QString stopReason(const ceres::Solver::Summary &summary)
{
    switch (summary.termination_type) {
    case ceres::CONVERGENCE:
        return QStringLiteral("converged");
    case ceres::NO_CONVERGENCE:
        return QStringLiteral("stopped after %1 iterations without converging").arg(maximumIterations);
    case ceres::USER_FAILURE:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed: %1").arg(QString::fromStdString(summary.message));
    }
}

void assess(const FitProblem &fitProblem, const std::vector<double> &residuals, double robustScale, Result &result)
{
    AdequacyInput input;
    input.residuals = residuals;
    input.noise = fitProblem.noise();
    input.dof = result.dof;
    input.robustScale = robustScale;
    const Adequacy adequacy = assessAdequacy(input);
    result.adequate = adequacy.adequate;
    result.noiseRatio = adequacy.noiseRatio;
    result.adequacyMessage = adequacy.message;
    result.outliers = adequacy.outliers;
}

FitInputs inputsOf(const Problem &problem)
{
    FitInputs inputs;
    inputs.measuredFile = problem.measured.fileName;
    inputs.column = problem.measuredColumn;
    inputs.lineListFiles = QStringList{problem.lineListFile};
    inputs.rangeBegin = problem.rangeBegin;
    inputs.rangeEnd = problem.rangeEnd;
    inputs.robust = problem.robust;
    inputs.dopplerMasses = {problem.dopplerMass};
    inputs.squareWidth = problem.squareWidth;
    return inputs;
}

} // namespace

const std::vector<std::string> &parameterNames()
{
    static const std::vector<std::string> names{"temperature", "scale",      "baseline",   "slope",       "shift",
                                                "gaussian",    "lorentzian", "broadening", "doppler-temp"};
    return names;
}

QString parameterUnit(const std::string &name)
{
    if (name == "temperature" || name == "doppler-temp")
        return QStringLiteral("K");
    if (name == "slope")
        return QStringLiteral("1/nm");
    if (name == "shift" || name == "gaussian" || name == "lorentzian")
        return QStringLiteral("nm");
    return QString();
}

std::vector<Parameter> defaultParameters(double temperatureK, double gaussianFwhm, double lorentzianFwhm,
                                         double broadening, double dopplerTemp)
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<Parameter> parameters{
        {"temperature", temperatureK, 300, 100000, true},
        {"scale", 1, 0, infinity, true},
        {"baseline", 0, -infinity, infinity, true},
        {"slope", 0, -infinity, infinity, false},
        {"shift", 0, -1, 1, false},
        {"gaussian", gaussianFwhm, 0, 10, false},
        {"lorentzian", lorentzianFwhm, 0, 10, false},
        {"broadening", broadening, 0, 1000, false},
        {"doppler-temp", dopplerTemp, 0, 1e6, false},
    };
    return parameters;
}

void setVaried(std::vector<Parameter> &parameters, const QString &list)
{
    std::vector<std::string> chosen;
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::string trimmed = name.trimmed().toStdString();
        if (std::find(parameterNames().begin(), parameterNames().end(), trimmed) == parameterNames().end()) {
            QStringList known;
            for (const std::string &n : parameterNames())
                known << QString::fromStdString(n);
            throw Error(QStringLiteral("Unknown fit parameter \"%1\"; the parameters are %2")
                            .arg(QString::fromStdString(trimmed), known.join(QStringLiteral(", ")))
                            .toStdString());
        }
        chosen.push_back(trimmed);
    }
    for (Parameter &parameter : parameters)
        parameter.varied = std::find(chosen.begin(), chosen.end(), parameter.name) != chosen.end();
}

Result run(const Problem &problem, const std::function<void(const Progress &)> &onProgress,
           const std::atomic<bool> *cancel)
{
    QElapsedTimer clock;
    clock.start();
    FitProblem fitProblem(problem);

    Result result;
    const bool cancelledInScan = !fitProblem.scanTemperature(cancel);
    fitProblem.solveLinear();

    const std::vector<int> &varied = fitProblem.varied();
    const std::vector<double> scales = fitProblem.typicalScales();
    std::vector<double> blocks(varied.size());
    for (std::size_t k = 0; k < varied.size(); ++k)
        blocks[k] = fitProblem.values()[std::size_t(varied[k])] / scales[k];

    ceres::Problem::Options problemOptions;
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem solverProblem(problemOptions);
    std::vector<double *> blockPointers;
    for (double &block : blocks)
        blockPointers.push_back(&block);
    std::unique_ptr<ceres::LossFunction> loss;
    if (problem.robust)
        loss = std::make_unique<ceres::CauchyLoss>(fitProblem.robustScale());
    SharedModel sharedModel(fitProblem, scales);
    if (!varied.empty())
        for (int i = 0; i < fitProblem.pointCount(); ++i)
            solverProblem.AddResidualBlock(new PointCost(sharedModel, i), loss.get(), blockPointers);
    for (std::size_t k = 0; k < varied.size(); ++k) {
        const auto [lower, upper] = fitProblem.internalBounds(varied[k]);
        if (std::isfinite(lower))
            solverProblem.SetParameterLowerBound(&blocks[k], 0, lower / scales[k]);
        if (std::isfinite(upper))
            solverProblem.SetParameterUpperBound(&blocks[k], 0, upper / scales[k]);
    }

    ceres::Solver::Summary summary;
    if (!cancelledInScan && !varied.empty()) {
        ceres::Solver::Options options;
        options.minimizer_type = ceres::TRUST_REGION;
        options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
        options.linear_solver_type = ceres::DENSE_QR;
        options.max_num_iterations = maximumIterations;
        options.function_tolerance = 1e-10;
        options.parameter_tolerance = 1e-10;
        options.gradient_tolerance = 1e-14;
        options.logging_type = ceres::SILENT;
        options.num_threads = 1;
        ProgressCallback callback(onProgress, cancel);
        options.callbacks.push_back(&callback);
        ceres::Solve(options, &solverProblem, &summary);
        result.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
        result.converged = summary.termination_type == ceres::CONVERGENCE;
        result.cancelled = summary.termination_type == ceres::USER_FAILURE;
        result.message = stopReason(summary);
    } else if (cancelledInScan) {
        result.cancelled = true;
        result.message = QStringLiteral("cancelled");
    } else {
        result.converged = true;
        result.message = QStringLiteral("nothing varied");
    }

    std::vector<double> values(fitProblem.values());
    for (std::size_t k = 0; k < varied.size(); ++k)
        values[std::size_t(varied[k])] = blocks[k] * scales[k];

    // Residuals and, for the covariance, the Jacobian at the optimum.
    const int n = fitProblem.pointCount();
    std::vector<double> residuals(static_cast<std::size_t>(n));
    std::vector<std::vector<double>> derivatives;
    if (!fitProblem.evaluate(values, residuals.data(), &derivatives))
        throw Error("The model gives no finite values at the fitted parameters");
    double cost = 0;
    if (problem.robust && !varied.empty()) {
        solverProblem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, nullptr, nullptr);
        result.chi2 = 2 * cost;
    } else {
        for (double r : residuals)
            result.chi2 += r * r;
    }
    result.points = n;
    result.dof = n - int(varied.size());
    result.reducedChi2 = result.dof > 0 ? result.chi2 / result.dof : std::numeric_limits<double>::quiet_NaN();

    // Covariance of the internal parameters, scaled by the reduced chi2
    // because the noise is estimated from the residual.
    const std::size_t p = varied.size();
    Eigen::MatrixXd jacobian(n, Eigen::Index(p));
    for (std::size_t k = 0; k < p; ++k)
        for (int i = 0; i < n; ++i)
            jacobian(i, Eigen::Index(k)) = derivatives[k][std::size_t(i)];
    std::vector<int> undetermined = p ? undeterminedParameters(jacobian) : std::vector<int>();
    Eigen::MatrixXd covariance = Eigen::MatrixXd::Constant(Eigen::Index(p), Eigen::Index(p),
                                                            std::numeric_limits<double>::quiet_NaN());
    while (p > 0 && undetermined.size() < p) {
        for (int k : undetermined)
            solverProblem.SetParameterBlockConstant(&blocks[std::size_t(k)]);
        std::vector<std::pair<const double *, const double *>> pairs;
        std::vector<std::size_t> determined;
        for (std::size_t k = 0; k < p; ++k)
            if (std::find(undetermined.begin(), undetermined.end(), int(k)) == undetermined.end())
                determined.push_back(k);
        for (std::size_t a : determined)
            for (std::size_t b : determined)
                if (a <= b)
                    pairs.emplace_back(&blocks[a], &blocks[b]);
        ceres::Covariance::Options covarianceOptions;
        covarianceOptions.algorithm_type = ceres::DENSE_SVD;
        // Singular directions are found above, on the scaled Jacobian.
        covarianceOptions.min_reciprocal_condition_number = 1e-24;
        covarianceOptions.num_threads = 1;
        ceres::Covariance solverCovariance(covarianceOptions);
        if (solverCovariance.Compute(pairs, &solverProblem)) {
            for (std::size_t a : determined)
                for (std::size_t b : determined) {
                    if (a > b)
                        continue;
                    double value = 0;
                    solverCovariance.GetCovarianceBlock(&blocks[a], &blocks[b], &value);
                    value *= scales[a] * scales[b] * result.reducedChi2;
                    covariance(Eigen::Index(a), Eigen::Index(b)) = value;
                    covariance(Eigen::Index(b), Eigen::Index(a)) = value;
                }
            break;
        }
        // Still singular: give up the parameter with the smallest column.
        std::size_t weakest = determined.front();
        for (std::size_t k : determined)
            if (jacobian.col(Eigen::Index(k)).norm() < jacobian.col(Eigen::Index(weakest)).norm())
                weakest = k;
        undetermined.push_back(int(weakest));
    }
    std::sort(undetermined.begin(), undetermined.end());

    fitProblem.fillResult(values, covariance, undetermined, residuals, result);
    assess(fitProblem, residuals, problem.robust ? fitProblem.robustScale() : 0.0, result);
    result.inputs = inputsOf(problem);
    result.evaluations = fitProblem.evaluations();
    result.seconds = double(clock.nsecsElapsed()) * 1e-9;
    return result;
}

} // namespace Fit
