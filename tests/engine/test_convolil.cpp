/*
 * Checks the convolution stage on two levels. The functions of ConvolutionSteps run on small
 * arrays whose results can be worked out by hand, with data from index 1 on. The whole stage,
 * simulation_convolil(), then runs on a GridFixture, and its log lines, the fields it leaves in
 * the simulation and the files it writes are compared. Such a test calls prepareGrid() first,
 * because the stage works on the wavenumber grid that the line-position stage leaves behind. Files
 * have relative names and land in one temporary directory that the tests share.
 */
#include "ConvolutionSteps.h"
#include "GridFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

using namespace ConvolutionSteps;

namespace {

// Dividing K by a wavelength in nm gives the wavenumber, and dividing it by the wavenumber gives
// the wavelength back: K / 350 is about 28579.8.
constexpr double K = GridFixture::K;
// This is 2 * sqrt(ln 2), the full width at half maximum of a Gaussian over its half width at 1/e.
// The tests multiply by it to turn a half width into the full width that the settings take.
constexpr double fwhmToHalfWidth = 1.6651092223153954;
const QString prefix = "CalculationPanel::simulation_convolil() -> ";

QString text(double value)
{
    return QString::number(value, 'g', 6);
}

// Seventeen significant digits bring a double back unchanged from its text. Settings are held as
// text, so a width derived from the grid would otherwise come back slightly off.
QString exact(double value)
{
    return QString::number(value, 'g', 17);
}

QStringList fileLines(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The newline that ends the file leaves an empty last part; without it the size of the list is
    // the number of lines. An empty file gives an empty list, as does one that cannot be opened.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The value a log line shows after its label.
double loggedValue(const QStringList &logs, const QString &label)
{
    // The first match wins, and one label can be the start of another: "Integral (reduced delta or
    // voigt) " also fits the line that goes on with "or (rayleigh)". Pass the label in full, up to
    // the number.
    for (const QString &line : logs) {
        if (line.startsWith(prefix + label))
            return line.mid(prefix.size() + label.size()).toDouble();
    }
    // Every "less than" check against NaN is false, so a log line that is missing fails the
    // tolerance checks instead of passing as 0.
    return std::nan("");
}

// Three lines inside 300-400 nm, run through the line-position stage.
void prepareGrid(GridFixture &f)
{
    // setLines() wants ascending wavenumbers, so the wavelengths go down from 390 to 310 nm. The
    // intensities add up to 1, the total that runLogsAndIntegrals() looks for as "Integral (delta)
    // 1".
    f.setLines({K / 390.0, K / 350.0, K / 310.0}, {0.2, 0.5, 0.3});
    f.sim.simulation_wanposl();
    // Drops what the line-position stage logged, so that the first entry is the convolution
    // stage's own.
    f.logs.clear();
}

// Grid spacing the convolution stage will use, from the wavenumber grid.
double coming_dlambda(const Simulation &sim)
{
    // The lowest wavenumber gives the longest wavelength, hence the order of the difference. Call
    // this before simulation_convolil(): afterwards spectrumFile() reads wavnui as a wavelength,
    // and the division would no longer fit.
    return (K / sim.wavnui - K / sim.wavnuf) / sim.anzstep;
}

} // namespace

// The step tests come first and the runs of the whole stage follow, ending with the inputs it
// refuses.
class ConvolilTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(workDir.isValid());
        // Qt Test calls init() before every test function and every data row. The directory is not
        // emptied in between, so a file from an earlier row can still be there.
        QDir::setCurrent(workDir.path());
    }

    // The last point of the wavelength grid is resampled like the others,
    // so no value of the wavenumber grid is left in it.
    void resamplingFillsTheLastPoint()
    {
        const int m = 50;
        const double wo = 2.0;
        std::vector<double> A(m + 2, 0.0), B(m + 2, 0.0), C(m + 2, 0.0);
        double oldArea = 0;
        for (int k = 1; k <= m; ++k) {
            // The points are evenly spaced in wavenumber, 33000 to 33098, so the wavelengths fall
            // with k and are not evenly spaced. A[1] is the longest and A[m] the shortest.
            A[k] = K / (33000.0 + (k - 1) * wo);
            B[k] = 1.0 + k % 3;
            oldArea += B[k] * wo;
        }
        // Has to be taken before resample() overwrites B. B[1] is 2, so the point holds 4 of the
        // old total of 202, and the new total may be 202 or 198.
        const double topPointArea = B[1] * wo;
        const double lambdaMin = A[m];
        const double dlambda = (A[1] - A[m]) / m;
        resample(A.data(), B.data(), C.data(), m, lambdaMin, dlambda, wo);

        double newArea = 0;
        for (int j = 1; j <= m; ++j) {
            // The result must stand in both arrays. It is weighted with dlambda where the old
            // values were weighted with wo, so equal areas show that the values were rescaled to
            // the new spacing.
            QCOMPARE(B[j], C[j]);
            newArea += B[j] * dlambda;
        }
        // The old point at the very end of the range falls inside the last
        // window or just outside it, as rounding decides.
        QVERIFY2(std::fabs(newArea - oldArea) < 1e-9 * oldArea
                     || std::fabs(newArea - (oldArea - topPointArea)) < 1e-9 * oldArea,
                 qPrintable(QString("%1 of %2").arg(newArea).arg(oldArea)));
    }

    void constantSpectrumConvolution()
    {
        const int m = 20;
        // No Lorentzian part, and a Gaussian with a half width of two grid steps of 0.01, which
        // reaches five points to each side.
        const auto apparatus = tabulateVoigtProfile(0, 2 * 0.01 * fwhmToHalfWidth, 0.01);
        QCOMPARE(apparatus.nside, 5);
        const std::vector<double> &p = apparatus.profile;
        std::vector<double> B(m + 2, 2.5), C(m + 2, 0.0);
        convolve(B.data(), C.data(), m, p, apparatus.nside);
        // The table holds the centre and one side only, so the side points count twice. Using the
        // sum of the entries keeps the test independent of how close that sum is to 1. The value
        // must hold at i = 1 too, where the profile reaches past the start: points out there may
        // not count as zero.
        const double expected = 2.5 * (p[0] + 2 * (p[1] + p[2] + p[3] + p[4] + p[5]));
        for (int i = 1; i <= m; ++i)
            QVERIFY2(std::fabs(C[i] - expected) < 1e-14, qPrintable(QString::number(i)));
    }

    void squareHalfWidth_data()
    {
        QTest::addColumn<double>("sq");
        QTest::addColumn<double>("dlambda");
        QTest::addColumn<int>("half");
        // Steps of 0.25 are exact in binary, so 0.75 / 0.25 is exactly 3 and rounding cannot tip a
        // row over. A width below one step gives 0, the same as no square profile.
        QTest::newRow("three steps") << 0.75 << 0.25 << 2;
        QTest::newRow("one step") << 0.25 << 0.25 << 1;
        QTest::newRow("below one step") << 0.2 << 0.25 << 0;
        QTest::newRow("none") << 0.0 << 0.25 << 0;
    }

    void squareHalfWidth()
    {
        QFETCH(double, sq);
        QFETCH(double, dlambda);
        QFETCH(int, half);
        QCOMPARE(ConvolutionSteps::squareHalfWidth(sq, dlambda), half);
    }

    // A boxcar of five points whose ends repeat the end values.
    void squareProfile()
    {
        const int m = 10;
        std::vector<double> B(m + 2, 0.0), C(m + 2, 0.0);
        // A ramp makes the window visible in the result. Around point 1 the values are 1, 1, 1, 2,
        // 3 with sum 8, and around point 10 they are 8, 9, 10, 10, 10 with sum 47.
        for (int q = 1; q <= m; ++q)
            C[q] = q;
        applySquareProfile(B.data(), C.data(), m, 2);
        QCOMPARE(C[0], 6.0 / 5);
        QCOMPARE(C[1], 8.0 / 5);
        QCOMPARE(C[2], 11.0 / 5);
        QCOMPARE(C[5], 5.0);
        QCOMPARE(C[10], 47.0 / 5);
        // C receives the averages, while B keeps the sums before the division by 5.
        QCOMPARE(B[10], 47.0);
    }

    void pixelLayout_data()
    {
        QTest::addColumn<double>("wsa");
        QTest::addColumn<double>("wsz");
        QTest::addColumn<double>("wsd");
        QTest::addColumn<double>("pixelStart");
        QTest::addColumn<double>("pixelWidth");
        QTest::addColumn<int>("pixelCount");
        // The count is the number of whole pixel widths in the range plus one: 0.955 / 0.02 is
        // 47.75, which gives 48.
        QTest::newRow("inside the grid") << 300.0 << 300.955 << 0.02 << 300.0 << 0.02 << 48;
        // A pixel cannot be finer than the grid, so 0.001 becomes 0.01; 0.992 / 0.01 is 99.2,
        // which gives 100.
        QTest::newRow("pixel raised to the step") << 300.003 << 300.995 << 0.001 << 300.003 << 0.01 << 100;
        QTest::newRow("limited to the grid") << 299.0 << 302.0 << 0.5 << 300.0 << 0.5 << 3;
        // The start is raised to 300 while the end stays at 299.5, so the count turns negative. It
        // is not clamped to zero, and a loop up to pixelCount simply does not run.
        QTest::newRow("ending below the grid") << 299.0 << 299.5 << 0.02 << 300.0 << 0.02 << -24;
    }

    void pixelLayout()
    {
        QFETCH(double, wsa);
        QFETCH(double, wsz);
        QFETCH(double, wsd);
        QFETCH(double, pixelStart);
        QFETCH(double, pixelWidth);
        QFETCH(int, pixelCount);
        const PixelLayout layout = layPixels(wsa, wsz, wsd, 300.0, 301.0, 0.01);
        QCOMPARE(layout.pixelStart, pixelStart);
        QCOMPARE(layout.pixelWidth, pixelWidth);
        QCOMPARE(layout.pixelCount, pixelCount);
    }

    void pixelReduction_data()
    {
        QTest::addColumn<double>("wsa");
        QTest::addColumn<double>("wsz");
        QTest::addColumn<double>("wsd");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<std::vector<double>>("expected");
        QTest::addColumn<double>("integral");

        std::vector<double> halfFirst(48, 1.0);
        halfFirst[0] = 0.75;
        // The integral is the pixel width times the sum of the pixels: 47 full ones and one of
        // 0.75 make 47.75, times 0.02 is 0.955.
        QTest::newRow("constant") << 300.0 << 300.955 << 0.02 << false << halfFirst << 0.955;

        std::vector<double> odd(48);
        for (int p = 0; p < 48; ++p)
            odd[p] = 2 * p + 1;
        // The pixels hold 1, 3, 5 up to 95. The first 48 odd numbers add up to 48 * 48 = 2304, so
        // the integral is 46.08.
        QTest::newRow("spectrum[q] = q") << 300.0 << 300.955 << 0.02 << true << odd << 0.02 * 48 * 48;

        std::vector<double> endOfGrid(100, 1.0);
        endOfGrid[98] = 0.3;
        endOfGrid[99] = 0.7;
        // 98 pixels of 1 plus 0.3 and 0.7 make 99, and 99 times 0.01 is 0.99.
        QTest::newRow("end of the grid") << 300.003 << 300.995 << 0.001 << false << endOfGrid << 0.99;
    }

    void pixelReduction()
    {
        QFETCH(double, wsa);
        QFETCH(double, wsz);
        QFETCH(double, wsd);
        QFETCH(bool, linear);
        QFETCH(std::vector<double>, expected);
        QFETCH(double, integral);

        const int m = 100;
        std::vector<double> spectrum(Simulation::maxspec + 2, 0.0);
        for (int q = 1; q <= m; ++q)
            spectrum[q] = linear ? q : 1.0;
        const PixelLayout layout = layPixels(wsa, wsz, wsd, 300.0, 301.0, 0.01);
        // Also keeps expected[p] inside its vector, since the loop below runs to pixelCount.
        QCOMPARE(layout.pixelCount, static_cast<int>(expected.size()));
        reduceToPixels(spectrum.data(), m, 300.0, 0.01, layout);

        double sum = 0;
        for (int p = 0; p < layout.pixelCount; ++p) {
            // The reduction works in place: pixel p, counted from 0, replaces the grid value at
            // index p + 1.
            QVERIFY2(std::fabs(spectrum[p + 1] - expected[p]) < 1e-9,
                     qPrintable(QString("pixel %1: %2").arg(p).arg(spectrum[p + 1], 0, 'g', 12)));
            sum += spectrum[p + 1];
        }
        QVERIFY(std::fabs(layout.pixelWidth * sum - integral) < 1e-9);
    }

    void spectrumRecords_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << 350.125 << 0.0137514 << "350.125        0.0137514\n";
        QTest::newRow("exponent") << 300.0 << 2.5e-07 << "300        2.5e-07\n";
        // The limit itself is still written as a number. Anything smaller, negative values
        // included, becomes the fixed text 0.00000.
        QTest::newRow("exactly the threshold") << 300.0 << 1e-15 << "300        1e-15\n";
        QTest::newRow("below the threshold") << 300.0 << 1e-16 << "300        0.00000\n";
        QTest::newRow("zero") << 300.0 << 0.0 << "300        0.00000\n";
        QTest::newRow("negative") << 300.0 << -0.5 << "300        0.00000\n";
        QTest::newRow("six digits") << 300.123456789 << 1.0 << "300.123        1\n";
    }

    void spectrumRecords()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, line);
        QString written;
        {
            QTextStream out(&written);
            writeSpectrumRecord(out, x, y);
        }
        QCOMPARE(written, line);
    }

    void spectrumFile_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("main panel") << 2 << false << "3000" << "run1_panel2_3000K.dat";
        // The temperature goes into the file name as the text of the setting, exponent and plus
        // sign included.
        QTest::newRow("exponent temperature") << 1 << false << "3e+06" << "run1_panel1_3e+06K.dat";
        QTest::newRow("shift panel") << 5 << true << "3000" << "run1_shift5_3000K.dat";
    }

    void spectrumFile()
    {
        QFETCH(int, panel);
        QFETCH(bool, shift);
        QFETCH(QString, temp);
        QFETCH(QString, fileName);
        GridFixture f;
        f.sim.panelNumber = panel;
        f.sim.shiftPanel = shift;
        f.settings.temp = temp.toStdString();
        prepareGrid(f);
        f.sim.simulation_convolil();

        QCOMPARE(f.sim.spectrumFile, fileName);
        const QStringList lines = fileLines(fileName);
        QCOMPARE(lines.first(), QString("Lambda*[nm]*STP"));
        // 300 to 400 nm in pixels of 0.01 nm, limited to the grid.
        const double lambdaMin = f.sim.wavnui;
        QCOMPARE(lines.at(1).section("        ", 0, 0), text(std::max(300.0, lambdaMin)));
        for (const QString &line : lines.mid(1)) {
            const QStringList columns = line.split("        ");
            QCOMPARE(columns.size(), 2);
            bool ok = false;
            QVERIFY(columns[1] == "0.00000" || (columns[1].toDouble(&ok) >= 1e-15 && ok));
        }
        QCOMPARE(f.logs.last(), prefix + "Leaving convolil");
    }

    void runLogsAndIntegrals()
    {
        GridFixture f;
        // A profile several points wide, so its sampled total is close to 1.
        f.settings.gammagi = "0.2";
        prepareGrid(f);
        const double integralReduced = f.sim.integralReduced;
        f.sim.simulation_convolil();

        QCOMPARE(f.logs.first(), prefix + "Entering convolil");
        QVERIFY(f.logs.contains(prefix + "Points to convolute: 4168"));
        QVERIFY(f.logs.contains(prefix + "Calculating voigt profile"));
        QVERIFY(f.logs.contains(prefix + "Integral (delta) 1"));
        QVERIFY(f.logs.contains(prefix + "Integral (reduced delta or voigt) " + text(integralReduced)));
        const QString stepwidths = prefix + "stepwidths : ";
        const int at = f.logs.indexOf(stepwidths);
        QVERIFY(at > 0);
        const double dlambda = f.sim.wavstep;
        // The line after the label shows the grid step three times and then the pixel width, which
        // is the 0.01 nm asked for or the step if that is larger.
        QCOMPARE(f.logs.at(at + 1), prefix + text(dlambda) + " " + text(dlambda) + " " + text(dlambda)
                                        + " " + text(0.01 > dlambda ? 0.01 : dlambda));
        QVERIFY(!f.logs.contains(prefix + "Skipping this part... write this code!"));

        // The normalised profile and the pixel averages keep the area.
        const double resampled = loggedValue(f.logs, "Integral (reduced delta or voigt) or (rayleigh) ");
        const double convolved = loggedValue(f.logs, "Integral (after convolution) ");
        const double pixels = loggedValue(f.logs, "Integral (reduced datas) ");
        QVERIFY(std::fabs(resampled - integralReduced) < 0.01 * integralReduced);
        // The 1 % holds only for a wide profile: in the "aD 0.4" row of apparatusProfileLogs() the
        // sampled total is 1.41, and convolution would raise the area by 41 %.
        QVERIFY(std::fabs(convolved - resampled) < 0.01 * resampled);
        QVERIFY(std::fabs(pixels - convolved) < 0.01 * convolved);

        const QStringList resampledFile = fileLines("PhysBroadening.dat");
        QCOMPARE(resampledFile.size(), 4168);
        // Wavelengths ascend in this file. Its columns are four spaces apart, not eight as in the
        // spectrum file.
        QVERIFY(resampledFile.first().section("    ", 0, 0).toDouble()
                < resampledFile.last().section("    ", 0, 0).toDouble());
    }

    void apparatusProfileLogs_data()
    {
        QTest::addColumn<double>("aD");
        QTest::addColumn<QStringList>("expected");
        // Five points on each side and the centre make the width of 11, and the deviation is (1 -
        // 0.998838) * 100. The next two rows lie on either side of the width at which the profile
        // gains its first side point.
        QTest::newRow("aD 2") << 2.0
                              << QStringList{"FWHM (points): 5", "Width (points): 11(maxprofile=2000)",
                                             "Test of normalization 0.998838",
                                             "Deviation in percent = 0.116166",
                                             "Convoluting with voigt profile... (nside=5)"};
        QTest::newRow("aD 0.3") << 0.3
                                << QStringList{"FWHM (points): 3", "Width (points): 1(maxprofile=2000)",
                                               "Test of normalization 1", "Deviation in percent = 0",
                                               "Convoluting with voigt profile... (nside=0)"};
        QTest::newRow("aD 0.4") << 0.4
                                << QStringList{"FWHM (points): 3", "Width (points): 3(maxprofile=2000)",
                                               "Test of normalization 1.41047",
                                               "Deviation in percent = -41.0473",
                                               "Convoluting with voigt profile... (nside=1)"};
    }

    void apparatusProfileLogs()
    {
        QFETCH(double, aD);
        QFETCH(QStringList, expected);
        GridFixture f;
        prepareGrid(f);
        f.settings.gammali = "0";
        // The width is aD grid steps, so it can be set only once the grid is known.
        f.settings.gammagi = exact(aD * coming_dlambda(f.sim) * fwhmToHalfWidth).toStdString();
        f.sim.simulation_convolil();

        QStringList shown;
        // Gathers the wanted messages in the order they were logged, so one that is missing,
        // repeated or out of place makes the lists differ.
        for (const QString &line : f.logs) {
            for (const QString &wanted : expected) {
                if (line == prefix + wanted)
                    shown << wanted;
            }
        }
        QCOMPARE(shown, expected);
        QVERIFY(!f.logs.contains(prefix + "WARNING: Voigt profile cut off! (maxprofile=2000)"));
        if (aD == 0.3) {
            // A one-point profile copies the spectrum.
            QCOMPARE(loggedValue(f.logs, "Integral (after convolution) "),
                     loggedValue(f.logs, "Integral (reduced delta or voigt) or (rayleigh) "));
        }
    }

    void squareProfileLog()
    {
        GridFixture f;
        prepareGrid(f);
        f.settings.square = exact(4 * coming_dlambda(f.sim)).toStdString();
        f.sim.simulation_convolil();
        QVERIFY(f.logs.contains(prefix + "..with square profile, width (points) ', 4"));
    }

    void cutOffProfile()
    {
        GridFixture f;
        prepareGrid(f);
        // Such a wide Lorentzian has wings beyond the table. The limit of 2000 applies to the
        // points on one side, as the nside message shows.
        f.settings.gammali = "5";
        f.sim.simulation_convolil();
        QVERIFY(f.logs.contains(prefix + "WARNING: Voigt profile cut off! (maxprofile=2000)"));
        QVERIFY(f.logs.contains(prefix + "Convoluting with voigt profile... (nside=2000)"));
    }

    void pixelsOnTheGrid()
    {
        GridFixture f;
        prepareGrid(f);
        const double lambdaMax = K / f.sim.wavnui;
        const double lambdaMin = K / f.sim.wavnuf;
        // Start, end and width pass through text, and exact() keeps them equal to the grid's own
        // values so that pixels and cells coincide.
        f.settings.wsa = exact(lambdaMin).toStdString();
        f.settings.wsz = exact(lambdaMax).toStdString();
        f.settings.wsd = exact((lambdaMax - lambdaMin) / f.sim.anzstep).toStdString();
        f.sim.simulation_convolil();
        QVERIFY(f.logs.contains(prefix + "Skipping this part... write this code!"));
        QCOMPARE(f.logs.last(), prefix + "Leaving convolil");
        // Pixels as wide as the cells over the whole grid: one more pixel
        // than cells, plus the header.
        QCOMPARE(fileLines(f.sim.spectrumFile).size(), 4168 + 2);
    }

    void onePixel()
    {
        GridFixture f;
        prepareGrid(f);
        // A pixel of 200 nm is wider than the whole 300-400 nm range, so the layout has one pixel,
        // which the stage refuses as a spectrum.
        f.settings.wsd = "200";
        // The spectrum of an earlier run is not replaced by a header alone.
        QFile earlier("run1_panel1_3000K.dat");
        // The name has to be the one the stage builds from the fixture's settings, or the test
        // would guard a file that nobody touches.
        QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("Lambda*[nm]*STP\n300        1\n300.02        2\n");
        earlier.close();
        QCOMPARE(f.errorOf(&Simulation::simulation_convolil),
                 QString("Could not generate run1!\nTry changing wavelength limits."));
        // The name is set even though the run failed and left the file alone.
        QCOMPARE(f.sim.spectrumFile, QString("run1_panel1_3000K.dat"));
        QCOMPARE(fileLines(f.sim.spectrumFile), QStringList({"Lambda*[nm]*STP", "300        1", "300.02        2"}));
    }

    void noPixels()
    {
        GridFixture f;
        prepareGrid(f);
        // The range now ends below its start, so no pixel is laid and the integral sums nothing.
        // The stage logs that 0 before it gives the error.
        f.settings.wsz = "200";
        QCOMPARE(f.errorOf(&Simulation::simulation_convolil),
                 QString("Could not generate run1!\nTry changing wavelength limits."));
        QVERIFY(f.logs.contains(prefix + "Integral (reduced datas) 0"));
    }

    // A file that cannot be created stops the run instead of passing for a success.
    void unwritableSpectrumFile()
    {
        GridFixture f;
        prepareGrid(f);
        f.settings.outFile = "no-such-directory/run1";
        QCOMPARE(f.errorOf(&Simulation::simulation_convolil),
                 QString("Could not write no-such-directory/run1_panel1_3000K.dat!"));
        QCOMPARE(f.sim.spectrumFile, QString("no-such-directory/run1_panel1_3000K.dat"));
        QVERIFY(!f.logs.contains(prefix + "Leaving convolil"));
    }

    void invalidApparatusWidths_data()
    {
        QTest::addColumn<QString>("gaussian");
        QTest::addColumn<QString>("lorentzian");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero gaussian") << "0" << "0.01" << "Gaussian width must be greater than 0!";
        // Both widths are wrong here, and the message shows that the Gaussian one is checked
        // first.
        QTest::newRow("negative gaussian") << "-0.02" << "-1" << "Gaussian width must be greater than 0!";
        QTest::newRow("negative lorentzian") << "0.02" << "-0.01" << "Lorentzian width must not be negative!";
    }

    void invalidApparatusWidths()
    {
        QFETCH(QString, gaussian);
        QFETCH(QString, lorentzian);
        QFETCH(QString, message);
        GridFixture f;
        prepareGrid(f);
        f.settings.gammagi = gaussian.toStdString();
        f.settings.gammali = lorentzian.toStdString();
        QCOMPARE(f.errorOf(&Simulation::simulation_convolil), message);
        QCOMPARE(f.logs, QStringList{prefix + "Entering convolil"});
        // The widths are refused before any work: nothing is logged after the entry line and no
        // spectrum has been set up.
        QVERIFY(!f.sim.spectrum);
    }

private:
    // Lives as long as the test object and removes the directory with all written files at the
    // end.
    QTemporaryDir workDir;
};

QTEST_GUILESS_MAIN(ConvolilTest)
#include "test_convolil.moc"
