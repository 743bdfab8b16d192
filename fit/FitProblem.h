#pragma once

#include "ExactModel.h"
#include "Fit.h"
#include "ModelStore.h"

#include <Eigen/Core>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Fit {

// The measured points, the models and the parameter table of one fit. The
// table holds the shared parameters (baseline, slope, shift, stretch, the
// apparatus widths) and each species' own (its population's temperatures,
// scale, broadening, Doppler temperature), in the order of
// parameterNames(species). A species' population weighs its lines; its scale
// multiplies them, relative to the upper state of its line of largest g A in
// the range (E*, or E_v* and E_J*), so that it barely moves with T.
class FitProblem
{
public:
    enum class Kind {
        Temperature,
        RotationalTemperature,
        VibrationalTemperature,
        Scale,
        Population, // one v' of free vibrational populations, solved as a scale
        Broadening,
        DopplerTemp,
        Baseline,
        Slope,
        Shift,
        Stretch,
        Gaussian,
        Lorentzian,
        ElectronDensity
    };
    static bool isTemperature(Kind kind)
    {
        return kind == Kind::Temperature || kind == Kind::RotationalTemperature || kind == Kind::VibrationalTemperature;
    }

    // With a store, the line lists and held models come from it, and the
    // models holding their shape go back to it at the end.
    explicit FitProblem(const Problem &problem, ModelStore *store = nullptr);
    ~FitProblem();
    FitProblem(const FitProblem &) = delete;
    FitProblem &operator=(const FitProblem &) = delete;

    int pointCount() const { return int(kept.size()); }
    int speciesCount() const { return int(species.size()); }
    const std::vector<int> &varied() const { return variedIndices; }
    const std::vector<double> &values() const { return current; }
    void setValues(const std::vector<double> &values) { current = values; }
    int evaluations() const { return evaluationCount; }
    Kind kindOf(int index) const { return table[std::size_t(index)].kind; }

    // A flag that stops the scan and any evaluation, also half-way through
    // the line responses: a stopped evaluation returns false.
    void watch(const std::atomic<bool> *cancel);
    bool stopped() const { return cancelFlag && cancelFlag->load(); }
    // Whether an evaluation at these values needs no new line responses.
    bool cheapAt(const std::vector<double> &values) const;

    // Residuals (model - measured) times the square root of each point's
    // weight; derivatives, when not null, receive d residual / d parameter
    // for each varied parameter.
    bool evaluate(const std::vector<double> &values, double *residuals,
                  std::vector<std::vector<double>> *derivatives);
    // Each species' share of the model (response times scale times its line
    // sum) on the fitted points.
    std::vector<std::vector<double>> shares(const std::vector<double> &values);
    // The lines' part of the model and the measured values at the fitted
    // points, both times the root weight, as the residuals are.
    std::vector<double> weightedLines(const std::vector<double> &values);
    std::vector<double> weightedMeasured() const;
    // The line that makes most of the model at a fitted point, in words:
    // "the Ar I line at 811.531 nm".
    QString lineNameAt(const std::vector<double> &values, int point) const;

    // Scans the electron density, when varied, over its bounds, log-spaced,
    // then each species' temperature in turn over its bounds, log-spaced,
    // with the others held and every scale, baseline and slope solved
    // exactly at each step; a two-temperature species' T_rot first with
    // T_vib following it, then T_vib alone. Returns false when stopped.
    bool scanTemperatures();
    // Solves the varied ones of the scales, baseline and slope exactly at the current values.
    void solveLinear();
    // Poisson weights from the counts above the current baseline; the read
    // noise, when not given, from the scatter between neighbouring points.
    void setPoissonWeights(double gain, double readNoise);
    // The weights of another problem built from the same input.
    void adoptWeights(const FitProblem &other) { rootWeight = other.rootWeight; }

    std::pair<double, double> bounds(int index) const;
    // A typical magnitude of each varied parameter at the current values.
    std::vector<double> typicalScales() const;
    // The noise seen between neighbouring points, in units of the weighted residual.
    double noise() const;
    // Whether the fitted points hold anything above their noise.
    bool holdsSignal() const;
    // Scale of the robust loss: a few times that noise.
    double robustScale() const;
    // Per-line multipliers of g A for each species, in the order of its line
    // list; the cached line responses stay.
    void setStrengthFactors(const std::vector<std::vector<double>> &factors);
    // Each species' relative uncertainty of A per line (NaN: exact).
    std::vector<std::vector<double>> lineUncertainties(double defaultUncertainty) const;

    void fillResult(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                    std::vector<int> &undetermined, const std::vector<double> &residuals, Result &result);

