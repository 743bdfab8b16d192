/*
 * Fits a spectrum model to measured points by nonlinear least squares with Ceres and reports
 * values, errors and a verdict. run() rescales the intensities, and runInUnitScale() scans for
 * start temperatures, solves the linear part, refines with LocalFit, then computes covariance and
 * adequacy and, if asked, the spread due to uncertain line data. FitProblem holds the model and
 * the current values, and the order of calls on it matters, because LocalFit copies its start from
 * there. The rest of the code builds parameter lists, chooses which parameters vary and converts
 * between units. Cancelling is cooperative and still returns a result, with NaN errors when the
 * main fit itself was stopped.
 */
#include "Fit.h"
#include "IntensityUnit.h"

#include "Adequacy.h"
#include "ExactModel.h"
#include "FitProblem.h"
#include "SolverLog.h"

#include <ceres/ceres.h>

#include <Eigen/Dense>

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <random>
#include <thread>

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
    // The problem is held by reference and must outlive this object. typicalScales has one entry
    // per varied parameter, in the order of varied().
    SharedModel(FitProblem &fitProblem, std::vector<double> typicalScales)
        : problem(fitProblem), scales(std::move(typicalScales))
    {
    }

    std::size_t parameterCount() const { return scales.size(); }

    // False when the model has no finite value at these parameters.
    bool update(double const *const *parameters, bool withDerivatives)
    {
        // Ceres asks every residual block for the same parameters, so only the first call computes
        // and the others read the cache. Cached derivatives also serve a call that wants residuals
        // alone, but not the other way round. The comparison is exact: a tolerance would hand back
        // residuals of a different point.
        bool same = valid && (haveDerivatives || !withDerivatives);
        for (std::size_t k = 0; same && k < scales.size(); ++k)
            same = parameters[k][0] == cachedBlocks[k];
        // A failed evaluation is remembered too, so the remaining blocks do not repeat it.
        if (same)
            return finite;
        cachedBlocks.resize(scales.size());
        for (std::size_t k = 0; k < scales.size(); ++k)
            cachedBlocks[k] = parameters[k][0];
        // Fixed parameters keep the problem's values; only the varied ones are replaced, after
        // multiplying the solver's number by its scale.
        std::vector<double> values(problem.values());
        const std::vector<int> &varied = problem.varied();
        for (std::size_t k = 0; k < varied.size(); ++k)
            values[std::size_t(varied[k])] = cachedBlocks[k] * scales[k];
        residuals.resize(std::size_t(problem.pointCount()));
        finite = problem.evaluate(values, residuals.data(), withDerivatives ? &derivatives : nullptr);
        // Chain rule for the scaled variable: a derivative of 0.5 per kelvin with a scale of 8000
        // becomes 4000 per unit of the solver's parameter.
        if (finite && withDerivatives)
            for (std::size_t k = 0; k < scales.size(); ++k)
                for (double &d : derivatives[k])
                    d *= scales[k];
        haveDerivatives = withDerivatives;
        valid = true;
        return finite;
    }

    // Meaningful only after update() returned true for the same parameters; derivative() further
    // needs an update that asked for derivatives.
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

// The measured points first .. first + count - 1 as one residual block. A
// robust loss acts on a whole block, so with one each point has its own.
class PointsCost : public ceres::CostFunction
{
public:
    PointsCost(SharedModel &sharedModel, int firstPoint, int pointCount)
        : model(sharedModel), first(firstPoint)
    {
        // Ceres has to know the sizes before the block is added: pointCount residuals, and one
        // block of size 1 per varied parameter, so that each can be bounded or held constant by
        // itself.
        set_num_residuals(pointCount);
        for (std::size_t k = 0; k < model.parameterCount(); ++k)
            mutable_parameter_block_sizes()->push_back(1);
    }

    bool Evaluate(double const *const *parameters, double *residuals, double **jacobians) const override
    {
        // Returning false tells Ceres that there is no usable value at these parameters, so a
        // trial step there is not accepted.
        if (!model.update(parameters, jacobians != nullptr))
            return false;
        const int count = num_residuals();
        for (int i = 0; i < count; ++i)
            residuals[i] = model.residual(first + i);
        // Ceres passes a null array, or null entries for blocks whose derivatives it does not
        // need, such as those covariance() holds constant.
        if (jacobians)
            for (std::size_t k = 0; k < model.parameterCount(); ++k)
                if (jacobians[k])
                    for (int i = 0; i < count; ++i)
                        jacobians[k][i] = model.derivative(k, first + i);
        return true;
    }

private:
    SharedModel &model;
    int first;
};

// Ceres calls this after each iteration. Cancelling is tested before reporting, and the abort
// comes back as USER_FAILURE, which stopReason() and runInUnitScale() read as cancelled.
class ProgressCallback : public ceres::IterationCallback
{
public:
    ProgressCallback(const std::function<void(const Progress &)> &onProgress, const std::atomic<bool> *cancel,
                     const FitProblem &fitProblem)
        : report(onProgress), cancelled(cancel), problem(fitProblem)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary &summary) override
    {
        if (cancelled && cancelled->load())
            return ceres::SOLVER_ABORT;
        if (report)
            report({summary.iteration, 2 * summary.cost, problem.evaluations()});
        return ceres::SOLVER_CONTINUE;
    }

