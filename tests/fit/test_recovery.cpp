#include "Adequacy.h"
#include "ExactModel.h"
#include "Fit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

// Spectra made by the model at known parameters, with seeded noise, are
// fitted back: every varied parameter within three standard errors of its
// true value, the temperature within 3 %.
namespace {

const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");
const QString examplesDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/");

struct Truth
{
    double temperature = 0;
    double baseline = 0;
    double slope = 0;
    double shift = 0;
    double gaussian = 0;
    double lorentzian = 0;
    double broadening = 0;
    double dopplerTemp = 0;
};

struct Case
{
    QString lineList;
    double begin = 0;
    double end = 0;
    int pixels = 0;
    bool nonUniform = false;
    double dopplerMass = 14;
    double squareWidth = 0;
    Truth truth;
    QString vary;
    double startTemperature = 0;
    double noise = 0; // fraction of the peak
    bool spike = false;
    bool robust = false;
};

// An axis from begin to end; the non-uniform one has a pixel width growing by half across it.
std::vector<double> axis(const Case &c)
{
    std::vector<double> x(std::size_t(c.pixels));
    for (int i = 0; i < c.pixels; ++i) {
        const double t = double(i) / (c.pixels - 1);
        const double u = c.nonUniform ? (t + 0.25 * t * t) / 1.25 : t;
        x[std::size_t(i)] = c.begin + (c.end - c.begin) * u;
    }
    return x;
}

Fit::LineShape shapeOf(const Case &c)
{
    Fit::LineShape shape;
    shape.shift = c.truth.shift;
    shape.gaussian = c.truth.gaussian;
    shape.lorentzian = c.truth.lorentzian;
    shape.broadening = c.truth.broadening;
    shape.dopplerTemp = c.truth.dopplerTemp;
    shape.dopplerMass = c.dopplerMass;
    shape.squareWidth = c.squareWidth;
    return shape;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class RecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void recoversParameters_data()
    {
        QTest::addColumn<Case>("fitCase");

        Case argon;
        argon.lineList = examplesDir + "argon-I.csv";
        argon.begin = 415;
        argon.end = 860;
        argon.pixels = 3000;
        argon.dopplerMass = 40;
        argon.squareWidth = 0.05;
        argon.truth = {9000, 50, 0, 0, 0.08, 0.01, 1, 500};
        argon.vary = "temperature,scale,baseline";
        argon.startTemperature = 3000;
        argon.noise = 0.002; // the temperature rests on weak blue lines: 3 % needs low noise
        QTest::newRow("Ar I, uniform axis") << argon;

        Case tilted = argon;
        tilted.nonUniform = true;
        tilted.truth.slope = 0.8;
        tilted.truth.temperature = 14000;
        tilted.vary = "temperature,scale,baseline,slope";
        QTest::newRow("Ar I, non-uniform axis, baseline with slope") << tilted;

        Case instrument = argon;
        instrument.begin = 740;
        instrument.end = 830;
        instrument.pixels = 1500;
        instrument.truth.shift = 0.03;
        instrument.truth.gaussian = 0.12;
        instrument.vary = "temperature,scale,baseline,shift,gaussian";
        QTest::newRow("Ar I, shift and apparatus width") << instrument;

        Case spiked = argon;
        spiked.spike = true;
        spiked.robust = true;
        QTest::newRow("Ar I, spike, robust loss") << spiked;

        Case hydroxyl;
        hydroxyl.lineList = dataDir + "oh-A-X.csv";
        hydroxyl.begin = 306;
        hydroxyl.end = 312;
        hydroxyl.pixels = 1200;
        hydroxyl.dopplerMass = 17;
        hydroxyl.squareWidth = 0;
        hydroxyl.truth = {3500, 20, 0, 0.01, 0.04, 0, 0, 1500};
        hydroxyl.vary = "temperature,scale,baseline,shift";
        hydroxyl.startTemperature = 1000;
        hydroxyl.noise = 0.01;
        QTest::newRow("OH, shift") << hydroxyl;

        Case nitrogen;
        nitrogen.lineList = dataDir + "n2plus-first-negative.csv";
        nitrogen.begin = 387;
        nitrogen.end = 391.6;
        nitrogen.pixels = 800;
        nitrogen.nonUniform = true;
        nitrogen.dopplerMass = 28;
        nitrogen.truth = {2500, 0, 0, 0, 0.05, 0.005, 0, 300};
        nitrogen.vary = "temperature,scale,baseline,gaussian";
        nitrogen.startTemperature = 800;
        nitrogen.noise = 0.02;
        QTest::newRow("N2+, non-uniform axis, apparatus width") << nitrogen;
    }

    void recoversParameters()
    {
        QFETCH(Case, fitCase);
        const Case &c = fitCase;
        // The molecular lists are not bundled; they sit beside a checkout.
        if (!QFile::exists(c.lineList))
            QSKIP(qPrintable(c.lineList + QStringLiteral(" is not beside this checkout")));

        // The measured spectrum, made by the model.
        const std::vector<double> x = axis(c);
        Fit::ExactModel model(Fit::readLineList(c.lineList), Fit::pixelBounds(x));
        model.setShape(shapeOf(c));
        std::vector<double> S(x.size());
        model.spectrum(c.truth.temperature, 0, S.data());
        const double peak = 1e4;
        const double scale = peak / *std::max_element(S.begin(), S.end());
        const double x0 = 0.5 * (x.front() + x.back());
        std::mt19937 random(12345);
        std::normal_distribution<double> noise(0.0, c.noise * peak);
        MeasuredSpectrum::Spectrum measured;
        measured.fileName = QStringLiteral("synthetic.csv");
        measured.x = x;
        for (std::size_t i = 0; i < x.size(); ++i)
            measured.y.push_back(scale * S[i] + c.truth.baseline + c.truth.slope * (x[i] - x0) + noise(random));
        if (c.spike)
            measured.y[x.size() / 3] += 5 * peak;

        Fit::Problem problem;
        problem.lineListFile = c.lineList;
        problem.measured = measured;
        problem.squareWidth = c.squareWidth;
        problem.dopplerMass = c.dopplerMass;
        problem.robust = c.robust;
        problem.parameters = Fit::defaultParameters(c.startTemperature, 0.1, c.truth.lorentzian, c.truth.broadening,
                                                    c.truth.dopplerTemp);
        problem.parameters[5].start = c.vary.contains("gaussian") ? 0.1 : c.truth.gaussian;
        Fit::setVaried(problem.parameters, c.vary);

        const Fit::Result result = Fit::run(problem);
        QVERIFY2(result.converged, qPrintable(result.message));
        QVERIFY2(result.undetermined.empty(), qPrintable(Fit::summary(result)));

        const std::vector<double> truth{c.truth.temperature, scale,           c.truth.baseline,   c.truth.slope,
                                        c.truth.shift,       c.truth.gaussian, c.truth.lorentzian, c.truth.broadening,
                                        c.truth.dopplerTemp};
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const Fit::ParameterResult &parameter = result.parameters[k];
            if (!parameter.varied) {
                QCOMPARE(parameter.value, truth[k]);
                continue;
            }
            QVERIFY2(parameter.error > 0, parameter.name.c_str());
            const double deviation = std::fabs(parameter.value - truth[k]) / parameter.error;
            QVERIFY2(deviation < 3, qPrintable(QStringLiteral("%1 = %2 +- %3, true %4")
                                                   .arg(QString::fromStdString(parameter.name))
                                                   .arg(parameter.value)
                                                   .arg(parameter.error)
                                                   .arg(truth[k])));
        }
        QVERIFY2(std::fabs(result.parameters[0].value / c.truth.temperature - 1) < 0.03,
                 qPrintable(QString::number(result.parameters[0].value)));
        // The noise estimated from the residual matches the noise put in.
        QVERIFY(std::fabs(std::sqrt(result.reducedChi2) / (c.noise * peak) - 1) < (c.spike ? 0.5 : 0.1));
        // A model that made the data explains them: the residual is the noise seen between neighbours.
        QVERIFY2(result.adequate, qPrintable(result.adequacyMessage));
        QVERIFY2(result.noiseRatio > 0.7 && result.noiseRatio < 1.3, qPrintable(QString::number(result.noiseRatio)));
        QVERIFY(result.adequacyMessage.isEmpty());
        for (const Fit::ParameterResult &parameter : result.parameters)
            QVERIFY2(!parameter.atBound, parameter.name.c_str());
    }

