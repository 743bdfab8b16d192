#include "Adequacy.h"
#include "ExactModel.h"
#include "Fit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <cmath>
#include <random>
#include <thread>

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
    double stretch = 0;        // true stretch about the middle of the range
    bool response = false;     // seen through a response falling linearly from 1 to 0.35
    double gain = 0;           // above zero: shot noise of counts / gain plus read noise, fitted with Poisson weights
    double readNoise = 0;      // counts
    // A second species: its list, temperature, peak as a share of the first's, Doppler mass.
    QString secondList;
    double secondTemperature = 0;
    double secondShare = 0;
    double secondMass = 0;
    bool tied = false;         // the second's temperature tied to the first's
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
    shape.stretch = c.stretch;
    return shape;
}

// The reported scale: the amplitude at the upper level of the range's line of largest g A.
double reportedScale(const QString &lineList, const std::vector<double> &x, double scale, double temperature)
{
    double strongest = -1;
    double energy = 0;
    for (const Fit::Line &line : Fit::readLineList(lineList))
        if (line.wavelength >= x.front() && line.wavelength <= x.back() && line.weight * line.probability > strongest) {
            strongest = line.weight * line.probability;
            energy = line.energy;
        }
    return scale * std::exp(-Fit::c2 * energy / temperature);
}

// S of one line list on the axis at temperature T with eRef = 0.
std::vector<double> lineSum(const QString &lineList, const std::vector<double> &x, Fit::LineShape shape, double T)
{
    Fit::ExactModel model(Fit::readLineList(lineList), Fit::pixelBounds(x));
    shape.stretchCentre = 0.5 * (x.front() + x.back());
    model.setShape(shape);
    std::vector<double> S(x.size());
    model.spectrum(T, 0, S.data());
    return S;
}

