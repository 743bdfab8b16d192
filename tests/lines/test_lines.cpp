#include "BoltzmannPlot.h"
#include "Identification.h"
#include "Peaks.h"
#include "ExactModel.h"
#include "Fit.h"
#include "LineAnalysis.h"
#include "LineReport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <random>

namespace {

// The lines of the synthetic spectrum. The list the test identifies against
// leaves out the one at 510 nm and holds one at 550 nm too weak to show.
struct SyntheticLine
{
    double wavelength, energy, weight, probability;
    const char *grade; // field 13 of the list; a number there is no grade
    bool listed;
};

const SyntheticLine syntheticLines[] = {
    {500.000, 100000, 5, 1e7, "B+", true},
    {500.040, 100000, 1, 1e5, "C", true},  // 1/500 of its neighbour: no blend
    {510.000, 100000, 5, 6e6, "-", false}, // not in the list
    {520.000, 100000, 3, 1e7, "A", true},  // with the next, one unresolved peak
    {520.030, 100000, 3, 8e6, "A", true},
    {540.000, 102000, 5, 5e6, "527.1", true},
    {550.000, 100000, 1, 1e2, "D", true},
};

Fit::LineShape instrument()
{
    Fit::LineShape shape;
    shape.gaussian = 0.08;
    shape.lorentzian = 0.01;
    shape.dopplerMass = 40;
    return shape;
}

QString writeList(const QString &directory)
{
    const QString fileName = directory + QStringLiteral("/synthetic.csv");
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("synthetic lines\ncolumns\n");
    for (const SyntheticLine &line : syntheticLines)
        if (line.listed)
            file.write(QStringLiteral("%1,%2,1,%3,%4,Xx I,0,obs,0,1,0,0,%5,a,b,c,d,E1\n")
                           .arg(line.wavelength, 0, 'f', 3)
                           .arg(line.energy)
                           .arg(line.weight)
                           .arg(line.probability)
                           .arg(QLatin1String(line.grade))
                           .toUtf8());
    return fileName;
}

constexpr double temperature = 8000;
constexpr double baseline = 100;
constexpr double noise = 20;

} // namespace

class LinesTest : public QObject
{
    Q_OBJECT

private slots:
    void findsAndNamesPeaks();
    void boltzmannFitMatchesHandComputation();
    void tooFewLinesGiveNoTemperature();
    void peakWidthFollowsTheLines();
    void contestedLineGoesToTheNearerPeak_data();
    void contestedLineGoesToTheNearerPeak();
    void weakPeaksAreNoLines_data();
    void weakPeaksAreNoLines();
};

