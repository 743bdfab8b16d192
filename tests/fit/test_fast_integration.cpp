/*
 * Integrates the same lines into the same pixels twice, once with the reference integration and
 * once with the model's default, and compares both the spectrum and its temperature derivative.
 * Each data row is a Case, which axisOf turns into a pixel axis and pixelBounds into edges. Both
 * models get the same shape, temperature and reference energy, so the integration is the one thing
 * that differs between them.
 */
#include "ExactModel.h"

#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The fast integration against the per-line one, on the shared line lists:
// the two must agree within 1e-4 of the spectrum's peak.
namespace {

const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");

// The rows fill this by position, so moving a member changes what every row means.
struct Case
{
    QStringList lineLists;
    double begin;
    double end;
    int pixels;
    bool nonUniform;
    Fit::LineShape shape;
    double temperature;
};

// Mostly plain doubles in a row, which compile in any order: check a new row against this list.
Fit::LineShape shapeOf(double shift, double gaussian, double lorentzian, double broadening, double dopplerTemp,
                       double dopplerMass, double squareWidth, double stretch = 0, double stretchCentre = 0)
{
    Fit::LineShape shape;
    shape.shift = shift;
    shape.gaussian = gaussian;
    shape.lorentzian = lorentzian;
    shape.broadening = broadening;
    shape.dopplerTemp = dopplerTemp;
    shape.dopplerMass = dopplerMass;
    shape.squareWidth = squareWidth;
    shape.stretch = stretch;
    shape.stretchCentre = stretchCentre;
    return shape;
}

std::vector<double> axisOf(const Case &c)
{
    std::vector<double> x(std::size_t(c.pixels));
    for (int i = 0; i < c.pixels; ++i) {
        // Needs at least two pixels, since one would divide zero by zero.
        const double t = double(i) / (c.pixels - 1);
        // At t = 1 the bracket is 1.5, so the division keeps the last pixel on c.end. The slope
        // grows from 1/1.5 to 2/1.5: pixels at the far end lie about twice as far apart as at the
        // start.
        const double u = c.nonUniform ? (t + 0.5 * t * t) / 1.5 : t;
        x[std::size_t(i)] = c.begin + (c.end - c.begin) * u;
    }
    return x;
}

double lowestEnergy(const std::vector<Fit::Line> &lines)
{
    // An empty list returns infinity.
    double lowest = INFINITY;
    for (const Fit::Line &line : lines)
        lowest = std::min(lowest, line.energy);
    return lowest;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class FastIntegrationTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithPerLineIntegration_data()
    {
        QTest::addColumn<Case>("c");
        const QStringList argon{QStringLiteral("argon-I.csv")};
        const QStringList oh{QStringLiteral("oh-A-X.csv")};
        const QStringList n2plus{QStringLiteral("n2plus-first-negative.csv")};
        const QStringList all{QStringLiteral("oh-A-X.csv"), QStringLiteral("n2plus-first-negative.csv"),
                              QStringLiteral("hydrogen-I.csv"), QStringLiteral("argon-I.csv")};
        // 170 nm in 1699 steps is 0.1 nm a pixel, ten times the Gaussian width of 0.01.
        QTest::newRow("narrow lines, coarse pixels, no box")
            << Case{argon, 690, 860, 1700, false, shapeOf(0, 0.01, 0, 0, 300, 40, 0), 9000};
        // The opposite case: 40 nm in 3999 steps is 0.01 nm a pixel, a thirtieth of the Gaussian
        // width.
        QTest::newRow("wide lines, fine pixels, box")
            << Case{argon, 740, 780, 4000, false, shapeOf(0.05, 0.3, 0.1, 1, 1000, 40, 0.2), 9000};
        QTest::newRow("Lorentzian lines, pixels as wide as the lines")
            << Case{argon, 690, 860, 3000, false, shapeOf(0, 0.001, 0.06, 0, 0, 40, 0), 9000};
        QTest::newRow("OH 302-316 nm, shifted") << Case{oh, 302, 316, 1024, false, shapeOf(-0.4, 0.06, 0, 0, 2000, 17, 0), 2000};
        QTest::newRow("N2+ 383-392 nm") << Case{n2plus, 383, 392, 3000, false, shapeOf(0, 0.05, 0.005, 0, 300, 28, 0), 2500};
        QTest::newRow("N2+ non-uniform axis, box")
            << Case{n2plus, 387, 391.6, 800, true, shapeOf(0.01, 0.05, 0.005, 0, 300, 28, 0.01), 2500};
        QTest::newRow("survey 300-860 nm, four lists")
            << Case{all, 300, 860, 2241, false, shapeOf(0, 0.2, 0.01, 1, 1000, 28, 0.1), 5000};
        QTest::newRow("survey, pressure widths, stretched")
            << Case{all, 300, 860, 2241, false, shapeOf(0.1, 0.1, 0.02, 3, 3000, 28, 0, 2e-4, 580), 5000};
    }

    void agreesWithPerLineIntegration()
    {
        QFETCH(Case, c);
        std::vector<Fit::Line> lines;
        for (const QString &name : c.lineLists) {
            if (!QFileInfo::exists(dataDir + name))
                QSKIP(qPrintable(dataDir + name + " is not beside this checkout"));
            const std::vector<Fit::Line> list = Fit::readLineList(dataDir + name);
            lines.insert(lines.end(), list.begin(), list.end());
        }
        const std::vector<double> bounds = Fit::pixelBounds(axisOf(c));
        // One reference energy for both models; two different ones would scale the spectra against
        // each other.
        const double eRef = lowestEnergy(lines);
        // The bounds are pixel edges, one more than there are pixels.
        const std::size_t n = bounds.size() - 1;
        std::vector<double> reference(n), referenceT(n), fast(n), fastT(n);
        Fit::ExactModel referenceModel(lines, bounds, Fit::Integration::Reference);
        referenceModel.setShape(c.shape);
        referenceModel.spectrum(c.temperature, eRef, reference.data(), referenceT.data());
        Fit::ExactModel fastModel(lines, bounds);
        fastModel.setShape(c.shape);
        fastModel.spectrum(c.temperature, eRef, fast.data(), fastT.data());
        // With different line counts the sums would differ for a reason other than the
        // integration.
        QCOMPARE(fastModel.linesInRange(), referenceModel.linesInRange());

        const auto worstOf = [](const std::vector<double> &a, const std::vector<double> &b) {
            double peak = 0;
            double worst = 0;
            for (std::size_t k = 0; k < a.size(); ++k) {
                // The magnitude is taken because dS/dT can be negative. The peak is that of b, the
                // reference.
                peak = std::max(peak, std::fabs(b[k]));
                worst = std::max(worst, std::fabs(a[k] - b[k]));
            }
            // If the reference is zero throughout, 0/0 gives NaN, and NaN < 1e-4 is false, so the
            // test fails instead of passing on nothing.
            return worst / peak;
        };
        const double worst = worstOf(fast, reference);
        const double worstT = worstOf(fastT, referenceT);
        qInfo("worst difference %.2e of the peak, %.2e for dS/dT", worst, worstT);
        QVERIFY(worst < 1e-4);
        QVERIFY(worstT < 1e-4);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_GUILESS_MAIN(FastIntegrationTest)
#include "test_fast_integration.moc"