double responseAt(const std::vector<double> &x, std::size_t i)
{
    return 1 - 0.65 * (x[i] - x.front()) / (x.back() - x.front());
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

        // Without the response in the fit, this spectrum gives about 15 % too hot.
        Case response = argon;
        response.begin = 690;
        response.end = 860;
        response.pixels = 2000;
        response.truth.temperature = 9500;
        response.response = true;
        QTest::newRow("Ar I, seen through a response") << response;

        Case stretched = argon;
        stretched.begin = 740;
        stretched.end = 830;
        stretched.pixels = 1500;
        stretched.truth.temperature = 8800;
        stretched.truth.shift = 0.04;
        stretched.stretch = 5e-4;
        stretched.vary = "temperature,scale,baseline,shift,stretch";
        QTest::newRow("Ar I, shift and stretch") << stretched;

        Case poisson = argon;
        poisson.begin = 690;
        poisson.end = 860;
        poisson.pixels = 2000;
        poisson.truth.baseline = 100;
        poisson.gain = 2;
        poisson.readNoise = 4;
        QTest::newRow("Ar I, shot noise, Poisson weights") << poisson;

        // Ar I lines among the N2+ band of 427.8 nm: both temperatures from one fit.
        Case overlap;
        overlap.lineList = dataDir + "n2plus-first-negative.csv";
        overlap.secondList = examplesDir + "argon-I.csv";
        overlap.begin = 414;
        overlap.end = 432;
        overlap.pixels = 2400;
        overlap.dopplerMass = 28;
        overlap.secondMass = 40;
        overlap.truth = {2500, 20, 0, 0, 0.04, 0, 0, 300};
        overlap.secondTemperature = 9000;
        overlap.secondShare = 0.8;
        overlap.vary = "temperature,scale,baseline";
        overlap.startTemperature = 1000;
        overlap.noise = 0.002;
        QTest::newRow("N2+ band and Ar I lines, overlapping") << overlap;

        Case tie = overlap;
        tie.truth.temperature = 5000;
        tie.tied = true;
        QTest::newRow("N2+ band and Ar I lines, one temperature") << tie;
    }

    void recoversParameters()
    {
        QFETCH(Case, fitCase);
        const Case &c = fitCase;
        // The molecular lists are not bundled; they sit beside a checkout.
        if (!QFile::exists(c.lineList))
            QSKIP(qPrintable(c.lineList + QStringLiteral(" is not beside this checkout")));

        if (!c.secondList.isEmpty() && !QFile::exists(c.secondList))
            QSKIP(qPrintable(c.secondList + QStringLiteral(" is not beside this checkout")));

        // The measured spectrum, made by the model.
        const std::vector<double> x = axis(c);
        Fit::LineShape shape = shapeOf(c);
        const std::vector<double> S = lineSum(c.lineList, x, shape, c.truth.temperature);
        const double peak = 1e4;
        const double scale = peak / *std::max_element(S.begin(), S.end());
        const double secondTemperature = c.tied ? c.truth.temperature : c.secondTemperature;
        std::vector<double> S2(x.size(), 0.0);
        double scale2 = 0;
        if (!c.secondList.isEmpty()) {
            shape.dopplerMass = c.secondMass;
            S2 = lineSum(c.secondList, x, shape, secondTemperature);
            scale2 = c.secondShare * peak / *std::max_element(S2.begin(), S2.end());
        }
        const double x0 = 0.5 * (x.front() + x.back());
        std::mt19937 random(12345);
        std::normal_distribution<double> normal(0.0, 1.0);
        MeasuredSpectrum::Spectrum measured;
        measured.fileName = QStringLiteral("synthetic.csv");
        measured.x = x;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double R = c.response ? responseAt(x, i) : 1.0;
            const double lines = R * (scale * S[i] + scale2 * S2[i]);
            const double sigma = c.gain > 0 ? std::sqrt(lines / c.gain + c.readNoise * c.readNoise) : c.noise * peak;
            measured.y.push_back(lines + c.truth.baseline + c.truth.slope * (x[i] - x0) + sigma * normal(random));
        }
        if (c.spike)
            measured.y[x.size() / 3] += 5 * peak;

        QTemporaryDir dir;
        Fit::Problem problem;
        if (c.response) {
            // The response file holds fewer points than the spectrum: the fit interpolates it.
            problem.responseFile = dir.filePath(QStringLiteral("response.csv"));
            QFile file(problem.responseFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (std::size_t i = 0; i < x.size(); i += 50)
                file.write(QByteArray::number(x[i], 'g', 17) + ',' + QByteArray::number(responseAt(x, i), 'g', 17) + '\n');
            file.write(QByteArray::number(x.back(), 'g', 17) + ",0.35\n");
        }
        problem.measured = measured;
        problem.squareWidth = c.squareWidth;
        problem.robust = c.robust;
        if (c.gain > 0) {
            problem.weights = Fit::Problem::Weights::Poisson;
            problem.gain = c.gain;
            problem.readNoise = c.readNoise;
        }
        // The names under which each true value is reported.
        const QString first = c.secondList.isEmpty() ? QString() : QStringLiteral("first.");
        std::map<std::string, double> truth{
            {"baseline", c.truth.baseline},     {"slope", c.truth.slope},           {"shift", c.truth.shift},
            {"stretch", c.stretch},             {"gaussian", c.truth.gaussian},     {"lorentzian", c.truth.lorentzian},
            {(first + "temperature").toStdString(), c.truth.temperature},
            {(first + "scale").toStdString(), reportedScale(c.lineList, x, scale, c.truth.temperature)},
            {(first + "broadening").toStdString(), c.truth.broadening},
            {(first + "doppler-temp").toStdString(), c.truth.dopplerTemp},
            {"electron-density", 0}};
        if (c.secondList.isEmpty()) {
            problem.lineListFile = c.lineList;
            problem.dopplerMass = c.dopplerMass;
            problem.parameters = Fit::defaultParameters(c.startTemperature, 0.1, c.truth.lorentzian,
                                                        c.truth.broadening, c.truth.dopplerTemp);
        } else {
            problem.species = {{QStringLiteral("first"), c.lineList, c.dopplerMass, QString()},
                               {QStringLiteral("second"), c.secondList, c.secondMass,
                                c.tied ? QStringLiteral("first") : QString()}};
            const Fit::SpeciesStart start{c.startTemperature, c.truth.broadening, c.truth.dopplerTemp};
            problem.parameters = Fit::defaultParameters(problem.species, {start, start}, 0.1, c.truth.lorentzian);
            truth["second.temperature"] = secondTemperature;
            truth["second.scale"] = reportedScale(c.secondList, x, scale2, secondTemperature);
            truth["second.broadening"] = c.truth.broadening;
            truth["second.doppler-temp"] = c.truth.dopplerTemp;
        }
        for (Fit::Parameter &parameter : problem.parameters)
            if (parameter.name == "gaussian")
                parameter.start = c.vary.contains("gaussian") ? 0.1 : c.truth.gaussian;
        Fit::setVaried(problem.parameters, c.vary);

        const Fit::Result result = Fit::run(problem);
        QVERIFY2(result.converged, qPrintable(result.message));
        QVERIFY2(result.undetermined.empty(), qPrintable(Fit::summary(result)));
        QCOMPARE(result.parameters.size(), truth.size());

        for (const Fit::ParameterResult &parameter : result.parameters) {
            QVERIFY2(truth.count(parameter.name), parameter.name.c_str());
            const double expected = truth.at(parameter.name);
            const bool tiedCopy = c.tied && parameter.name == "second.temperature";
            if (!parameter.varied && !tiedCopy) {
                QCOMPARE(parameter.value, expected);
                continue;
            }
            QVERIFY2(parameter.error > 0, parameter.name.c_str());
            const double deviation = std::fabs(parameter.value - expected) / parameter.error;
            QVERIFY2(deviation < 3, qPrintable(QStringLiteral("%1 = %2 +- %3, true %4")
                                                   .arg(QString::fromStdString(parameter.name))
                                                   .arg(parameter.value)
                                                   .arg(parameter.error)
                                                   .arg(expected)));
        }
        const auto valueOf = [&](const std::string &name) {
            return std::find_if(result.parameters.begin(), result.parameters.end(),
                                [&](const Fit::ParameterResult &parameter) { return parameter.name == name; })
                ->value;
        };
        const double temperature = valueOf((first + "temperature").toStdString());
        QVERIFY2(std::fabs(temperature / c.truth.temperature - 1) < 0.03, qPrintable(QString::number(temperature)));
        if (c.tied)
            QCOMPARE(valueOf("second.temperature"), temperature);
        // The noise estimated from the residual matches the noise put in; with
        // Poisson weights the weighted residual is one standard deviation.
        const double expectedNoise = c.gain > 0 ? 1.0 : c.noise * peak;
        QVERIFY(std::fabs(std::sqrt(result.reducedChi2) / expectedNoise - 1) < (c.spike ? 0.5 : 0.1));
        // A model that made the data explains them: the residual is the noise seen between neighbours.
        QVERIFY2(result.adequate, qPrintable(result.adequacyMessage));
        // Dense bands at low noise raise the noise seen between neighbours, so the ratio only errs low there.
        QVERIFY2((result.noiseRatio > 0.7 || !c.secondList.isEmpty()) && result.noiseRatio < 1.3,
                 qPrintable(QString::number(result.noiseRatio)));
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
        QVERIFY(result.adequacyMessage.startsWith(QStringLiteral("The model does not explain the data: noise ratio ")));
        const QString summary = Fit::summary(result);
        QVERIFY(summary.contains(result.adequacyMessage));
        const QString json = QString::fromStdString(Fit::reportJson(result));
        QVERIFY(json.contains(QStringLiteral("\"adequate\": false")));
        // One noise ratio, the same number in the summary, its message and the report.
        const QRegularExpression summaryRatio(QStringLiteral("^Noise ratio ([0-9.]+): the reduced chi2 over the variance"),
                                              QRegularExpression::MultilineOption);
        const QRegularExpression messageRatio(QStringLiteral("noise ratio ([0-9.]+), above 4"));
        const QRegularExpression jsonRatio(QStringLiteral("\"noise_ratio\": ([0-9.e+]+)"));
        const double shown = summaryRatio.match(summary).captured(1).toDouble();
        const double reported = jsonRatio.match(json).captured(1).toDouble();
        QVERIFY2(shown > 4 && std::fabs(shown / reported - 1) < 0.01, qPrintable(summary + json));
        QCOMPARE(messageRatio.match(result.adequacyMessage).captured(1).toDouble(), shown);
        QVERIFY(json.contains(QStringLiteral("\"measured\": \"scrambled.csv\"")));
    }


    // A frame of zeros, a flat one, or one of noise alone holds nothing a
    // model could fit: it is no answer, whatever the solver says. The same
    // noise with one line at ten times its level is fitted as usual.
    void frameWithoutSignalIsNoAnswer_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("noiseSigma");
        QTest::addColumn<double>("linePeak");
        QTest::addColumn<bool>("signal");
        QTest::newRow("zeros") << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("flat") << 500.0 << 0.0 << 0.0 << false;
        QTest::newRow("noise alone") << 100.0 << 20.0 << 0.0 << false;
        QTest::newRow("a line ten times the noise") << 100.0 << 20.0 << 200.0 << true;
    }

    void frameWithoutSignalIsNoAnswer()
    {
        QFETCH(double, level);
        QFETCH(double, noiseSigma);
        QFETCH(double, linePeak);
        QFETCH(bool, signal);
        MeasuredSpectrum::Spectrum measured;
        for (int i = 0; i < 400; ++i)
            measured.x.push_back(800 + 0.05 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.1;
        shape.dopplerMass = 40;
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(examplesDir + "argon-I.csv"), measured.x,
                                                         shape, 8000);
        const double peak = *std::max_element(S.begin(), S.end());
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (double s : S)
            measured.y.push_back(level + linePeak * s / peak + noiseSigma * noise(random));

        Fit::Problem problem;
        problem.lineListFile = examplesDir + "argon-I.csv";
        problem.measured = measured;
        problem.dopplerMass = 40;
        problem.parameters = Fit::defaultParameters(8000, 0.1, 0, 0, 0);
        problem.lineDataRuns = 5;
        const Fit::Result result = Fit::run(problem);
        QCOMPARE(result.converged, signal);
        QCOMPARE(result.message == QStringLiteral("no signal above the noise"), !signal);
        if (signal)
            return;
        QVERIFY(!result.adequate);
        QVERIFY(result.adequacyMessage.contains(QStringLiteral("no signal")));
        QCOMPARE(result.lineDataRuns, 0);
        // Whatever was left without an error is named as not determined:
        // on zeros, at least the temperature, which sits at a bound.
        const auto named = [&](const std::string &name) {
            return std::find(result.undetermined.begin(), result.undetermined.end(), name) != result.undetermined.end();
        };
        if (level == 0) {
            QVERIFY(std::isnan(result.parameters[0].error));
            QVERIFY(named("temperature"));
        }
        for (const Fit::ParameterResult &parameter : result.parameters)
            if (parameter.varied && !std::isfinite(parameter.error))
                QVERIFY2(std::find(result.undetermined.begin(), result.undetermined.end(), parameter.name)
                             != result.undetermined.end(),
                         parameter.name.c_str());
    }

    // Two lines alone fix T by their ratio, so a refit with factors f1, f2 on
    // their A gives 1/T' = 1/T + (ln f1 - ln f2) / (c2 (E1 - E2)). A Monte
    // Carlo of that formula, drawn here, gives the spread the fit must report.
    void lineDataErrorMatchesAMonteCarloOfTheRatio()
    {
        QTemporaryDir dir;
        const QString lineList = dir.filePath(QStringLiteral("two-lines.csv"));
        QFile file(lineList);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("two lines\ncolumns\n"
                   "500.0,20000,1,3,1e7,X,500.1,obs,0,1,0,1,B,a,b,c,d,E1\n"
                   "520.0,30000,2,5,2e7,X,520.1,obs,0,1,0,2,C,a,b,c,d,E1\n");
        file.close();
        const std::vector<Fit::Line> lines = Fit::readLineList(lineList);
        QCOMPARE(lines[0].uncertainty, 0.10);
        QCOMPARE(lines[1].uncertainty, 0.25);

        const double T = 6000;
        MeasuredSpectrum::Spectrum measured;
        measured.fileName = QStringLiteral("two-lines-measured.csv");
        for (int i = 0; i < 3000; ++i)
            measured.x.push_back(495 + 0.01 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.1;
        measured.y = Fit::modelSpectrum(lines, measured.x, shape, T);
        const double peak = *std::max_element(measured.y.begin(), measured.y.end());
        for (double &y : measured.y)
            y *= 1000 / peak;

        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = measured;
        problem.parameters = Fit::defaultParameters(3000, 0.1, 0, 0, 0);
        Fit::setVaried(problem.parameters, QStringLiteral("temperature,scale"));
        problem.lineDataRuns = 400;
        problem.seed = 11;
        const Fit::Result result = Fit::run(problem);
        QVERIFY(result.converged);
        QVERIFY(std::fabs(result.parameters[0].value / T - 1) < 1e-6);
        QCOMPARE(result.lineDataRuns, 400);

        std::mt19937_64 random(99);
        const auto logFactor = [&](double u) {
            const double sigma = std::sqrt(std::log1p(u * u));
            return std::normal_distribution<double>(-0.5 * sigma * sigma, sigma)(random);
        };
        std::vector<double> temperatures;
        for (int k = 0; k < 4000; ++k)
            temperatures.push_back(1 / (1 / T + (logFactor(0.10) - logFactor(0.25)) / (Fit::c2 * (20000 - 30000))));
        double mean = 0;
        for (double t : temperatures)
            mean += t / temperatures.size();
        double variance = 0;
        for (double t : temperatures)
            variance += (t - mean) * (t - mean) / (temperatures.size() - 1);
        const double expected = std::sqrt(variance);
        const double reported = result.parameters[0].errorLineData;
        QVERIFY2(std::fabs(reported / expected - 1) < 0.15,
                 qPrintable(QStringLiteral("reported %1 K, Monte Carlo %2 K").arg(reported).arg(expected)));
        QVERIFY(std::isnan(result.parameters[2].errorLineData)); // the baseline was not varied

        // The same seed repeats the report; another seed draws other factors.
        const Fit::Result again = Fit::run(problem);
        QCOMPARE(again.parameters[0].errorLineData, reported);
        problem.seed = 12;
        QVERIFY(Fit::run(problem).parameters[0].errorLineData != reported);

        const QString summary = Fit::summary(result);
        QVERIFY2(summary.contains(QRegularExpression(QStringLiteral("temperature += 6000 ± \\S+ \\(noise\\) ± \\d+ \\(line data\\) K"))),
                 qPrintable(summary));
        QVERIFY(QString::fromStdString(Fit::reportJson(result)).contains(QStringLiteral("\"error_line_data\": ")));
    }

    // The robust loss's outliers leave the sum and the degrees of freedom
    // alike. By hand: 100 residuals of +-1 and 10 of 50 (above 3 loss scales
    // of 1), 3 parameters: chi2 = 100 on 110 - 3 - 10 = 97 degrees of freedom.
    void robustNoiseRatioLeavesOutliersOut()
    {
        Fit::AdequacyInput input;
        for (int i = 0; i < 110; ++i)
            input.residuals.push_back(i % 11 == 5 ? 50.0 : (i % 2 ? 1.0 : -1.0));
        input.noise = 1;
        input.dof = 110 - 3;
        input.robustScale = 1;
        const Fit::Adequacy adequacy = Fit::assessAdequacy(input);
        QCOMPARE(adequacy.outliers, 10);
        QCOMPARE(adequacy.noiseRatio, 100.0 / 97);
    }

    // Refits over the line data weigh the points as the fit did. Two equal
    // lines 2000 cm-1 apart and one of 3 % of their height 19000 cm-1 above
    // them, all graded B (10 %). Uniform weights count a line as its height
    // squared, so the close pair sets T; Poisson weights count it as its
    // height, so the faint line's long lever does. Propagated linearly the
    // spreads are about 1500 K and 330 K; 40 refits must at least tell them
    // apart by a third, where the same weights would give the same spread.
    void lineDataRefitsKeepThePoissonWeights()
    {
        QTemporaryDir dir;
        const QString lineList = dir.filePath(QStringLiteral("three-lines.csv"));
        QFile file(lineList);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("three lines\ncolumns\n"
                   "500.0,20000,1,3,1e7,X,500.1,obs,0,1,0,1,B,a,b,c,d,E1\n"
                   "510.0,22000,2,3,1.615e7,X,510.1,obs,0,1,0,2,B,a,b,c,d,E1\n"
                   "520.0,39000,3,3,3.63e7,X,520.1,obs,0,1,0,2,B,a,b,c,d,E1\n");
        file.close();
        const std::vector<Fit::Line> lines = Fit::readLineList(lineList);
        MeasuredSpectrum::Spectrum measured;
        for (int i = 0; i < 2800; ++i)
            measured.x.push_back(496 + 0.01 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.1;
        measured.y = Fit::modelSpectrum(lines, measured.x, shape, 6000);
        const double peak = *std::max_element(measured.y.begin(), measured.y.end());
        for (double &y : measured.y)
            y = 1e6 * y / peak + 10;

        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = measured;
        problem.parameters = Fit::defaultParameters(5000, 0.1, 0, 0, 0);
        problem.lineDataRuns = 40;
        problem.readNoise = 1;
        const Fit::Result uniform = Fit::run(problem);
        problem.weights = Fit::Problem::Weights::Poisson;
        const Fit::Result poisson = Fit::run(problem);
        QVERIFY(uniform.converged && poisson.converged);
        const double a = uniform.parameters[0].errorLineData;
        const double b = poisson.parameters[0].errorLineData;
        QVERIFY2(a > 500 && b > 0 && b < 0.7 * a,
                 qPrintable(QStringLiteral("uniform %1 K, Poisson %2 K").arg(a).arg(b)));
    }

    // The bundled measured spectrum moved along its axis: the fit finds the
    // move with its sign, within its error, and the temperature stays.
    void findsTheShiftWithItsSign_data()
    {
        QTest::addColumn<double>("move");
        QTest::newRow("+0.05 nm") << 0.05;
        QTest::newRow("-0.05 nm") << -0.05;
    }

    void findsTheShiftWithItsSign()
    {
        QFETCH(double, move);
        Fit::Problem problem;
        problem.lineListFile = examplesDir + "argon-I.csv";
        try {
            problem.measured = MeasuredSpectrum::read(examplesDir + "argon-I-measured.csv");
        } catch (const MeasuredSpectrum::ReadError &error) {
            QFAIL(error.what());
        }
        problem.dopplerMass = 40;
        problem.rangeBegin = 690;
        problem.rangeEnd = 860;
        problem.parameters = Fit::defaultParameters(5000, 0.1, 0.01, 1, 300);
        Fit::setVaried(problem.parameters, QStringLiteral("temperature,scale,baseline,shift"));
        const Fit::Result still = Fit::run(problem);
        for (double &x : problem.measured.x)
            x += move;
        const Fit::Result moved = Fit::run(problem);
        QVERIFY(moved.converged);
        const Fit::ParameterResult &shift = moved.parameters[4];
        QCOMPARE(shift.name, std::string("shift"));
        QVERIFY2(std::fabs(shift.value - still.parameters[4].value - move) < 3 * shift.error + 1e-4,
                 qPrintable(QStringLiteral("shift %1 +- %2").arg(shift.value).arg(shift.error)));
        QVERIFY2(std::fabs(moved.parameters[0].value - still.parameters[0].value) < still.parameters[0].error,
                 qPrintable(QString::number(moved.parameters[0].value)));
    }

    // The start temperature only seeds the scan over the bounds: the best
    // step of the scan, not the start, leads the local fit.
    void startTemperatureDoesNotMatter()
    {
        Fit::Problem problem;
        problem.lineListFile = examplesDir + "argon-I.csv";
        try {
            problem.measured = MeasuredSpectrum::read(examplesDir + "argon-I-measured.csv");
        } catch (const MeasuredSpectrum::ReadError &error) {
            QFAIL(error.what());
        }
        problem.dopplerMass = 40;
        std::vector<Fit::Result> results;
        for (double start : {300.0, 5000.0, 100000.0}) {
            problem.parameters = Fit::defaultParameters(start, 0.1, 0.01, 1, 300);
            results.push_back(Fit::run(problem));
        }
        for (const Fit::Result &result : results) {
            QVERIFY(result.converged);
            QCOMPARE(result.iterations, results[0].iterations);
            QCOMPARE(result.parameters[0].value, results[0].parameters[0].value);
        }
        QVERIFY(std::fabs(results[0].parameters[0].value - 8000) < 3 * results[0].parameters[0].error);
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
        try {
            problem.measured = MeasuredSpectrum::read(examplesDir + "argon-I-measured.csv");
        } catch (const MeasuredSpectrum::ReadError &error) {
            QFAIL(error.what());
        }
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
        QCOMPARE(cancelled.parameters.size(), Fit::parameterNames().size());

        // A stop seen during the temperature scan ends the fit there: no
        // crash, and no standard error is claimed for a point that is no optimum.
        std::atomic<bool> stopped{true};
        const Fit::Result inScan = Fit::run(problem, {}, &stopped);
        QVERIFY(inScan.cancelled);
        QVERIFY(!inScan.converged);
        for (const Fit::ParameterResult &parameter : inScan.parameters)
            QVERIFY2(std::isnan(parameter.error), parameter.name.c_str());
    }

    // A cancel set from another thread while the fit waits in its progress
    // report, after its first iteration and after its last: no evaluation of
    // the model starts once the flag is set, the fit ends cancelled (not as
    // an error, not converged), and what it returns holds no NaN.
    void cancelFromAnotherThreadStopsTheEvaluations_data()
    {
        QTest::addColumn<bool>("atLastIteration");
        QTest::newRow("after the first iteration") << false;
        QTest::newRow("after the last iteration") << true;
    }

    void cancelFromAnotherThreadStopsTheEvaluations()
    {
        QFETCH(bool, atLastIteration);
        const QString lineList = examplesDir + "argon-I.csv";
        MeasuredSpectrum::Spectrum measured;
        for (int i = 0; i < 1500; ++i)
            measured.x.push_back(740 + 0.06 * i);
        Fit::LineShape shape;
        shape.gaussian = 0.08;
        shape.dopplerMass = 40;
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(lineList), measured.x, shape, 9000);
        for (std::size_t i = 0; i < S.size(); ++i)
            measured.y.push_back(S[i] * (1 + 0.01 * std::sin(double(i))));
        Fit::Problem problem;
        problem.lineListFile = lineList;
        problem.measured = measured;
        problem.dopplerMass = 40;
        problem.parameters = Fit::defaultParameters(3000, 0.12, 0, 0, 0);
        Fit::setVaried(problem.parameters, QStringLiteral("temperature,scale,gaussian"));
        int lastIteration = 0;
        const Fit::Result full = Fit::run(problem, [&](const Fit::Progress &progress) { lastIteration = progress.iteration; });
        QVERIFY(full.converged);
        QVERIFY(lastIteration >= 2);
        const int holdAt = atLastIteration ? lastIteration : 1;

        std::atomic<bool> cancel{false};
        std::atomic<int> evaluationsAtCancel{-1};
        std::atomic<bool> ended{false};
        Fit::Result result;
        QString failure;
        std::thread worker([&] {
            try {
                result = Fit::run(
                    problem,
                    [&](const Fit::Progress &progress) {
                        if (progress.iteration != holdAt)
                            return;
                        evaluationsAtCancel = progress.evaluations;
                        while (!cancel.load())
                            std::this_thread::yield();
                    },
                    &cancel);
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            ended = true;
        });
        while (evaluationsAtCancel.load() < 0 && !ended.load())
            std::this_thread::yield();
        cancel = true;
        worker.join();
        QVERIFY2(evaluationsAtCancel.load() >= 0, "the fit never reported the iteration to cancel at");

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(result.cancelled);
        QVERIFY(!result.converged);
        QCOMPARE(result.evaluations, evaluationsAtCancel.load());
        QCOMPARE(result.parameters.size(), Fit::parameterNames().size());
        for (const Fit::ParameterResult &parameter : result.parameters) {
            QVERIFY2(std::isfinite(parameter.value), parameter.name.c_str());
            QVERIFY2(std::isnan(parameter.error), parameter.name.c_str());
        }
        QVERIFY(result.model.empty() || result.model.size() == measured.x.size());
        for (double value : result.model)
            QVERIFY(std::isfinite(value));
        const QString summary = Fit::summary(result);
        QVERIFY2(summary.startsWith(QStringLiteral("Fit cancelled after %1 iterations").arg(result.iterations)),
                 qPrintable(summary));
    }
};

QTEST_GUILESS_MAIN(RecoveryTest)
#include "test_recovery.moc"
