/*
 * Tests the two-temperature populations from the weight of a single line up to whole fits. In a
 * fit test a Band holds the truth, measuredBand turns it into noisy counts, and textFor with
 * problemFromText builds the Problem, which gets the counts before Fit::run. Data and fit share
 * one model, so agreement shows that the fit finds the temperatures put in, not that the model
 * describes a real discharge. The refusal and naming tests stop at problemFromText and fit
 * nothing. Tests that need the shared line lists skip themselves where those are absent.
 */
#include "ExactModel.h"
#include "Fit.h"
#include "ProblemText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

// Molecular bands out of equilibrium: spectra made by the model with a
// rotational and a vibrational temperature, with seeded noise, fitted back.
namespace {

const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");

// Filled by position in the tests: list, range, pixels, width, shift, then the rotational
// temperature before the vibrational one.
struct Band
{
    QString list;
    double begin = 0;
    double end = 0;
    int pixels = 0;
    double gaussian = 0;   // nm
    double shift = 0;      // nm
    double rotational = 0; // K
    double vibrational = 0; // K
};

// Evenly spaced with both ends included, so it needs at least two pixels. 381 to 392 nm in 700
// pixels gives steps of 11/699 = 0.0157 nm.
std::vector<double> axisOf(const Band &band)
{
    std::vector<double> x(std::size_t(band.pixels));
    for (int i = 0; i < band.pixels; ++i)
        x[std::size_t(i)] = band.begin + (band.end - band.begin) * i / (band.pixels - 1);
    return x;
}

// 1e4 counts at the peak on a baseline of 200, noise of 0.3 % of the peak.
MeasuredSpectrum::Spectrum measuredBand(const std::vector<Fit::Line> &lines, const Band &band, unsigned seed)
{
    MeasuredSpectrum::Spectrum measured;
    measured.fileName = QStringLiteral("band.csv");
    measured.x = axisOf(band);
    Fit::ExactModel model(lines, Fit::pixelBounds(measured.x));
    Fit::LineShape shape;
    shape.gaussian = band.gaussian;
    shape.shift = band.shift;
    shape.dopplerTemp = 300;
    // Used for OH as well. What counts is that textFor gives the fit the same mass, so that both
    // sides have the same Doppler width.
    shape.dopplerMass = 28;
    model.setShape(shape);
    std::vector<double> S(measured.x.size());
    // The order is fixed by the population: index 0 is rotational, index 1 vibrational.
    const double T[] = {band.rotational, band.vibrational};
    Fit::LineSums sums;
    sums.S = {S.data()};
    // Zero reference energies multiply all lines by one common factor, which the division by the
    // peak below removes.
    model.spectrum(Fit::Population::twoTemperatures(0, 0), T, sums);
    // The range must hold at least one line of the list: with a peak of zero the counts would not
    // be finite.
    const double peak = *std::max_element(S.begin(), S.end());
    // The seed repeats the noise from run to run, but std::normal_distribution may give other
    // numbers with another standard library, so the tolerances must not be tuned to one
    // realisation.
    std::mt19937 random(seed);
    // The same 30 counts everywhere, not growing with the signal: a pixel at half the peak holds
    // 5000 + 200, give or take 30.
    std::normal_distribution<double> noise(0.0, 30.0);
    for (double s : S)
        measured.y.push_back(1e4 * s / peak + 200 + noise(random));
    return measured;
}

// The starts of 3000 K and 0.05 nm equal none of the true values in the bands here, so a fit that
// never moved would be noticed. The list may be empty when the caller sets species instead.
Fit::ProblemText textFor(const QString &list, const QString &vary)
{
    Fit::ProblemText text;
    text.inputFile = list;
    text.temperature = 3000;
    text.gaussian = QStringLiteral("0.05");
    text.dopplerMass = QStringLiteral("28");
    text.vary = vary;
    return text;
}

// Returns a reference into result.parameters, so the result has to outlive it. A missing name ends
// the whole test program through qFatal, and end() is never dereferenced.
const Fit::ParameterResult &parameterOf(const Fit::Result &result, const std::string &name)
{
    const auto found = std::find_if(result.parameters.begin(), result.parameters.end(),
                                    [&](const Fit::ParameterResult &parameter) { return parameter.name == name; });
    if (found == result.parameters.end())
        qFatal("no parameter %s", name.c_str());
    return *found;
}

// The list's lines of one v' only, written as a list of the same layout.
QString singleVibrationalList(const QString &list, int v, const QString &folder)
{
    QFile source(list);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString name = folder + QStringLiteral("/single-v.csv");
    QFile target(name);
    if (!target.open(QIODevice::WriteOnly))
        return {};
    for (int row = 0; !source.atEnd(); ++row) {
        const QByteArray line = source.readLine();
        // The first two rows are copied whatever they hold; after them the seventh column decides.
        // It must hold an integer, because toInt gives 0 for anything else, which would pass for v
        // = 0.
        if (row < 2 || line.split(',').value(6).toInt() == v)
            target.write(line);
    }
    // Both files close as the function returns, so the rows are flushed before the caller reads
    // the list.
    return name;
}

} // namespace