private:
    // Only a reference to the caller's function is kept, which is enough because the callback
    // lives no longer than LocalFit::solve().
    const std::function<void(const Progress &)> &report;
    const std::atomic<bool> *cancelled;
    const FitProblem &problem;
};

// Varied parameters that the Jacobian cannot tell apart: those with a large
// share in a direction of (nearly) zero singular value, after scaling every
// column to unit length.
std::vector<int> undeterminedParameters(const Eigen::MatrixXd &jacobian)
{
    // Works through the singular vectors of the column-scaled Jacobian. Two identical columns give
    // the direction (0.71, -0.71) with singular value 0, and both parameters are flagged, since
    // the data fix only their sum.
    const Eigen::Index p = jacobian.cols();
    Eigen::MatrixXd scaled = jacobian;
    std::vector<int> result;
    for (Eigen::Index k = 0; k < p; ++k) {
        const double norm = scaled.col(k).norm();
        if (norm > 0 && std::isfinite(norm))
            scaled.col(k) /= norm;
        else {
            // A parameter without effect, or with derivatives that are not finite, becomes a zero
            // column. It then has a singular value of 0 and is flagged below instead of spoiling
            // the decomposition.
            scaled.col(k).setZero();
        }
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
    const Eigen::VectorXd &singular = svd.singularValues();
    const double largest = singular.size() ? singular(0) : 0.0;
    std::vector<bool> flagged(std::size_t(p), false);
    for (Eigen::Index s = 0; s < singular.size(); ++s) {
        // With largest at 0 no direction is determined, so none is passed over.
        if (largest > 0 && singular(s) > singularThreshold * largest)
            continue;
        // Entries of a unit vector above 0.1 count as a real share; smaller ones are taken as a
        // slight admixture.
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

// One set of options for the main fit and the refits, so that the spread of the refits does not
// come from different stopping rules.
ceres::Solver::Options solverOptions()
{
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = maximumIterations;
    options.function_tolerance = 1e-10;
    options.parameter_tolerance = 1e-10;
    options.gradient_tolerance = 1e-14;
    options.logging_type = ceres::SILENT;
    // SharedModel keeps its cache without a lock, so Ceres must not evaluate blocks in parallel.
    // Threads for the models are set apart from this, in Problem::threads.
    options.num_threads = 1;
    return options;
}

// The Levenberg-Marquardt refinement from the problem's current values, and
// the covariance at its end.
class LocalFit
{
public:
    // Takes its start from the problem's values at this moment, so scan and linear solve have to
    // come first. A null loss means plain least squares; a given one stays the caller's and must
    // outlive this object.
    LocalFit(FitProblem &fitProblem, ceres::LossFunction *loss)
        : problem(fitProblem), scales(fitProblem.typicalScales()), shared(fitProblem, scales), solverProblem(options())
    {
        const std::vector<int> &varied = problem.varied();
        // Ceres keeps the addresses of these elements, so the vector gets its full size here and
        // must not be resized later.
        blocks.resize(varied.size());
        for (std::size_t k = 0; k < varied.size(); ++k)
            blocks[k] = problem.values()[std::size_t(varied[k])] / scales[k];
        std::vector<double *> pointers;
        for (double &block : blocks)
            pointers.push_back(&block);
        const int points = problem.pointCount();
        // 500 points make one block of 500 without a loss and 500 blocks of one with it. In a
        // single block the loss would weigh the whole spectrum instead of each outlier.
        const int perBlock = loss ? 1 : std::max(points, 1);
        if (!varied.empty())
            for (int i = 0; i < points; i += perBlock)
                solverProblem.AddResidualBlock(new PointsCost(shared, i, std::min(perBlock, points - i)), loss,
                                               pointers);
        for (std::size_t k = 0; k < varied.size(); ++k) {
            // Bounds go through the same scaling, which needs positive scales to keep lower below
            // upper: 300 to 100000 with a scale of 8000 becomes 0.0375 to 12.5. Infinite bounds
            // are simply not set.
            const auto [lower, upper] = problem.bounds(varied[k]);
            if (std::isfinite(lower))
                solverProblem.SetParameterLowerBound(&blocks[k], 0, lower / scales[k]);
            if (std::isfinite(upper))
                solverProblem.SetParameterUpperBound(&blocks[k], 0, upper / scales[k]);
        }
    }

    // Changes blocks in place; FitProblem's own values are not written here, so results must be
    // fetched with values().
    ceres::Solver::Summary solve(const std::function<void(const Progress &)> &onProgress, const std::atomic<bool> *cancel)
    {
        ceres::Solver::Options options = solverOptions();
        ProgressCallback callback(onProgress, cancel, problem);
        options.callbacks.push_back(&callback);
        ceres::Solver::Summary summary;
        ceres::Solve(options, &solverProblem, &summary);
        return summary;
    }

    // Before solve() this gives the start values, apart from rounding, which is what a run with
    // nothing varied or stopped early reports.
    std::vector<double> values() const
    {
        std::vector<double> result(problem.values());
        const std::vector<int> &varied = problem.varied();
        for (std::size_t k = 0; k < varied.size(); ++k)
            result[std::size_t(varied[k])] = blocks[k] * scales[k];
        return result;
    }

    // Evaluates at the present blocks with the loss applied, as Ceres does by default, and doubles
    // it to the scale of chi2. For a robust fit this differs from the plain sum of squared
    // residuals.
    double cost()
    {
        double value = 0;
        solverProblem.Evaluate(ceres::Problem::EvaluateOptions(), &value, nullptr, nullptr, nullptr);
        return 2 * value;
    }

    // Covariance of the varied parameters, scaled by the reduced chi2
    // because the noise is estimated from the residual; undetermined ones are NaN.
    Eigen::MatrixXd covariance(const std::vector<std::vector<double>> &derivatives, double reducedChi2,
                               std::vector<int> &undetermined)
    {
        // derivatives holds one column per varied parameter, with respect to the real parameters
        // and not the scaled blocks. undetermined is replaced by positions within varied().
        const std::size_t p = blocks.size();
        const int n = problem.pointCount();
        Eigen::MatrixXd jacobian(n, Eigen::Index(p));
        for (std::size_t k = 0; k < p; ++k)
            for (int i = 0; i < n; ++i)
                jacobian(i, Eigen::Index(k)) = derivatives[k][std::size_t(i)];
        undetermined = p ? undeterminedParameters(jacobian) : std::vector<int>();
        Eigen::MatrixXd result = Eigen::MatrixXd::Constant(Eigen::Index(p), Eigen::Index(p),
                                                           std::numeric_limits<double>::quiet_NaN());
        // Each failed round gives up one more parameter, so the loop ends after at most p rounds.
        // If none is left, the matrix stays entirely NaN.
        while (p > 0 && undetermined.size() < p) {
            // Held constant, these parameters drop out of the normal equations and the others get
            // finite errors. They stay constant in solverProblem, so a later solve() would not
            // move them.
            for (int k : undetermined)
                solverProblem.SetParameterBlockConstant(&blocks[std::size_t(k)]);
            std::vector<std::pair<const double *, const double *>> pairs;
            std::vector<std::size_t> determined;
            for (std::size_t k = 0; k < p; ++k)
                if (std::find(undetermined.begin(), undetermined.end(), int(k)) == undetermined.end())
                    determined.push_back(k);
            // Covariance is symmetric: only pairs with a <= b are asked for, and the result is
            // written to both halves.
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
                        // Back from block units to real ones. A block variance of 1e-6 with a
                        // scale of 8000 and a reduced chi2 of 4 gives 256, an error of 16.
                        value *= scales[a] * scales[b] * reducedChi2;
                        result(Eigen::Index(a), Eigen::Index(b)) = value;
                        result(Eigen::Index(b), Eigen::Index(a)) = value;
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
        // Parameters given up in the loop were appended at the end, so the order is restored here.
        std::sort(undetermined.begin(), undetermined.end());
        return result;
    }

private:
    static ceres::Problem::Options options()
    {
        ceres::Problem::Options problemOptions;
        // One loss object serves all blocks and, in lineDataSpread(), several fits in a row. Ceres
        // would otherwise delete it together with the first problem.
        problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
        return problemOptions;
    }

    FitProblem &problem;
    // Must stay declared before shared, which is built from it: members are initialised in the
    // order of declaration.
    std::vector<double> scales;
    SharedModel shared;
    ceres::Problem solverProblem;
    std::vector<double> blocks;
};

// A factor of mean 1 whose standard deviation is u: A values are positive
// and their uncertainties are relative, which a log-normal keeps, where a
// normal of 50 % or 70 % would give negative A.
double lineFactor(double u, std::mt19937_64 &random)
{
    // A grade of 0, a negative one or NaN leaves the line as it is and draws no random number.
    if (!(u > 0))
        return 1;
    // For a log-normal, sigma squared is ln(1 + u * u), and a normal mean of minus half of that
    // makes the factor's mean 1. With u = 0.5, sigma is 0.472 and the normal is centred at -0.112.
    const double sigma = std::sqrt(std::log1p(u * u));
    std::normal_distribution<double> normal(-0.5 * sigma * sigma, sigma);
    return std::exp(normal(random));
}

// Standard deviation of each varied parameter over refits with every line's
// A drawn within its grade. Each refit starts from the fit's optimum and
// keeps the cached line responses; refit r draws from its own seeded
// sequence, so that the spread does not depend on the number of threads.
std::vector<double> lineDataSpread(const FitProblem &nominal, const std::vector<double> &best, const Problem &problem,
                                   const std::atomic<bool> *cancel)
{
    const int runs = problem.lineDataRuns;
    const std::vector<std::vector<double>> uncertainties = nominal.lineUncertainties(problem.defaultLineUncertainty);
    const std::size_t p = nominal.varied().size();
    std::vector<std::vector<double>> outcomes(static_cast<std::size_t>(runs));
    // hardware_concurrency() may return 0, which the max below turns into one thread. Cores left
    // over go to the models: 8 cores and 3 runs make 3 threads with 2 model threads each.
    const int cores = problem.threads > 0 ? problem.threads : int(std::thread::hardware_concurrency());
    const int threads = std::max(1, std::min(runs, cores));
    Problem refit(problem);
    refit.threads = std::max(1, cores / threads);
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
    // Thread t does the refits t, t + threads, t + 2 * threads and so on. Each refit writes only
    // its own entry of outcomes and each thread only its own failure, so no lock is needed.
    const auto work = [&](int thread) {
        try {
            // The models cannot be copied; each thread builds its own once.
            FitProblem own(refit);
            own.watch(cancel);
            // Refits take over the weights of the nominal fit instead of setting their own, so
            // that only the line strengths differ between them. The robust scale is read after
            // that.
            own.adoptWeights(nominal);
            std::unique_ptr<ceres::LossFunction> loss;
            if (problem.robust)
                loss = std::make_unique<ceres::CauchyLoss>(own.robustScale());
            for (int r = thread; r < runs; r += threads) {
                // Leaves outcomes of the remaining refits empty. They are not read, because the
                // cancel flag is tested again before the averages.
                if (cancel && cancel->load())
                    return;
                std::seed_seq seed{problem.seed, unsigned(r)};
                std::mt19937_64 random(seed);
                std::vector<std::vector<double>> factors;
                for (const std::vector<double> &u : uncertainties) {
                    std::vector<double> f;
                    for (double value : u)
                        f.push_back(lineFactor(value, random));
                    factors.push_back(std::move(f));
                }
                // Strengths are set before the linear solve, so that it already works with them.
                // setValues() puts every refit back to the same start, whatever the one before
                // left in this thread's problem.
                own.setStrengthFactors(factors);
                own.setValues(best);
                own.solveLinear();
                LocalFit local(own, loss.get());
                local.solve({}, cancel);
                const std::vector<double> values = local.values();
                for (int index : own.varied())
                    outcomes[std::size_t(r)].push_back(values[std::size_t(index)]);
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept and
            // thrown again after all threads have been joined.
            failures[std::size_t(thread)] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    // The calling thread does the first share itself, so only threads - 1 are started.
    work(0);
    for (std::thread &thread : pool)
        thread.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    std::vector<double> spread(p, std::numeric_limits<double>::quiet_NaN());
    // One run has no spread, and after a cancel some outcomes are missing; NaN then stands for
    // unknown.
    if (runs < 2 || (cancel && cancel->load()))
        return spread;
    for (std::size_t k = 0; k < p; ++k) {
        double mean = 0;
        for (const std::vector<double> &outcome : outcomes)
            mean += outcome[k];
        mean /= runs;
        double sum = 0;
        for (const std::vector<double> &outcome : outcomes)
            sum += (outcome[k] - mean) * (outcome[k] - mean);
        // Sample standard deviation, with runs - 1 in the denominator: outcomes of 1, 2 and 3 give
        // 1.
        spread[k] = std::sqrt(sum / (runs - 1));
    }
    return spread;
}

void assess(FitProblem &fitProblem, const std::vector<double> &values, const std::vector<double> &residuals,
            double robustScale, Result &result)
{
    AdequacyInput input;
    input.residuals = residuals;
    input.lines = fitProblem.weightedLines(values);
    input.measured = fitProblem.weightedMeasured();
    // The function refers to the arguments by reference and is used only inside assessAdequacy(),
    // while they still exist.
    input.nameAt = [&](int point) { return fitProblem.lineNameAt(values, point); };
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
    // Without a species list the single line list and mass of the problem are recorded, so readers
    // of the result find both cases in the same two lists.
    if (problem.species.empty()) {
        inputs.lineListFiles = QStringList{problem.lineListFile};
        inputs.dopplerMasses = {problem.dopplerMass};
    }
    for (const Species &one : problem.species) {
        inputs.lineListFiles << one.lineListFile;
        inputs.dopplerMasses.push_back(one.dopplerMass);
    }
    inputs.rangeBegin = problem.rangeBegin;
    inputs.rangeEnd = problem.rangeEnd;
    inputs.robust = problem.robust;
    inputs.squareWidth = problem.squareWidth;
    inputs.responseFile = problem.responseFile;
    inputs.weights = problem.weights == Problem::Weights::Poisson ? QStringLiteral("poisson") : QStringLiteral("none");
    inputs.gain = problem.gain;
    inputs.readNoise = problem.readNoise;
    inputs.exclusions = problem.exclusions;
    inputs.saturation = problem.saturation;
    inputs.integration = problem.integration == Integration::Reference ? QStringLiteral("reference") : QStringLiteral("fast");
    inputs.lineDataRuns = problem.lineDataRuns;
    inputs.defaultLineUncertainty = problem.defaultLineUncertainty;
    inputs.seed = problem.seed;
    inputs.starkTableFile = problem.starkTableFile;
    inputs.electronTemperature = problem.electronTemperature;
    inputs.pressure = problem.pressure;
    inputs.perturberMass = problem.perturberMass;
    inputs.perturberPolarizability = problem.perturberPolarizability;
    return inputs;
}

} // namespace

// A single species without a name keeps plain names. Otherwise the shared names come first,
// followed by each species' keys with its name in front, such as "Fe.scale". defaultParameters()
// has to produce the same order.
std::vector<std::string> parameterNames(const std::vector<Species> &species)
{
    if (species.size() == 1 && species.front().name.isEmpty()) {
        if (species.front().population == PopulationKind::OneTemperature)
            return parameterNames();
        // The species' own names in the place of temperature and scale.
        std::vector<std::string> names = speciesParameterNames(species.front().population);
        // Drops the last two keys, which the loop below must bring back in their usual place. This
        // holds only while those two are also in parameterNames(); a new species key at the end
        // would break it.
        names.resize(names.size() - 2);
        for (const std::string &name : parameterNames())
            if (name != "temperature" && name != "scale")
                names.push_back(name);
        return names;
    }
    std::vector<std::string> names = sharedParameterNames();
    for (const Species &one : species)
        for (const std::string &key : speciesParameterNames(one.population))
            names.push_back(one.name.toStdString() + "." + key);
    return names;
}

// The tests run from the gravest to the mildest and the first that applies wins. A cancelled fit
// is also not converged, and errors or adequacy say little about a fit that never reached its
// optimum.
Verdict verdictOf(const Result &result)
{
    Verdict verdict;
    if (result.cancelled) {
        verdict.label = QStringLiteral("cancelled");
        verdict.reason = QStringLiteral("The fit was cancelled.");
    } else if (!result.converged) {
        verdict.label = QStringLiteral("not converged");
        verdict.reason = QStringLiteral("The fit did not converge: %1.").arg(result.message);
    } else if (!result.undetermined.empty()) {
        QStringList names;
        for (const std::string &name : result.undetermined)
            names << QString::fromStdString(name);
        verdict.label = QStringLiteral("undetermined");
        verdict.reason = QStringLiteral("Not determined by the data: %1.").arg(names.join(QStringLiteral(", ")));
    } else if (!result.adequate) {
        verdict.label = QStringLiteral("inadequate");
        verdict.reason = result.adequacyMessage;
    } else {
        verdict.trusted = true;
        verdict.label = QStringLiteral("trusted");
    }
    return verdict;
}

std::vector<Parameter> defaultParameters(double temperatureK, double gaussianFwhm, double lorentzianFwhm,
                                         double broadening, double dopplerTemp)
{
    // The fields are name, start, lower bound, upper bound and whether the parameter varies. Only
    // temperature, scale and baseline vary unless setVaried() says otherwise.
    const double infinity = std::numeric_limits<double>::infinity();
    // The Doppler temperature's lower bound stays above zero, where the simulation accepts it.
    std::vector<Parameter> parameters{
        {"temperature", temperatureK, 300, 100000, true},
        {"scale", 1, 0, infinity, true},
        {"baseline", 0, -infinity, infinity, true},
        {"slope", 0, -infinity, infinity, false},
        {"shift", 0, -1, 1, false},
        {"gaussian", gaussianFwhm, 0, 10, false},
        {"lorentzian", lorentzianFwhm, 0, 10, false},
        {"broadening", broadening, 0, 1000, false},
        {"doppler-temp", dopplerTemp, 1, 1e6, false},
        {"stretch", 0, -0.01, 0.01, false},
        {"electron-density", 0, 0, 1e25, false},
    };
    return parameters;
}

namespace {

// A two-temperature species' temperatures: each from its own start or the
// common one. T_rot may be far below the lowest T of an atomic fit.
std::vector<Parameter> temperatureParameters(PopulationKind population, const SpeciesStart &start,
                                             const Parameter &temperature)
{
    if (population == PopulationKind::OneTemperature)
        return {temperature};
    // NaN marks a start that was not given, and the common temperature takes its place. Zero would
    // not do, being a number like any other here.
    const auto own = [&](double value) { return std::isnan(value) ? start.temperature : value; };
    std::vector<Parameter> result{{"rotational-temperature", own(start.rotationalTemperature), 50, 100000, true}};
    // The kind that is neither one nor two temperatures gets the rotational parameter alone.
    if (population == PopulationKind::TwoTemperatures)
        result.push_back({"vibrational-temperature", own(start.vibrationalTemperature), 100, 100000, true});
    return result;
}

} // namespace

// Builds the list for the same cases as parameterNames(). Species without an entry in starts use a
// default SpeciesStart; with none at all, the shared parameters do too.
std::vector<Parameter> defaultParameters(const std::vector<Species> &species, const std::vector<SpeciesStart> &starts,
                                         double gaussianFwhm, double lorentzianFwhm)
{
    const SpeciesStart first = starts.empty() ? SpeciesStart() : starts.front();
    const std::vector<Parameter> single =
        defaultParameters(first.temperature, gaussianFwhm, lorentzianFwhm, first.broadening, first.dopplerTemp);
    // The name must be in the list, since the search result is dereferenced as it is.
    const auto namedIn = [](const std::vector<Parameter> &list, const std::string &name) {
        return *std::find_if(list.begin(), list.end(), [&](const Parameter &parameter) { return parameter.name == name; });
    };
    // Collects one species' parameters in the order of its keys, temperatures from their own list
    // and the others from the defaults.
    const auto ownOf = [&](const Species &one, const SpeciesStart &start, const std::vector<Parameter> &defaults) {
        const std::vector<Parameter> temperatures =
            temperatureParameters(one.population, start, namedIn(defaults, "temperature"));
        std::vector<Parameter> own;
        for (const std::string &key : speciesParameterNames(one.population)) {
            const bool temperature = std::any_of(temperatures.begin(), temperatures.end(),
                                                 [&](const Parameter &parameter) { return parameter.name == key; });
            own.push_back(namedIn(temperature ? temperatures : defaults, key));
        }
        return own;
    };
    if (species.size() == 1 && species.front().name.isEmpty()) {
        if (species.front().population == PopulationKind::OneTemperature)
            return single;
        std::vector<Parameter> parameters = ownOf(species.front(), first, single);
        // These four names are left out because the species' own set, already in the list, stands
        // for them; adding them again would give duplicates or a temperature the population does
        // not use.
        for (const Parameter &parameter : single)
            if (parameter.name != "temperature" && parameter.name != "scale" && parameter.name != "broadening"
                && parameter.name != "doppler-temp")
                parameters.push_back(parameter);
        // In the order of parameterNames.
        const std::vector<std::string> names = parameterNames(species);
        std::vector<Parameter> ordered;
        for (const std::string &name : names)
            ordered.push_back(namedIn(parameters, name));
        return ordered;
    }
    std::vector<Parameter> parameters;
    for (const std::string &name : sharedParameterNames())
        parameters.push_back(namedIn(single, name));
    for (std::size_t s = 0; s < species.size(); ++s) {
        const SpeciesStart start = s < starts.size() ? starts[s] : SpeciesStart();
        const std::vector<Parameter> defaults =
            defaultParameters(start.temperature, gaussianFwhm, lorentzianFwhm, start.broadening, start.dopplerTemp);
        // Works on a copy, because the species name is put in front of the key.
        for (Parameter parameter : ownOf(species[s], start, defaults)) {
            parameter.name = species[s].name.toStdString() + "." + parameter.name;
            parameters.push_back(parameter);
        }
    }
    return parameters;
}

// Makes exactly the listed parameters vary and fixes the others. A species key without a name
// applies to every species: "scale" covers "Fe.scale" and "N2.scale", and "temperature" also
// covers the rotational and vibrational ones.
void setVaried(std::vector<Parameter> &parameters, const QString &list)
{
    const auto keyOf = [](const std::string &name) {
        // Splits at the last dot, so a species name may itself contain dots: "a.b.scale" has the
        // key "scale".
        const auto dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    };
    const auto isSpeciesKey = [](const std::string &name) {
        const std::vector<std::string> keys = speciesParameterNames(PopulationKind::TwoTemperatures);
        return std::find(speciesParameterNames().begin(), speciesParameterNames().end(), name) != speciesParameterNames().end()
               || std::find(keys.begin(), keys.end(), name) != keys.end();
    };
    const auto names = [&](const std::string &chosen, const std::string &parameter) {
        if (parameter == chosen)
            return true;
        // Shared names such as "baseline" match only themselves in full.
        if (!isSpeciesKey(chosen))
            return false;
        const std::string key = keyOf(parameter);
        return key == chosen
               || (chosen == "temperature" && (key == "rotational-temperature" || key == "vibrational-temperature"));
    };
    std::vector<std::string> chosen;
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::string trimmed = name.trimmed().toStdString();
        const bool known = std::any_of(parameters.begin(), parameters.end(),
                                       [&](const Parameter &parameter) { return names(trimmed, parameter.name); });
        if (!known) {
            QStringList listed;
            for (const Parameter &parameter : parameters)
                listed << QString::fromStdString(parameter.name);
            throw Error(QStringLiteral("Unknown fit parameter \"%1\"; the parameters are %2")
                            .arg(QString::fromStdString(trimmed), listed.join(QStringLiteral(", ")))
                            .toStdString());
        }
        // Only the same text twice is refused. "temperature" together with "Fe.temperature" is
        // accepted, though the second adds nothing.
        if (std::find(chosen.begin(), chosen.end(), trimmed) != chosen.end())
            throw Error(QStringLiteral("The fit parameter \"%1\" is listed twice in the parameters to vary")
                            .arg(QString::fromStdString(trimmed))
                            .toStdString());
        chosen.push_back(trimmed);
    }
    // Flags change only after the whole list has been checked, so an error leaves the parameters
    // as they were.
    for (Parameter &parameter : parameters)
        parameter.varied = std::any_of(chosen.begin(), chosen.end(),
                                       [&](const std::string &name) { return names(name, parameter.name); });
}

namespace {

// Parameters in the unit of the intensities: a scale, the baseline, the slope.
bool inIntensityUnit(const std::string &name)
{
    // The key after the last dot decides, so each species' scale is converted as well.
    const std::size_t dot = name.rfind('.');
    const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
    return key == "scale" || key == "baseline" || key == "slope";
}


Problem inUnitsOf(const Problem &problem, double unit)
{
    // With a unit of 1024, a y of 4096 becomes 4 and a gain of 2 becomes 2048. The variance 4096 /
    // 2 = 2048 turns into 4 / 2048, which is 2048 / 1024 squared, as it should be.
    Problem scaled(problem);
    for (double &v : scaled.measured.y)
        v /= unit;
    scaled.gain *= unit; // the variance (y - baseline) / gain falls as unit squared
    scaled.readNoise /= unit;
    scaled.saturation /= unit;
    // Infinite bounds stay infinite under the division, so open limits need no special case.
    for (Parameter &parameter : scaled.parameters)
        if (inIntensityUnit(parameter.name)) {
            parameter.start /= unit;
            parameter.lower /= unit;
            parameter.upper /= unit;
        }
    return scaled;
}

// chi2 is in the unit squared, unless the residuals are divided by each
// point's noise.
double chi2Unit(const Problem &problem, double unit)
{
    // Poisson weights divide each residual by a noise in the same unit, so the unit cancels.
    return problem.weights == Problem::Weights::Poisson ? 1.0 : unit * unit;
}

// The inverse of inUnitsOf() for what a result carries. Whatever new field of Result is in
// intensity units has to be added here; correlations and ratios have no unit.
void backToUnit(Result &result, double unit, double chi2Factor)
{
    for (ParameterResult &parameter : result.parameters)
        if (inIntensityUnit(parameter.name)) {
            parameter.value *= unit;
            parameter.error *= unit;
            parameter.errorLineData *= unit;
        }
    result.chi2 *= chi2Factor;
    result.reducedChi2 *= chi2Factor;
    for (std::vector<double> *values : {&result.measured, &result.model})
        for (double &v : *values)
            v *= unit;
    for (std::vector<double> &share : result.shares)
        for (double &v : share)
            v *= unit;
}

Result runInUnitScale(const Problem &problem, const std::function<void(const Progress &)> &onProgress,
                      const std::atomic<bool> *cancel, ModelStore *store);

} // namespace

// The fit works on intensities divided by a power of two near their largest
// value and reports in the user's unit.
Result run(const Problem &problem, const std::function<void(const Progress &)> &onProgress,
           const std::atomic<bool> *cancel, ModelStore *store)
{
    // Dividing by a power of two only changes the exponent of a double, so barring underflow the
    // scaling and its way back add no rounding error.
    const double unit = intensityUnit(problem.measured.y);
    if (unit == 1)
        return runInUnitScale(problem, onProgress, cancel, store);
    const double chi2Factor = chi2Unit(problem, unit);
    // This wrapper is never empty, so it must test the caller's function itself.
    const std::function<void(const Progress &)> inUserUnit = [&](const Progress &step) {
        if (!onProgress)
            return;
        Progress scaled = step;
        scaled.chi2 *= chi2Factor;
        onProgress(scaled);
    };
    Result result = runInUnitScale(inUnitsOf(problem, unit), inUserUnit, cancel, store);
    backToUnit(result, unit, chi2Factor);
    // Recorded again from the caller's problem: the inner run stored the rescaled gain, read noise
    // and saturation.
    result.inputs = inputsOf(problem);
    return result;
}

namespace {

// Does the whole fit in the unit of the given problem. Three ways lead through it: refined by the
// solver, stopped in the scan, or nothing varied. All of them go on to fill a result.
Result runInUnitScale(const Problem &problem, const std::function<void(const Progress &)> &onProgress,
                      const std::atomic<bool> *cancel, ModelStore *store)
{
    QElapsedTimer clock;
    clock.start();
    keepSolverLogBackByDefault();
    FitProblem fitProblem(problem, store);

    Result result;
    fitProblem.watch(cancel);
    const bool stoppedInScan = !fitProblem.scanTemperatures();
    // A stopped model gives NaN, which must not reach the values or the weights.
    if (!fitProblem.stopped())
        fitProblem.solveLinear();
    // The Poisson variance depends on the baseline, so an unweighted linear solve has to supply
    // one first. The weights then shift the best scale and baseline, hence the second solve.
    if (problem.weights == Problem::Weights::Poisson && !fitProblem.stopped()) {
        fitProblem.setPoissonWeights(problem.gain, problem.readNoise);
        fitProblem.solveLinear();
    }

    const std::vector<int> &varied = fitProblem.varied();
    std::unique_ptr<ceres::LossFunction> loss;
    if (problem.robust)
        loss = std::make_unique<ceres::CauchyLoss>(fitProblem.robustScale());
    // Built only now because it copies the start values. Declared after loss, it is also destroyed
    // before it.
    LocalFit local(fitProblem, loss.get());

    double solverChi2 = std::numeric_limits<double>::quiet_NaN();
    if (!stoppedInScan && !varied.empty()) {
        const ceres::Solver::Summary summary = local.solve(onProgress, cancel);
        result.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
        // A stop seen inside an evaluation may end the solver in a failure, or
        // even as converged when the failed step was its last.
        result.cancelled = summary.termination_type == ceres::USER_FAILURE || fitProblem.stopped();
        result.converged = !result.cancelled && summary.termination_type == ceres::CONVERGENCE;
        result.message = result.cancelled ? QStringLiteral("cancelled") : stopReason(summary);
        solverChi2 = 2 * summary.final_cost;
    } else if (stoppedInScan) {
        result.cancelled = true;
        result.message = QStringLiteral("cancelled");
    } else {
        result.converged = true;
        result.message = QStringLiteral("nothing varied");
    }
    const std::vector<double> values = local.values();

    // Residuals and, for the covariance, the Jacobian at the optimum.
    const int n = fitProblem.pointCount();
    std::vector<double> residuals(static_cast<std::size_t>(n));
    std::vector<std::vector<double>> derivatives;
    // evaluate() also fails when a stop was requested, so only a failure without a stop is an
    // error of the model.
    if (!result.cancelled && !fitProblem.evaluate(values, residuals.data(), &derivatives)) {
        if (!fitProblem.stopped())
            throw RunError("The model gives no finite values at the fitted parameters");
        result.cancelled = true;
        result.converged = false;
        result.message = QStringLiteral("cancelled");
    }
    if (result.cancelled) {
        // A stopped fit is at no optimum: no Jacobian, no covariance, and its
        // residuals only when the models need no new line responses for them.
        // Without them the result carries the values and no points.
        fitProblem.watch(nullptr);
        if (!fitProblem.cheapAt(values) || !fitProblem.evaluate(values, residuals.data(), nullptr))
            residuals.clear();
    }
    // Three sources for chi2: the solver's last cost when a cancelled fit has no residuals or was
    // robust, the cost with the loss for a finished robust fit, and the plain sum of squares
    // otherwise. After a stop in the scan the first is NaN.
    if (result.cancelled && (residuals.empty() || (problem.robust && !varied.empty()))) {
        result.chi2 = solverChi2;
    } else if (problem.robust && !varied.empty()) {
        result.chi2 = local.cost();
    } else {
        for (double r : residuals)
            result.chi2 += r * r;
    }
    result.points = n;
    result.dof = n - int(varied.size());
    // 500 points and 4 varied parameters leave 496. With none left there is no variance estimate,
    // and NaN carries over to the errors.
    result.reducedChi2 = result.dof > 0 ? result.chi2 / result.dof : std::numeric_limits<double>::quiet_NaN();

    std::vector<int> undetermined;
    const Eigen::Index p = Eigen::Index(varied.size());
    const Eigen::MatrixXd covariance = result.cancelled
                                           ? Eigen::MatrixXd::Constant(p, p, std::numeric_limits<double>::quiet_NaN())
                                           : local.covariance(derivatives, result.reducedChi2, undetermined);
    fitProblem.fillResult(values, covariance, undetermined, residuals, result);
    // Fixed parameters would otherwise still show an error and a correlation beside values that
    // belong to no optimum.
    if (result.cancelled) {
        for (ParameterResult &parameter : result.parameters)
            parameter.error = std::numeric_limits<double>::quiet_NaN();
        for (std::vector<double> &row : result.correlation)
            std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
    }
    // Needs the dof set above. With no residuals after a cancel the adequacy fields keep their
    // defaults.
    if (!residuals.empty())
        assess(fitProblem, values, residuals, problem.robust ? fitProblem.robustScale() : 0.0, result);
    result.inputs = inputsOf(problem);
    // A spectrum of nothing but noise is fitted by any model at its bounds:
    // that is no answer, however well the solver converged.
    const bool noSignal = !result.cancelled && !varied.empty() && !fitProblem.holdsSignal();
    // Placed after assess() so that this message replaces the one written there. A run with
    // nothing varied is not judged this way, as it fits nothing.
    if (noSignal) {
        result.converged = false;
        result.message = QStringLiteral("no signal above the noise");
        result.adequate = false;
        result.adequacyMessage = QStringLiteral("The spectrum holds no signal above its noise: there is nothing to fit.");
    }
    result.warnings = fitProblem.warnings();

    if (problem.lineDataRuns > 0 && !result.cancelled && !noSignal && !varied.empty()) {
        const std::vector<double> spread = lineDataSpread(fitProblem, values, problem, cancel);
        // A cancel during the refits marks the result as cancelled but leaves the finished fit's
        // values and errors in place; only the line data spread is missing.
        if (cancel && cancel->load()) {
            result.cancelled = true;
            result.converged = false;
            result.message = QStringLiteral("cancelled");
        } else {
            result.lineDataRuns = problem.lineDataRuns;
            // spread counts varied parameters, result.parameters counts all of them, and varied[k]
            // links the two.
            for (std::size_t k = 0; k < varied.size(); ++k)
                result.parameters[std::size_t(varied[k])].errorLineData = spread[k];
        }
    }
    result.evaluations = fitProblem.evaluations();
    // Read last, so the time includes the refits.
    result.seconds = double(clock.nsecsElapsed()) * 1e-9;
    return result;
}

} // namespace

} // namespace Fit