// Peaks of a spectrum made by the fit's own model, with noise: every line
// found once, the isolated one measured within its errors, the unresolved
// pair named as a blend, the unlisted line left unidentified, and no peak
// made of noise.
void LinesTest::findsAndNamesPeaks()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    std::vector<Fit::Line> modelLines;
    for (const SyntheticLine &line : syntheticLines)
        modelLines.push_back({line.wavelength, line.energy, line.weight, line.probability});
    Lines::AnalysisInput input;
    for (double x = 480; x <= 560; x += 0.02)
        input.measured.x.push_back(x);
    const std::vector<double> S = Fit::modelSpectrum(modelLines, input.measured.x, instrument(), temperature);
    const double scale = 10000 / *std::max_element(S.begin(), S.end());
    std::mt19937 random(2026);
    std::normal_distribution<double> gauss(0, noise);
    for (double s : S)
        input.measured.y.push_back(baseline + scale * s + gauss(random));
    input.lines = Lines::readLists({writeList(directory.path())});
    input.shape = instrument();
    input.temperature = temperature;

    QCOMPARE(int(input.lines.size()), 6);
    QCOMPARE(input.lines[0].grade, QStringLiteral("B+"));
    QCOMPARE(input.lines[0].relativeUncertainty, 0.07);
    QCOMPARE(input.lines[0].species, QStringLiteral("Xx I"));
    QVERIFY(input.lines[4].grade.isEmpty()); // "527.1" in field 13
    QCOMPARE(input.lines[4].relativeUncertainty, 0.0);

    const Lines::Analysis analysis = Lines::analyse(input);
    QVERIFY2(std::abs(analysis.noise - noise) < 0.1 * noise, qPrintable(QString::number(analysis.noise)));
    QStringList found;
    for (const Lines::IdentifiedPeak &row : analysis.rows)
        found << Lines::rowLabel(analysis, row) + QLatin1Char(' ') + Lines::statusText(row.status);
    QCOMPARE(found, QStringList({QStringLiteral("Xx I 500.000 identified"), QStringLiteral("? 510.000 unidentified"),
                                 QStringLiteral("Xx I 520.000 blend"), QStringLiteral("Xx I 540.000 identified")}));
    QCOMPARE(Lines::blendText(analysis, analysis.rows[2]), QStringLiteral("Xx I 520.000 + Xx I 520.030"));
    QVERIFY(analysis.rows[0].blendLines.empty());

    // The true area of a line: its weight g A exp(-c2 E / T) times the scale,
    // since the model's profiles have unit area.
    for (const int k : {0, 3}) {
        const Lines::Peak &peak = analysis.rows[std::size_t(k)].peak;
        const SyntheticLine &truth = syntheticLines[k == 0 ? 0 : 5];
        const double area =
            scale * truth.weight * truth.probability * std::exp(-Fit::c2 * truth.energy / temperature);
        QVERIFY2(peak.areaError > 0 && peak.areaError < 0.05 * area, qPrintable(QString::number(peak.areaError)));
        QVERIFY2(std::abs(peak.area - area) < 3 * peak.areaError,
                 qPrintable(QStringLiteral("%1 +- %2, true %3").arg(peak.area).arg(peak.areaError).arg(area)));
        QVERIFY(std::abs(peak.centre - truth.wavelength) < 3 * peak.centreError);
        QVERIFY(std::abs(peak.baseline - baseline) < 3 * noise);
        QVERIFY(std::abs(peak.width / Fit::lineWidths(truth.wavelength, instrument()).fwhm - 1) < 0.1);
    }
    // The blend's area is the pair's.
    const double pair = scale * 3 * (1e7 + 8e6) * std::exp(-Fit::c2 * 100000 / temperature);
    QVERIFY(std::abs(analysis.rows[2].peak.area - pair) < 0.03 * pair);
}