Q_DECLARE_METATYPE(Band)

class MolecularFitTest : public QObject
{
    Q_OBJECT

private slots:
    // The two-temperature weights against g A exp(-c2 dE_v / T_vib)
    // exp(-c2 dE_J / T_rot) written out, their derivatives against central
    // differences, and equal temperatures against the one-temperature weight.
    void weighsLinesByBothTemperatures()
    {
        Fit::Line line;
        line.weight = 7;
        line.probability = 2e6;
        line.vibrationalEnergy = 27000;
        line.rotationalEnergy = 850;
        // The sum of the two parts above, 27000 + 850, which the comparison with one temperature
        // at the end relies on.
        line.energy = 27850;
        // Vibrational reference first, then rotational: the line lies 2000 above the one and 750
        // above the other, the numbers in the expected value below. The temperatures come in the
        // opposite order.
        const Fit::Population two = Fit::Population::twoTemperatures(25000, 100);
        const double T[] = {700, 4000};
        const double expected = 7 * 2e6 * std::exp(-1.438776877 * 2000 / 4000) * std::exp(-1.438776877 * 750 / 700);
        QVERIFY(std::fabs(two.weight(line, 1, T) / expected - 1) < 1e-14);
        const double w = two.weight(line, 1, T);
        for (int p : {0, 1}) {
            // A central difference errs with the square of the step. At T/1000 that is about
            // 1.5e-7 of the derivative for the rotational and 3.7e-7 for the vibrational
            // temperature, below the 1e-6 allowed; at T/100 it would be a hundred times more and
            // fail.
            const double h = 1e-3 * T[p];
            double up[] = {T[0], T[1]};
            double down[] = {T[0], T[1]};
            up[p] += h;
            down[p] -= h;
            const double numeric = (two.weight(line, 1, up) - two.weight(line, 1, down)) / (2 * h);
            QVERIFY2(std::fabs(two.derivative(line, T, p, w) / numeric - 1) < 1e-6, qPrintable(QString::number(p)));
        }
        const double same[] = {2500, 2500};
        // 25100 is 25000 + 100. With equal temperatures the exponents add up, 2000 + 750 = 2750 =
        // 27850 - 25100, so both weights must be the same.
        const double one = Fit::Population(25100).weight(line, 1, same);
        QVERIFY(std::fabs(two.weight(line, 1, same) / one - 1) < 1e-14);
    }

    void recoversBothTemperatures_data()
    {
        QTest::addColumn<Band>("band");
        // Marks the row whose true temperatures are equal, where the two fitted values must also
        // agree with each other.
        QTest::addColumn<bool>("control");
        // N2+ B-X Delta v = 0 with v' = 0 to 4, as in a nitrogen discharge.
        QTest::newRow("N2+ 600 / 3500 K") << Band{"n2plus-first-negative.csv", 381, 392, 700, 0.03, 0.004, 600, 3500}
                                          << false;
        QTest::newRow("N2+ equal, 2000 K") << Band{"n2plus-first-negative.csv", 381, 392, 700, 0.03, 0, 2000, 2000}
                                           << true;
        // OH A-X 0-0 and 1-1.
        QTest::newRow("OH 1500 / 5000 K") << Band{"oh-A-X.csv", 306, 318, 800, 0.04, -0.003, 1500, 5000} << false;
    }

