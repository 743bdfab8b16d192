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

// The parts of a fit that need no solver: the exact solve of the linear
// parameters and the scans that start the local fit.
namespace Fit {
namespace {

// Log-spaced temperatures tried before the local fit.
constexpr int scanPoints = 48;
// Electron densities tried before the local fit, from the lowest the Stark
// widths could show up to the upper bound; every one costs new line responses.
constexpr int densityScanPoints = 16;
constexpr double lowestScannedDensity = 1e19; // m^-3

} // namespace

double FitProblem::linearFit(const std::vector<std::vector<double>> &S, std::vector<double> &values) const
{
    const int n = pointCount();
    std::vector<int> free;
    for (const Column &column : columns)
        if (isVaried(column.amplitude))
            free.push_back(column.amplitude);
    for (int index : {shared[0], shared[1]})
        if (isVaried(index))
            free.push_back(index);
    const auto fillColumn = [&](int index, double *column) {
        for (int k = 0; k < n; ++k) {
            const std::size_t i = std::size_t(kept[std::size_t(k)]);
            const double value = index == shared[0]   ? 1.0
                                 : index == shared[1] ? x[i] - x0
                                                      : response[i] * S[std::size_t(columnOfAmplitude(index))][i];
            column[k] = value * rootWeight[std::size_t(k)];
        }
    };
    Eigen::MatrixXd A;
    Eigen::VectorXd b(n);
    const auto solve = [&](const std::vector<int> &unknowns) {
        if (unknowns.empty())
            return;
        A.resize(n, Eigen::Index(unknowns.size()));
        std::vector<double> fixed(values);
        for (int index : unknowns)
            fixed[std::size_t(index)] = 0;
        weightedResiduals(fixed, S, b.data());
        b = -b;
        for (std::size_t c = 0; c < unknowns.size(); ++c)
            fillColumn(unknowns[c], A.col(Eigen::Index(c)).data());
        const Eigen::VectorXd solution = A.colPivHouseholderQr().solve(b);
        for (std::size_t c = 0; c < unknowns.size(); ++c)
            if (std::isfinite(solution(Eigen::Index(c))))
                values[std::size_t(unknowns[c])] = solution(Eigen::Index(c));
    };
    // A scale outside its bounds is held at the bound, and the rest solved again.
    for (std::size_t round = 0; round <= columns.size(); ++round) {
        solve(free);
        bool clamped = false;
        for (auto it = free.begin(); it != free.end();) {
            const Parameter &parameter = table[std::size_t(*it)].parameter;
            double &value = values[std::size_t(*it)];
            const Kind kind = table[std::size_t(*it)].kind;
            if ((kind == Kind::Scale || kind == Kind::Population) && (value < parameter.lower || value > parameter.upper)) {
                value = std::clamp(value, parameter.lower, parameter.upper);
                it = free.erase(it);
                clamped = true;
            } else {
                ++it;
            }
        }
        if (!clamped)
            break;
    }
    weightedResiduals(values, S, b.data());
    return b.squaredNorm();
}

bool FitProblem::scanDensity()
{
    const int index = shared[6];
    if (!isVaried(index))
        return true;
    const Parameter &density = table[std::size_t(index)].parameter;
    const double low = std::max(density.lower, lowestScannedDensity);
    const double high = std::min(density.upper, 1e24);
    if (!(high > low))
        return true;
    std::vector<std::vector<double>> S;
    // chi2 with the linear parameters solved at n_e = exp(logDensity).
    const auto chi2At = [&](double logDensity, std::vector<double> &trial) {
        trial = current;
        trial[std::size_t(index)] = std::exp(logDensity);
        lineSums(trial, S, nullptr);
        return linearFit(S, trial);
    };
    const double logLow = std::log(low);
    const double step = (std::log(high) - logLow) / (densityScanPoints - 1);
    double bestChi2 = std::numeric_limits<double>::infinity();
    double bestLog = logLow;
    std::vector<double> best(current), trial;
    for (int k = 0; k < densityScanPoints; ++k) {
        if (stopped())
            return false;
        const double chi2 = chi2At(logLow + k * step, trial);
        if (chi2 < bestChi2) {
            bestChi2 = chi2;
            bestLog = logLow + k * step;
            best = trial;
        }
    }
    // The grid is coarse (a factor of two between points): a golden-section
    // search between the best point's neighbours starts the local fit at the
    // minimum, where a Stark width alone among the shape's parameters leaves
    // the solver little to go on.
    double a = std::max(bestLog - step, logLow);
    double b = std::min(bestLog + step, std::log(high));
    constexpr double golden = 0.6180339887498949;
    constexpr int refinements = 20;
    for (int k = 0; k < refinements && b - a > 1e-6; ++k) {
        if (stopped())
            return false;
        const double c = b - golden * (b - a);
        const double d = a + golden * (b - a);
        std::vector<double> atC, atD;
        const double chiC = chi2At(c, atC);
        const double chiD = chi2At(d, atD);
        if (chiC < bestChi2) {
            bestChi2 = chiC;
            best = atC;
        }
        if (chiD < bestChi2) {
            bestChi2 = chiD;
            best = atD;
        }
        if (chiC < chiD)
            b = d;
        else
            a = c;
    }
    current = best;
    return true;
}

bool FitProblem::scanTemperatures()
{
    if (!scanDensity())
        return false;
    // Each scanned slot, with the slot that follows it in its scan (T_vib
    // following T_rot) or -1.
    std::vector<std::pair<int, int>> scans;
    const auto add = [&](int slot, int follower) {
        if (isVaried(slot) && std::find(scans.begin(), scans.end(), std::make_pair(slot, follower)) == scans.end())
            scans.emplace_back(slot, follower);
    };
    for (const SpeciesModel &one : species) {
        const int first = one.temperatures.front();
        const int vibrational = one.temperatures.size() > 1 && one.temperatures[1] != first ? one.temperatures[1] : -1;
        add(first, isVaried(vibrational) ? vibrational : -1);
        add(vibrational, -1);
    }
    std::vector<std::vector<double>> S;
    lineSums(current, S, nullptr);
    const auto uses = [](const SpeciesModel &one, int slot) {
        return slot >= 0 && std::find(one.temperatures.begin(), one.temperatures.end(), slot) != one.temperatures.end();
    };
    // Overlapping species see each other's first guess: a second round settles them.
    const int rounds = scans.size() > 1 ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        for (const auto &[index, follower] : scans) {
            const Parameter &temperature = table[std::size_t(index)].parameter;
            const double low = temperature.lower;
            const double high = std::isfinite(temperature.upper) ? temperature.upper : std::max(1e5, 10 * low);
            double bestChi2 = std::numeric_limits<double>::infinity();
            std::vector<double> best(current);
            std::vector<std::vector<double>> trialS(S);
            // T_vib is scanned against its start: where the data do not move
            // it (one v' alone), it stays there instead of going to a bound
            // or to where T_rot's scan left it.
            if (table[std::size_t(index)].kind == Kind::VibrationalTemperature) {
                best[std::size_t(index)] = temperature.start;
                for (const SpeciesModel &one : species)
                    if (uses(one, index))
                        speciesSums(one.model, one, best, trialS);
                bestChi2 = linearFit(trialS, best);
            }
            for (int step = 0; step < scanPoints; ++step) {
                if (stopped())
                    return false;
                std::vector<double> trial(current);
                trial[std::size_t(index)] = low * std::pow(high / low, double(step) / (scanPoints - 1));
                if (follower >= 0) {
                    const Parameter &following = table[std::size_t(follower)].parameter;
                    trial[std::size_t(follower)] = std::clamp(trial[std::size_t(index)], following.lower, following.upper);
                }
                for (const SpeciesModel &one : species)
                    if (uses(one, index) || uses(one, follower))
                        speciesSums(one.model, one, trial, trialS);
                ++evaluationCount;
                const double chi2 = linearFit(trialS, trial);
                if (chi2 < bestChi2) {
                    bestChi2 = chi2;
                    best = trial;
                }
            }
            current = best;
            lineSums(current, S, nullptr);
        }
    }
    return true;
}

void FitProblem::solveLinear()
{
    std::vector<std::vector<double>> S;
    lineSums(current, S, nullptr);
    linearFit(S, current);
}

} // namespace Fit
