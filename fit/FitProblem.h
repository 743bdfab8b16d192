#pragma once

#include "ExactModel.h"
#include "Fit.h"

#include <Eigen/Core>

#include <atomic>
#include <utility>
#include <vector>

namespace Fit {

// The measured points, the model and the parameters of one fit. Values are
// held in the order of parameterNames(); the scale is held internally as the
// amplitude scale * exp(-c2 eRef / T), so that hot and cold lines both stay
// within floating-point range.
class FitProblem
{
public:
    enum Index { Temperature, Amplitude, Baseline, Slope, Shift, Gaussian, Lorentzian, Broadening, DopplerTemp };

    explicit FitProblem(const Problem &problem);

    int pointCount() const { return int(x.size()); }
    const std::vector<int> &varied() const { return variedIndices; }
    const std::vector<double> &values() const { return current; }
    int evaluations() const { return evaluationCount; }

    // Residuals model - measured; derivatives, when not null, receive
    // d residual / d parameter for each varied parameter.
    bool evaluate(const std::vector<double> &values, double *residuals,
                  std::vector<std::vector<double>> *derivatives);

    // Sets the temperature to the best of a log-spaced scan over its bounds,
    // with scale, baseline and slope solved exactly at each step. Returns
    // false when cancelled.
    bool scanTemperature(const std::atomic<bool> *cancel);
    // Solves the varied ones of scale, baseline and slope exactly at the current values.
    void solveLinear();

    std::pair<double, double> internalBounds(int index) const;
    // A typical magnitude of each varied parameter at the current values.
    std::vector<double> typicalScales() const;
    // The noise seen between neighbouring points, in counts.
    double noise() const;
    // Scale of the robust loss: a few times that noise.
    double robustScale() const;

    void fillResult(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                    std::vector<int> &undetermined, const std::vector<double> &residuals, Result &result) const;

private:
    std::vector<Parameter> parameters;
    std::vector<int> variedIndices;
    std::vector<double> current;
    std::vector<double> x, y;
    double x0 = 0;
    double eRef = 0;
    double typicalPixel = 0;
    double dopplerMass = 14;
    double squareWidth = 0;
    ExactModel model;
    ExactModel perturbed;
    int evaluationCount = 0;
    // Set by scanTemperature and watched by evaluate().
    const std::atomic<bool> *cancelFlag = nullptr;
    bool stopNoticed = false;
    // True once, when the stop is first seen.
    bool noticeStop()
    {
        if (stopNoticed || !cancelFlag || !cancelFlag->load())
            return false;
        stopNoticed = true;
        return true;
    }

    LineShape shapeOf(const std::vector<double> &values) const;
    bool isVaried(int index) const;
    // Least squares for the varied linear parameters given S; returns chi2.
    double linearFit(const std::vector<double> &S, std::vector<double> &values) const;
};

} // namespace Fit