    void recoversBothTemperatures()
    {
        QFETCH(Band, band);
        QFETCH(bool, control);
        const QString list = dataDir + band.list;
        if (!QFile::exists(list))
            QSKIP("The shared line lists are not there");
        Fit::Problem problem = Fit::problemFromText(textFor(list, "temperature,scale,baseline,gaussian,shift"));
        // textFor sets no vibrational option, so the molecular list alone has to lead to two
        // temperatures.
        QCOMPARE(problem.population, Fit::PopulationKind::TwoTemperatures);
        problem.measured = measuredBand(Fit::readLineList(list), band, 1);
        const Fit::Result result = Fit::run(problem);
        QVERIFY2(result.converged, qPrintable(result.message));
        QVERIFY2(result.undetermined.empty(), qPrintable(Fit::summary(result)));
        QVERIFY2(result.adequate, qPrintable(result.adequacyMessage));
        const Fit::ParameterResult &rotational = parameterOf(result, "rotational-temperature");
        const Fit::ParameterResult &vibrational = parameterOf(result, "vibrational-temperature");
        for (const auto &[parameter, truth] : {std::make_pair(&rotational, band.rotational),
                                               std::make_pair(&vibrational, band.vibrational)}) {
            const QString said = QStringLiteral("%1 = %2 +- %3, true %4")
                                     .arg(QString::fromStdString(parameter->name))
                                     .arg(parameter->value)
                                     .arg(parameter->error)
                                     .arg(truth);
            // Bounds the error first, since the next check accepts two errors: without this a huge
            // error would excuse any value. A NaN error fails here too.
            QVERIFY2(parameter->error > 0 && parameter->error < 0.05 * truth, qPrintable(said));
            const double deviation = std::fabs(parameter->value - truth);
            // For 600 K this means within 18 K or within two errors, and as the error is below 5
            // %, never as much as 60 K off.
            QVERIFY2(deviation < 0.03 * truth || deviation < 2 * parameter->error, qPrintable(said));
        }
        // Measured in errors because the true shift is zero in one row, where a relative tolerance
        // would allow nothing.
        QVERIFY(std::fabs(parameterOf(result, "shift").value - band.shift) < 3 * parameterOf(result, "shift").error);
        if (control)
            QVERIFY(std::fabs(rotational.value - vibrational.value)
                    < 2 * std::hypot(rotational.error, vibrational.error));
    }

    // T_vib tied to T_rot is the one-temperature fit of before.
    void tiedFitIsTheOneTemperatureFit()
    {
        const QString list = dataDir + "n2plus-first-negative.csv";
        if (!QFile::exists(list))
            QSKIP("The shared line lists are not there");
        const Band band{"n2plus-first-negative.csv", 381, 392, 700, 0.03, 0, 2500, 2500};
        const MeasuredSpectrum::Spectrum measured = measuredBand(Fit::readLineList(list), band, 5);
        Fit::ProblemText text = textFor(list, "temperature,scale,baseline,gaussian");
        text.vibrationalTemperature = QStringLiteral("@rotational");
        Fit::Problem tied = Fit::problemFromText(text);
        QVERIFY(tied.vibrationalTied);
        // Set before the copy below, so that both fits see the same counts with the same noise.
        tied.measured = measured;
        // The one-temperature bounds, so that both scans try the same temperatures.
        for (Fit::Parameter &parameter : tied.parameters)
            if (parameter.name == "rotational-temperature")
                parameter.lower = 300;

        Fit::Problem single = tied;
        single.population = Fit::PopulationKind::OneTemperature;
        single.vibrationalTied = false;
        // The same starts as textFor gives, 3000 K and 0.05 nm, but with a single temperature
        // parameter. The new list replaces the copied one, so setVaried has to come after it.
        single.parameters = Fit::defaultParameters(3000, 0.05, 0, 0, 300);
        Fit::setVaried(single.parameters, "temperature,scale,baseline,gaussian");

        const Fit::Result a = Fit::run(tied);
        const Fit::Result b = Fit::run(single);
        QVERIFY(a.converged && b.converged);
        const double T = parameterOf(b, "temperature").value;
        // Compares fit with fit, not with the truth, so the noise cancels and 1e-6, or 0.0025 K at
        // 2500 K, can be asked for.
        QVERIFY2(std::fabs(parameterOf(a, "rotational-temperature").value / T - 1) < 1e-6,
                 qPrintable(Fit::summary(a) + Fit::summary(b)));
        QCOMPARE(parameterOf(a, "vibrational-temperature").value, parameterOf(a, "rotational-temperature").value);
        // The tied temperature is still listed in the result, with a value but not as varied.
        QVERIFY(!parameterOf(a, "vibrational-temperature").varied);
        QVERIFY(std::fabs(a.chi2 / b.chi2 - 1) < 1e-6);
        QVERIFY(std::fabs(parameterOf(a, "rotational-temperature").error / parameterOf(b, "temperature").error - 1) < 1e-4);
        // Two fits could agree and both be wrong, so one is also held against the truth, within 75
        // K.
        QVERIFY(std::fabs(T / 2500 - 1) < 0.03);
    }