    // Line ratios that no temperature gives: every other Ar I line three times
    // too strong. The solver stops, but the report says the model fails.
    void namesAModelThatDoesNotExplainTheData()
    {
        std::vector<Fit::Line> lines = Fit::readLineList(examplesDir + "argon-I.csv");
        for (std::size_t j = 0; j < lines.size(); j += 2)
            lines[j].probability *= 3;
        MeasuredSpectrum::Spectrum measured;
        measured.fileName = QStringLiteral("scrambled.csv");
        for (int i = 0; i < 2000; ++i)
            measured.x.push_back(690 + 0.085 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.1;
        shape.dopplerMass = 40;
        const std::vector<double> S = Fit::modelSpectrum(lines, measured.x, shape, 9000);
        const double peak = *std::max_element(S.begin(), S.end());
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 0.002);
        for (double s : S)
            measured.y.push_back(1e4 * (s / peak + noise(random)) + 100);

        Fit::Problem problem;
        problem.lineListFile = examplesDir + "argon-I.csv";
        problem.measured = measured;
        problem.dopplerMass = 40;
        problem.parameters = Fit::defaultParameters(5000, 0.1, 0, 0, 0);
        const Fit::Result result = Fit::run(problem);
        QVERIFY(!result.adequate);
        QVERIFY2(result.noiseRatio > Fit::inadequateNoiseRatio, qPrintable(QString::number(result.noiseRatio)));
        QVERIFY(result.adequacyMessage.startsWith(QStringLiteral("The model does not explain the data: residual ")));
        QVERIFY(Fit::summary(result).contains(result.adequacyMessage));
        const QString json = QString::fromStdString(Fit::reportJson(result));
        QVERIFY(json.contains(QStringLiteral("\"adequate\": false")));
        QVERIFY(json.contains(QStringLiteral("\"measured\": \"scrambled.csv\"")));
    }


