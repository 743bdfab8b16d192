/*
 * Checks the line-shape functions in three layers. complexProbability() is held against libcerf on
 * a grid, voigtProfile() against properties a normalised profile must have (unit area, half height
 * at half the FWHM), and the tabulated profile of ConvolutionSteps against fixed numbers for its
 * size and sum. The tests share no state and can run in any order.
 */
#include "ConvolutionSteps.h"
#include "Profiles.h"

#include <QTest>

#include <cmath>

// The exact Faddeeva function from libcerf; its header needs C99 complex
// types, so only the two real-valued entry points are declared here.
extern "C" double re_w_of_z(double x, double y);
extern "C" double im_w_of_z(double x, double y);

namespace {

// This is 2 sqrt(ln 2). Multiplying a Gaussian's half width at 1/e of the peak by it gives the
// FWHM, so a half width of 0.006 becomes about 0.00999.
constexpr double fwhmToHalfWidth = 1.6651092223153954;

QString text(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

class ProfilesTest : public QObject
{
    Q_OBJECT

private slots:
    // CPF12's published accuracy: the real part within about 5e-7.
    void complexProbabilityMatchesFaddeeva()
    {
        double worstRe = 0;
        double worstX = 0;
        double worstY = 0;
        for (int ix = -800; ix <= 800; ++ix) {
            // Covers x from -100 to 100 and y from 0 to 50. Both steps are powers of two, so the
            // grid points are exact and add no rounding of their own.
            const double x = ix * 0.125;
            for (int iy = 0; iy <= 200; ++iy) {
                const double y = iy * 0.25;
                double re = 0;
                double im = 0;
                complexProbability(x, y, re, im);
                const double error = std::fabs(re - re_w_of_z(x, y));
                if (error > worstRe) {
                    worstRe = error;
                    worstX = x;
                    worstY = y;
                }
            }
        }
        // Checked once after the whole grid, so a failure reports the worst point and not merely
        // the first bad one.
        QVERIFY2(worstRe < 5e-7, qPrintable(QString("error %1 at x = %2, y = %3")
                                                .arg(worstRe).arg(worstX).arg(worstY)));
    }

    void complexProbabilityImaginaryPart()
    {
        // Away from the real axis the imaginary part follows as closely.
        for (double x : {-30.0, -2.5, 0.0, 0.7, 4.0, 60.0}) {
            for (double y : {0.9, 2.0, 10.0}) {
                double re = 0;
                double im = 0;
                complexProbability(x, y, re, im);
                QVERIFY2(std::fabs(im - im_w_of_z(x, y)) < 1e-6,
                         qPrintable(QString("x = %1, y = %2").arg(x).arg(y)));
            }
        }
    }

    void voigtProfileHasUnitArea_data()
    {
        QTest::addColumn<double>("gaussFwhm");
        QTest::addColumn<double>("lorentzFwhm");
        QTest::addColumn<double>("halfRange");
        QTest::addColumn<double>("step");
        QTest::newRow("gaussian") << 2.0 << 0.0 << 10.0 << 0.01;
        // Lorentzian tails fall off slowly: the area beyond the range R is about FWHM / (pi R),
        // here 6e-5, well inside the tolerance of 2e-3. A much shorter range would fail for a
        // correct profile.
        QTest::newRow("voigt") << 1.0 << 1.0 << 5000.0 << 0.01;
        // Below the smallest half width: the fault gave an area of 0.6.
        QTest::newRow("narrow doppler, clamped") << 0.006 * fwhmToHalfWidth << 0.0 << 0.2 << 0.0002;
        QTest::newRow("narrow doppler with lorentzian") << 0.003 * fwhmToHalfWidth << 0.05 << 500.0 << 0.0005;
    }

    void voigtProfileHasUnitArea()
    {
        QFETCH(double, gaussFwhm);
        QFETCH(double, lorentzFwhm);
        QFETCH(double, halfRange);
        QFETCH(double, step);
        double area = 0;
        // A plain sum of samples times the step, symmetric about the centre; it holds only while
        // the step is small against the profile's width.
        const int steps = static_cast<int>(halfRange / step);
        for (int i = -steps; i <= steps; ++i)
            area += voigtProfile(gaussFwhm, lorentzFwhm, i * step) * step;
        QVERIFY2(std::fabs(area - 1.0) < 2e-3, qPrintable(QString::number(area, 'g', 8)));
    }

    void voigtProfileWidth_data()
    {
        QTest::addColumn<double>("gaussFwhm");
        QTest::addColumn<double>("expectedFwhm");
        QTest::newRow("gaussian above the clamp") << 2.0 << 2.0;
        // A clamped profile is the Gaussian of the smallest half width.
        QTest::newRow("clamped gaussian") << 0.006 * fwhmToHalfWidth << 0.01 * fwhmToHalfWidth;
    }

    void voigtProfileWidth()
    {
        QFETCH(double, gaussFwhm);
        QFETCH(double, expectedFwhm);
        const double peak = voigtProfile(gaussFwhm, 0, 0);
        QVERIFY(std::fabs(voigtProfile(gaussFwhm, 0, expectedFwhm / 2) / peak - 0.5) < 1e-5);
        QVERIFY(std::fabs(voigtProfile(gaussFwhm, 0, -expectedFwhm / 2) / peak - 0.5) < 1e-5);
    }

    void apparatusProfile_data()
    {
        QTest::addColumn<double>("aD");
        QTest::addColumn<int>("fwhmPoints");
        QTest::addColumn<int>("nside");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("deviation");
        // Totals are kept as text with six significant digits and compared in that form. The
        // deviation is the percentage missing from 1: a total of 1.41047 gives -41.0473, because
        // samples spaced wider than the half width overshoot the area.
        QTest::newRow("aD 2") << 2.0 << 5 << 5 << "0.998838" << "0.116166";
        QTest::newRow("aD 0.4") << 0.4 << 3 << 1 << "1.41047" << "-41.0473";
    }

    void apparatusProfile()
    {
        QFETCH(double, aD);
        QFETCH(int, fwhmPoints);
        QFETCH(int, nside);
        QFETCH(QString, total);
        QFETCH(QString, deviation);
        const double dlambda = 0.01;
        // The Lorentzian width comes first here, the reverse of voigtProfile(). aD is the Gaussian
        // half width in units of the step dlambda.
        const auto profile = ConvolutionSteps::tabulateVoigtProfile(0, aD * dlambda * fwhmToHalfWidth, dlambda);
        QCOMPARE(profile.fwhmPoints, fwhmPoints);
        QCOMPARE(profile.nside, nside);
        const double sum = ConvolutionSteps::normalisationTotal(profile.profile, profile.nside);
        QCOMPARE(text(sum), total);
        QCOMPARE(text((1.0 - sum) * 100.0), deviation);
    }

    // aD 0.3: already the first point lies below the cut-off.
    void apparatusProfileOfOnePoint()
    {
        const auto profile = ConvolutionSteps::tabulateVoigtProfile(0, 0.3 * 0.01 * fwhmToHalfWidth, 0.01);
        QCOMPARE(profile.nside, 0);
    }

    void wideProfileIsCut()
    {
        // A Lorentzian 200 points wide falls below a thousandth only beyond 3000 points.
        const auto profile = ConvolutionSteps::tabulateVoigtProfile(2.0, 0.01, 0.01);
        // Half the width is 100 points, so a Lorentzian reaches a thousandth of its peak at 100
        // sqrt(999), about 3161 points; the table's limit ends it before that.
        QCOMPARE(profile.nside, ConvolutionSteps::maxprofile);
    }
};

QTEST_GUILESS_MAIN(ProfilesTest)
#include "test_profiles.moc"