    // Lines of one v' alone say nothing of T_vib: it is named as not
    // determined, while T_rot is still found.
    void oneVibrationalLevelLeavesTvibUndetermined()
    {
        const QString list = dataDir + "n2plus-first-negative.csv";
        if (!QFile::exists(list))
            QSKIP("The shared line lists are not there");
        // Deletes the folder when it goes out of scope, so it must live as long as the list in it
        // is read.
        QTemporaryDir dir;
        const QString single = singleVibrationalList(list, 0, dir.path());
        // The list name stays empty because measuredBand takes its lines from the argument and
        // never reads that member.
        const Band band{"", 386, 392, 500, 0.03, 0, 600, 3500};
        Fit::Problem problem = Fit::problemFromText(textFor(single, "temperature,scale,baseline,gaussian"));
        problem.measured = measuredBand(Fit::readLineList(single), band, 7);
        const Fit::Result result = Fit::run(problem);
        // Compares the whole list, so the test also fails if the rotational temperature or any
        // other parameter is named.
        QCOMPARE(result.undetermined, std::vector<std::string>{"vibrational-temperature"});
        // Not run to a bound: the data never moved it from its start.
        const Fit::ParameterResult &vibrational = parameterOf(result, "vibrational-temperature");
        // An undetermined parameter has no error to give, and NaN says so; 3000 below is the start
        // from textFor.
        QVERIFY(std::isnan(vibrational.error));
        QCOMPARE(vibrational.value, 3000.0);
        QVERIFY(!vibrational.atBound);
        QVERIFY(Fit::summary(result).contains("Not determined by the data: vibrational-temperature"));
        const Fit::ParameterResult &rotational = parameterOf(result, "rotational-temperature");
        QVERIFY2(std::fabs(rotational.value / 600 - 1) < 0.03, qPrintable(Fit::summary(result)));
    }

    // Free vibrational populations of the N2+ band at T_vib = 3500 K follow
    // exp(-c2 (E_v - E_v0) / T_vib), and so does the line through them; the
    // v' seen only in its high-J tail is left out and said.
    void freePopulationsFollowTheBoltzmannRatio()
    {
        const QString list = dataDir + "n2plus-first-negative.csv";
        if (!QFile::exists(list))
            QSKIP("The shared line lists are not there");
        const Band band{"n2plus-first-negative.csv", 381, 392, 700, 0.03, 0, 600, 3500};
        Fit::ProblemText text = textFor(list, "temperature,scale,baseline,gaussian");
        text.vibrationalPopulations = QStringLiteral("free");
        Fit::Problem problem = Fit::problemFromText(text);
        QCOMPARE(problem.population, Fit::PopulationKind::FreeVibrational);
        problem.measured = measuredBand(Fit::readLineList(list), band, 1);
        const Fit::Result result = Fit::run(problem);
        QVERIFY2(result.converged, qPrintable(result.message));
        const QString said = Fit::summary(result);
        QVERIFY2(std::fabs(parameterOf(result, "rotational-temperature").value / 600 - 1) < 0.03, qPrintable(said));
        int compared = 0;
        double e0 = 0;
        for (const Fit::VibrationalPopulation &one : result.vibrationalPopulations) {
            // Level 0 has to come before the others: it supplies the energy e0 that their expected
            // ratios are counted from, and its own population is the unit.
            if (one.v == 0) {
                e0 = one.vibrationalEnergy;
                QCOMPARE(one.relativePopulation, 1.0);
                continue;
            }
            // Levels known to no better than half their value are passed over. Written as a
            // negation so that NaN is passed over as well.
            if (!(std::isfinite(one.error) && one.error < 0.5 * one.relativePopulation))
                continue;
            // A level 2000 cm-1 above v' = 0 would be expected at exp(-1.438776877 * 2000 / 3500)
            // = 0.44.
            const double expected = std::exp(-1.438776877 * (one.vibrationalEnergy - e0) / 3500);
            QVERIFY2(std::fabs(one.relativePopulation - expected) < 2 * one.error, qPrintable(said));
            ++compared;
        }
        // Without this the test would pass if the loop had skipped every level.
        QVERIFY2(compared >= 2, qPrintable(said));
        QCOMPARE(result.vibrationalLevelsLeftOut.size(), std::size_t(1));
        QCOMPARE(result.vibrationalLevelsLeftOut.front().v, 5);
        QVERIFY(said.contains("v' = 5 left out: its lines are too weak to be seen"));
        QCOMPARE(result.populationTemperatures.size(), std::size_t(1));
        const Fit::PopulationTemperature &T = result.populationTemperatures.front();
        // The larger of 105 K and two errors.
        QVERIFY2(std::fabs(T.value - 3500) < std::max(0.03 * 3500, 2 * T.error), qPrintable(said));
        // Scale is named in vary above, yet must be gone from the result: a common factor on free
        // populations does the same as a scale, so the data could not tell the two apart.
        QVERIFY(std::none_of(result.parameters.begin(), result.parameters.end(),
                             [](const Fit::ParameterResult &parameter) { return parameter.name == "scale"; }));
    }