    // One line cannot tell temperature from scale: both are named, the baseline still gets its error.
    void namesUndeterminedParameters()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lineList = dir.filePath(QStringLiteral("one-line.csv"));
        QFile file(lineList);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one line\nwavelength,E,index,g,A\n500.0,30000,1,3,1e7\n");
        file.close();

        MeasuredSpectrum::Spectrum measured;
        for (int i = 0; i < 200; ++i)
            measured.x.push_back(499 + 0.01 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.05;
        shape.dopplerMass = 14;
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(lineList), measured.x, shape, 5000);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (double s : S)
            measured.y.push_back(1000 * s / S[100] + 10 + noise(random));

        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = measured;
        problem.parameters = Fit::defaultParameters(4000, 0.05, 0, 0, 0);
        const Fit::Result result = Fit::run(problem);
        QCOMPARE(result.undetermined, (std::vector<std::string>{"temperature", "scale"}));
        QVERIFY(std::isnan(result.parameters[0].error));
        QVERIFY(std::isnan(result.parameters[1].error));
        QVERIFY(std::fabs(result.parameters[2].value - 10) < 3 * result.parameters[2].error);
        QVERIFY(std::isnan(result.correlation[0][2]));
        QVERIFY(Fit::summary(result).contains(QStringLiteral("Not determined by the data: temperature, scale")));
        QVERIFY(QString::fromStdString(Fit::reportJson(result)).contains(QStringLiteral("\"undetermined\": [\"temperature\", \"scale\"]")));
    }

    // The 811.5 nm line alone in the range, on the bundled synthetic spectrum:
    // the wings of its neighbours keep the covariance regular, yet the
    // temperature's error spans more than its bounds.
    void namesATemperatureOneLineCannotFix()
    {
        Fit::Problem problem;
        problem.lineListFile = examplesDir + "argon-I.csv";
        problem.measured = MeasuredSpectrum::read(examplesDir + "argon-I-measured.csv");
        problem.dopplerMass = 40;
        problem.rangeBegin = 811;
        problem.rangeEnd = 812.2;
        problem.parameters = Fit::defaultParameters(5000, 0.1, 0.01, 1, 300);
        const Fit::Result result = Fit::run(problem);
        QCOMPARE(result.undetermined, (std::vector<std::string>{"temperature", "scale"}));
        QVERIFY(std::isnan(result.parameters[0].error));
        QVERIFY(std::fabs(result.parameters[2].value - 100) < 3 * result.parameters[2].error);
    }

    // Progress arrives after each iteration; a cancel request stops the fit at the next one.
    void reportsProgressAndCancels()
    {
        const QString lineList = examplesDir + "argon-I.csv";
        MeasuredSpectrum::Spectrum measured;
        for (int i = 0; i < 1500; ++i)
            measured.x.push_back(740 + 0.06 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.08;
        shape.dopplerMass = 40;
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(lineList), measured.x, shape, 9000);
        for (double s : S)
            measured.y.push_back(s);
        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = measured;
        problem.dopplerMass = 40;
        problem.parameters = Fit::defaultParameters(3000, 0.12, 0, 0, 0);
        Fit::setVaried(problem.parameters, QStringLiteral("temperature,scale,gaussian"));

        std::vector<Fit::Progress> seen;
        const Fit::Result finished = Fit::run(problem, [&](const Fit::Progress &progress) { seen.push_back(progress); });
        QVERIFY(finished.converged);
        QVERIFY(seen.size() >= 2);
        for (std::size_t k = 1; k < seen.size(); ++k) {
            QCOMPARE(seen[k].iteration, seen[k - 1].iteration + 1);
            QVERIFY(seen[k].chi2 <= seen[k - 1].chi2);
        }

        std::atomic<bool> cancel{false};
        int calls = 0;
        const Fit::Result cancelled = Fit::run(
            problem,
            [&](const Fit::Progress &) {
                ++calls;
                cancel = true;
            },
            &cancel);
        QVERIFY(cancelled.cancelled);
        QVERIFY(!cancelled.converged);
        QCOMPARE(calls, 1);
        QCOMPARE(cancelled.parameters.size(), std::size_t(9));
    }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "test_recovery.moc"