// Three points worked out on paper: x = 0, 1000, 2000 cm-1,
// y = 0, -1, -3, sigma_y = 0.1, 0.1, 0.2 (weights 100, 100, 25).
// S = 225, Sx = 150, Sxx = 200, Sy = -175, Sxy = -250 (x in 1000 cm-1);
// delta = 22500, slope = -4/3 per 1000 cm-1, intercept = 1/9,
// residuals -1/9, 2/9, -4/9, chi2 = 100/9 on one degree of freedom, so
// the slope error sqrt(S/delta) = 0.1 grows by 10/3 to 1/3.
// T = c2 * 750 cm = 1079.08 K and its error T/4.
void LinesTest::boltzmannFitMatchesHandComputation()
{
    const auto line = [](double energy, double y, double sigma, double relativeUncertainty = 0) {
        Lines::BoltzmannLine l;
        l.wavelength = 600;
        l.energy = energy;
        l.weight = 3;
        l.probability = 2e6;
        l.area = 3 * 2e6 * std::exp(y);
        // What the area's error adds to sigma_y besides the grade's part.
        const double fromArea = std::sqrt(sigma * sigma - relativeUncertainty * relativeUncertainty);
        l.areaError = fromArea * l.area;
        l.relativeUncertainty = relativeUncertainty;
        return l;
    };
    Lines::BoltzmannInput input;
    input.lines = {line(0, 0, 0.1), line(1000, -1, 0.1), line(2000, -3, 0.2, 0.16)};
    // Left out by the user, and without an area: neither may count.
    Lines::BoltzmannLine excluded = line(1500, 5, 0.1);
    excluded.used = false;
    Lines::BoltzmannLine empty = line(500, 0, 0.1);
    empty.area = -1;
    input.lines.push_back(excluded);
    input.lines.push_back(empty);

    const Lines::BoltzmannFit fit = Lines::fitBoltzmann(input);
    QVERIFY2(fit.valid, qPrintable(fit.message));
    QCOMPARE(fit.linesUsed, 3);
    QVERIFY(std::abs(fit.slope - (-4.0 / 3000)) < 1e-12);
    QVERIFY(std::abs(fit.intercept - std::log(1.0) - 1.0 / 9) < 1e-12);
    QVERIFY(std::abs(fit.reducedChi2 - 100.0 / 9) < 1e-9);
    QVERIFY(std::abs(fit.slopeError - 1.0 / 3000) < 1e-12);
    QVERIFY(std::abs(fit.temperature - 1.438776877 * 750) < 1e-6);
    QVERIFY(std::abs(fit.temperatureError - 1.438776877 * 750 / 4) < 1e-6);
    QVERIFY(std::abs(fit.scatter - std::sqrt(7.0) / 9) < 1e-12);
    QVERIFY(std::abs(fit.energySpanEv - 2000 / 8065.543937) < 1e-12);
    QVERIFY(fit.warning.contains(QStringLiteral("0.25 eV")));
    QVERIFY(!fit.points[3].used && fit.points[3].usable);
    QVERIFY(!fit.points[4].usable);

    // Points on a line at 9000 K fit back to it, with no scatter to widen
    // the error; the energy form adds ln(lambda) to every y.
    Lines::BoltzmannInput exact;
    for (const double E : {90000.0, 95000.0, 105000.0, 110000.0}) {
        Lines::BoltzmannLine l = line(E, 4 - Fit::c2 * E / 9000, 0.05);
        l.wavelength = 400 + E / 1000;
        l.area /= l.wavelength;
        exact.lines.push_back(l);
    }
    exact.energyForm = true;
    const Lines::BoltzmannFit energyFit = Lines::fitBoltzmann(exact);
    QVERIFY(std::abs(energyFit.temperature - 9000) < 1e-6);
    QVERIFY(energyFit.warning.isEmpty());
    QVERIFY(std::abs(energyFit.points[0].y - (4 - Fit::c2 * 90000 / 9000)) < 1e-12);
}

void LinesTest::tooFewLinesGiveNoTemperature()
{
    Lines::BoltzmannInput input;
    for (const double E : {1000.0, 2000.0, 3000.0}) {
        Lines::BoltzmannLine l;
        l.energy = E;
        l.weight = l.probability = 1;
        l.area = std::exp(-E / 1000);
        l.areaError = 0.01 * l.area;
        input.lines.push_back(l);
    }
    input.lines[1].used = false;
    const Lines::BoltzmannFit fit = Lines::fitBoltzmann(input);
    QVERIFY(!fit.valid);
    QCOMPARE(fit.linesUsed, 2);
    QVERIFY(fit.message.contains(QStringLiteral("Only 2 usable lines")));

    // Three lines of one upper level have no slope.
    for (Lines::BoltzmannLine &l : input.lines) {
        l.energy = 5000;
        l.used = true;
    }
    QVERIFY(!Lines::fitBoltzmann(input).valid);
}

// Lines broader than the instrument the search assumes: the reported FWHM is
// the lines' own. A Gaussian line of FWHM 0.16 nm with Doppler width under
// 1e-3 nm (argon at 300 K) is 0.16 nm wide within 1e-5.
void LinesTest::peakWidthFollowsTheLines()
{
    Fit::LineShape wide;
    wide.gaussian = 0.16;
    wide.dopplerTemp = 300;
    wide.dopplerMass = 40;
    Lines::PeakSearch search;
    for (double x = 495; x <= 505; x += 0.01)
        search.x.push_back(x);
    const std::vector<Fit::Line> line{{500.0, 100000, 5, 1e7}};
    const std::vector<double> S = Fit::modelSpectrum(line, search.x, wide, temperature);
    const double scale = 10000 / *std::max_element(S.begin(), S.end());
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0, 5);
    for (double s : S)
        search.y.push_back(baseline + scale * s + gauss(random));
    search.shape = wide;
    search.shape.gaussian = 0.1;
    const Lines::PeakResult result = Lines::findPeaks(search);
    QCOMPARE(int(result.peaks.size()), 1);
    const Lines::Peak &peak = result.peaks.front();
    QVERIFY2(std::abs(peak.width - 0.16) < 0.005 && peak.widthError < 0.005,
             qPrintable(QStringLiteral("%1 +- %2").arg(peak.width).arg(peak.widthError)));
}