    int excludedPoints() const { return excludedCount; }
    const QStringList &warnings() const { return warningList; }
    int saturatedPoints() const { return saturatedCount; }

private:
    struct Slot
    {
        std::string name;
        Kind kind = Kind::Baseline;
        int species = -1;     // -1 for a shared parameter
        Parameter parameter;  // start, bounds, varied
        int tiedTo = -1;      // a temperature that follows another slot
    };
    // A linear amplitude of the line sums: a species' scale, or the population of one v'.
    struct Column
    {
        int species = -1;
        int amplitude = -1; // slot
        int v = -1;         // of a free vibrational population
        double vibrationalEnergy = 0;
    };
    // d S / d T per column, one per population temperature (empty when not wanted).
    using TemperatureDerivatives = std::vector<std::vector<std::vector<double>>>;
    struct SpeciesModel
    {
        QString name;
        QString lineListFile;
        double dopplerMass = 14;
        std::vector<Line> lines;
        Population population;
        // Slots of the population's temperatures (their own, or the ones they are tied to).
        std::vector<int> temperatures;
        int scale = -1, broadening = -1, dopplerTemp = -1;
        int firstColumn = 0, columnCount = 1;
        std::vector<LeftOutLevel> leftOut; // v' without a usable line in the range
        ExactModel model;
        // For derivatives by a step in a shape parameter; made when first needed.
        std::optional<ExactModel> perturbed;
        std::vector<double> strengthFactors;
        std::vector<LineTerms> terms;   // empty: no line has terms of its own
        bool stark = false;             // some line has a Stark width or shift
        bool vanDerWaals = false;       // some line has a van der Waals width
        double electronTemperature = 0; // K, for tabulated Stark widths
    };

    std::vector<Slot> table;
    std::vector<Species> speciesList; // as given
    std::vector<SpeciesModel> species;
    std::vector<Column> columns;
    std::vector<int> variedIndices;
    std::vector<double> current;
    std::vector<double> x, y;       // every pixel of the fitted range
    std::vector<double> response;   // R at each pixel of the range
    std::vector<int> kept;          // the pixels that are fitted
    std::vector<double> rootWeight; // per kept pixel
    double x0 = 0;
    double typicalPixel = 0;
    double squareWidth = 0;
    int shared[7] = {};             // table of baseline, slope, shift, stretch, gaussian, lorentzian, electron density
    int evaluationCount = 0;
    const std::atomic<bool> *cancelFlag = nullptr;
    int threads = 0;
    ModelStore *store = nullptr;
    int excludedCount = 0;
    int saturatedCount = 0;
    int zeroCount = 0;
    std::vector<std::pair<double, double>> zeroRuns;
    double pressure = 0;
    double perturberMass = 39.948;
    double perturberPolarizability = 11.08;
    QStringList warningList;

    int slotOf(Kind kind) const;
    void setLineTerms(const Problem &problem);
    bool scanDensity();
    void buildTable(const Problem &problem);
    void selectPoints(const Problem &problem);
    void readResponse(const QString &fileName);
    LineShape shapeOf(const std::vector<double> &values, const SpeciesModel &model) const;
    bool isVaried(int index) const;
    // Whether any parameter that shapes this species' lines is varied.
    bool shapeVaried(const SpeciesModel &model) const;
    ExactModel &perturbedOf(SpeciesModel &model);
    std::vector<double> temperaturesOf(const std::vector<double> &values, const SpeciesModel &model) const;
    // One species' line sums on every pixel of the range, its columns from out[firstColumn] on.
    void speciesSums(const ExactModel &model, const SpeciesModel &one, const std::vector<double> &values,
                     std::vector<std::vector<double>> &out, TemperatureDerivatives *dSdT = nullptr,
                     std::vector<std::vector<double>> *dSdShift = nullptr) const;
    // Line sums of every column at the values, on every pixel of the range.
    void lineSums(const std::vector<double> &values, std::vector<std::vector<double>> &S, TemperatureDerivatives *dSdT,
                  std::vector<std::vector<double>> *dSdShift = nullptr);
    // Sets the population of each species from its lines and the fitted range.
    void choosePopulation(SpeciesModel &one, const Species &given);
    int columnOfAmplitude(int slot) const;
    // One column per v' with a line in the range, each its own population slot.
    void addVibrationalColumns(std::size_t s);
    void fillVibrationalPopulations(const std::vector<double> &values, const Eigen::MatrixXd &covariance,
                                    const std::vector<int> &undetermined, Result &result) const;
    // Least squares for the varied scales, baseline and slope given the line sums; returns chi2.
    double linearFit(const std::vector<std::vector<double>> &S, std::vector<double> &values) const;
    double modelAt(const std::vector<double> &values, const std::vector<std::vector<double>> &S, int pixel) const;
    // (model - measured) times the root weight at every kept point.
    void weightedResiduals(const std::vector<double> &values, const std::vector<std::vector<double>> &S,
                           double *residuals) const;
};

} // namespace Fit