    void refusesMoleculeKeysThatDoNotApply_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("species");
        QTest::addColumn<QString>("vibrational");
        // The text the error message must contain. It also steers the test, which asks for free
        // populations when it starts with that option.
        QTest::addColumn<QString>("named");
        const QString argon = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
        const QString oh = dataDir + "oh-A-X.csv";
        QTest::newRow("T_vib of an atomic list") << argon << QString() << "2000" << "--vibrational-temperature";
        QTest::newRow("T_rot key on an atomic species")
            << QString() << argon + ",name=ar,rotational-temperature=900" << QString() << "rotational-temperature";
        QTest::newRow("tie to no temperature") << oh << QString() << "@electronic" << "electronic";
        QTest::newRow("species tie to no temperature")
            << QString() << oh + ",name=oh,vibrational-temperature=@gas" << QString() << "gas";
        QTest::newRow("free populations without a molecule")
            << argon << QString() << QString() << "--vibrational-populations free needs a molecular species";
        QTest::newRow("T_vib that is no number")
            << QString() << oh + ",name=oh,vibrational-temperature=hot" << QString() << "hot";
    }

    void refusesMoleculeKeysThatDoNotApply()
    {
        QFETCH(QString, input);
        QFETCH(QString, species);
        QFETCH(QString, vibrational);
        QFETCH(QString, named);
        if (!QFile::exists(dataDir + "oh-A-X.csv"))
            QSKIP("The shared line lists are not there");
        Fit::ProblemText text = textFor(input, "temperature,scale");
        // The check is on the start of the expected message, so rewording that row's text would
        // also stop the option from being set.
        if (named.startsWith("--vibrational-populations"))
            text.vibrationalPopulations = QStringLiteral("free");
        if (!species.isEmpty())
            text.species = {species};
        text.vibrationalTemperature = vibrational;
        try {
            // The refusal has to come while the text is read; no spectrum is given and no fit is
            // run.
            Fit::problemFromText(text);
            QFAIL("accepted");
        } catch (const Fit::InputError &error) {
            // Being refused is not enough: the message must name the offending key or value, so a
            // refusal for another reason fails.
            QVERIFY2(QString::fromUtf8(error.what()).contains(named), error.what());
        }
    }

    // Several species: a molecular one gets NAME.rotational-temperature and
    // NAME.vibrational-temperature, an atomic one keeps NAME.temperature, and
    // a bare temperature in vary names all three.
    void namesEachSpeciesByItsPopulation()
    {
        if (!QFile::exists(dataDir + "oh-A-X.csv"))
            QSKIP("The shared line lists are not there");
        Fit::ProblemText text = textFor(QString(), "temperature,scale");
        // The keys in the species text must win over the 3000 K that textFor sets for all, which
        // the two starts checked at the end show.
        text.species = {dataDir + "oh-A-X.csv,name=oh,rotational-temperature=800,vibrational-temperature=4000",
                        QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv,name=ar")};
        const Fit::Problem problem = Fit::problemFromText(text);
        std::vector<std::string> varied;
        // Zero is neither expected start, so a parameter missing from the list fails the
        // comparison below.
        double rotationalStart = 0;
        double vibrationalStart = 0;
        for (const Fit::Parameter &parameter : problem.parameters) {
            if (parameter.varied)
                varied.push_back(parameter.name);
            if (parameter.name == "oh.rotational-temperature")
                rotationalStart = parameter.start;
            if (parameter.name == "oh.vibrational-temperature")
                vibrationalStart = parameter.start;
        }
        // The order counts as well: species as given, and within each the temperatures before the
        // scale. A parameter varied without being asked for, such as the Gaussian width, would
        // also fail.
        const std::vector<std::string> expected{"oh.rotational-temperature", "oh.vibrational-temperature", "oh.scale",
                                                "ar.temperature", "ar.scale"};
        QCOMPARE(varied, expected);
        QCOMPARE(rotationalStart, 800.0);
        QCOMPARE(vibrationalStart, 4000.0);
    }
};

// Defines main(), so this file is built as a program of its own, apart from other tests that do
// the same.
QTEST_GUILESS_MAIN(MolecularFitTest)
#include "test_molecular_fit.moc"