void LinesTest::contestedLineGoesToTheNearerPeak_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<int>("identified"); // which of the two takes the line
    QTest::newRow("nearer first") << 599.96 << 600.09 << 0;
    QTest::newRow("nearer second") << 599.91 << 600.03 << 1;
}

// Two peaks within the tolerance of one listed line: the nearer takes it,
// the other has nothing left and stays unidentified.
void LinesTest::contestedLineGoesToTheNearerPeak()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(int, identified);
    Lines::IdentifyInput input;
    input.shape = instrument();
    input.shape.gaussian = 0.2;
    for (const double centre : {first, second}) {
        Lines::Peak peak;
        peak.centre = centre;
        peak.area = 100;
        peak.areaError = 5;
        input.peaks.push_back(peak);
    }
    Lines::ListedLine line;
    line.wavelength = 600;
    line.energy = 100000;
    line.weight = 5;
    line.probability = 1e7;
    input.lines = {line};
    const std::vector<Lines::IdentifiedPeak> rows = Lines::identify(input);
    QCOMPARE(int(rows.size()), 2);
    QCOMPARE(rows[std::size_t(identified)].line, 0);
    QCOMPARE(rows[std::size_t(identified)].status, Lines::Status::Identified);
    QCOMPARE(rows[std::size_t(1 - identified)].line, -1);
    QCOMPARE(rows[std::size_t(1 - identified)].status, Lines::Status::Unidentified);
}

void LinesTest::weakPeaksAreNoLines_data()
{
    QTest::addColumn<double>("area");
    QTest::addColumn<double>("areaError");
    QTest::addColumn<bool>("identified");
    QTest::newRow("strong") << 100.0 << 5.0 << true;
    QTest::newRow("just above twice its error") << 10.5 << 5.0 << true;
    QTest::newRow("twice its error") << 10.0 << 5.0 << false;
    QTest::newRow("negative") << -100.0 << 5.0 << false;
    QTest::newRow("zero") << 0.0 << 5.0 << false;
    QTest::newRow("no error") << 100.0 << std::numeric_limits<double>::quiet_NaN() << true;
}

// A peak on a listed line whose area is negative or not above twice its
// error is no line: it is not identified, and says why.
void LinesTest::weakPeaksAreNoLines()
{
    QFETCH(double, area);
    QFETCH(double, areaError);
    QFETCH(bool, identified);
    Lines::IdentifyInput input;
    input.shape = instrument();
    Lines::Peak peak;
    peak.centre = 600;
    peak.area = area;
    peak.areaError = areaError;
    input.peaks = {peak};
    Lines::ListedLine line;
    line.wavelength = 600;
    line.energy = 100000;
    line.weight = 5;
    line.probability = 1e7;
    input.lines = {line};
    const std::vector<Lines::IdentifiedPeak> rows = Lines::identify(input);
    QCOMPARE(rows.front().line, identified ? 0 : -1);
    QCOMPARE(rows.front().weakArea, !identified);
    Lines::Analysis analysis;
    analysis.lines = input.lines;
    analysis.rows = rows;
    const Lines::BoltzmannPlotData plot = Lines::boltzmannPlot(analysis, {});
    if (!identified)
        QCOMPARE(plot.unusedReasons.front(), QStringLiteral("area below 2 sigma"));
    else if (std::isnan(areaError))
        QCOMPARE(plot.unusedReasons.front(), QStringLiteral("no area error"));
    else
        QCOMPARE(plot.unusedReasons.front(), QString());
}

QTEST_GUILESS_MAIN(LinesTest)
#include "test_lines.moc"
