/*
 * Checks the wavenumber grid that simulation_wanposl() builds, the intensities it puts there, its
 * log and the data files it writes. A test makes its own GridFixture, changes settings, which are
 * strings, loads the line table and only then runs the simulation; the outcome is read from f.sim
 * and f.logs. Two regimes are covered: Voigt profiles on a grid with a step of 2, and delta peaks
 * on a grid whose step can differ from 2. Runs that must fail go through errorOf(), which returns
 * the message. The grid arrays count from 1 to anzstep.
 */
#include "GridFixture.h"
#include "Profiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Log checks compare whole entries, so this must match the logged text to the last space. Value
// entries such as "wavstep = 2" carry no prefix.
const char *const prefix = "CalculationPanel::simulation_wanposl() -> ";

// Formats with six significant digits, as the log and data files do: 33341.3 stands for anything
// that rounds to it. Expected strings have to be built with this, or they differ in their last
// digits.
QString text(double value)
{
    return QString::number(value, 'g', 6);
}

// A file that cannot be opened gives an empty list, so the comparison with the expected rows
// fails. Empty rows, such as the one after the final newline, are dropped.
QStringList fileLines(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Index of the grid cell [pos - wavstep/2, pos + wavstep/2] that holds y.
int cellOf(const Simulation &sim, double y)
{
    // Points count from 1, which leaves 0 free to mean that no cell holds y. Both edges belong to
    // a cell, and the scan stops at the first hit, so a y on a shared edge goes to the lower
    // index. With a step of 2, the point 30001 holds 30000 to 30002.
    for (int i = 1; i <= sim.anzstep; ++i) {
        const double lo = sim.gridPosition[i] - 0.5 * sim.wavstep;
        if (lo <= y && y <= lo + sim.wavstep)
            return i;
    }
    return 0;
}

} // namespace

class WanposlTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row. The simulation writes its
    // files under relative names, so the current directory has to be the temporary one before a
    // run.
    void init()
    {
        QVERIFY(workDir.isValid());
        QDir::setCurrent(workDir.path());
    }

    void voigtGridFor300To400nm()
    {
        GridFixture f;
        // Lines wide against the step of 2, so the grid sum holds the area.
        f.settings.scaleFactor = "5";
        // The grid runs from about 25007 to 33341, so only the middle line lies on it. That is why
        // the integrals below are 0.5 and not the table's total of 1.
        f.setLines({20000, 30000, 40000}, {0.2, 0.5, 0.3});
        f.sim.simulation_wanposl();

        // The range spans 33343.1 - 25007.3 = 8335.8, or 4167.9 steps of 2. The final 4168 points
        // have 4167 gaps, so the grid ends at 25007.3 + 8334 = 33341.3, less than one step short
        // of the range's end.
        QCOMPARE(f.sim.anzstep, 4168);
        QCOMPARE(text(f.sim.wavnuf), QString("33341.3"));
        QCOMPARE(f.sim.wavnui, GridFixture::K / 400);
        QCOMPARE(f.sim.wavstep, 2.0);
        QCOMPARE(f.sim.gridPosition[4168], f.sim.wavnuf);
        // The log shows the first estimate and the constant step.
        QVERIFY(f.logs.contains("anzstep = 4169"));
        QVERIFY(f.logs.contains("wavstep = 2"));
        QVERIFY(f.logs.contains("wavnuf = 33343.1"));
        QVERIFY(f.logs.contains("linitial = 300"));
        QVERIFY(f.logs.contains("dellam = 100"));
        QVERIFY(f.logs.contains("lali = 1"));
        QVERIFY(f.logs.contains("lagi = 2"));
        QCOMPARE(f.sim.integralDelta, 0.5);
        QCOMPARE(f.logs.first(), QString(prefix) + "Entering wanposl function");
        QCOMPARE(f.logs.at(1), QString("doppler mass = 14 doppler temp = 300"));
        QCOMPARE(f.logs.last(), QString(prefix) + "Leaving wanposl function");
        // These six entries must follow each other without a gap, which is why a slice of the log
        // is compared and not each entry by itself. The value of gl is the scale factor times
        // 2.008: 5 * 2.008 = 10.04.
        const QStringList voigtLines = {
            QString(prefix) + "from delta peak to voigt ...",
            QString(prefix) + "lines within a range of 100 times of FWHM",
            QString(prefix) + "of a single line are taken into account",
            "*****WANPOSL ELSE VALUES*******",
            "gl = 10.04",
            "dvdn0 = " + text(std::sqrt(300.0 / 14.0) * 7.1623e-07),
        };
        const int first = f.logs.indexOf(voigtLines.first());
        // Index 0 is the entry for entering the function and -1 means not found, so the block has
        // to come later than both.
        QVERIFY(first > 0);
        QCOMPARE(f.logs.mid(first, voigtLines.size()), voigtLines);

        // The line inside the grid is spread around its position.
        const int peak = cellOf(f.sim, 30000);
        QVERIFY(peak > 0);
        // Ten cells are 20 away from the peak, about twice gl, so the profile must have dropped
        // clearly there.
        QVERIFY(f.sim.gridIntensity[peak] > f.sim.gridIntensity[peak + 10]);
        QVERIFY(std::fabs(f.sim.integralReduced - 0.5) < 0.01);

        // A shared pass expecting other temperatures, for a table without
        // energies: nothing to compute ahead, the same grid.
        const std::vector<double> alone(f.sim.gridIntensity.get(), f.sim.gridIntensity.get() + f.sim.anzstep + 1);
        // The second run goes through the cache and must reproduce the first run's array element
        // by element, index 0 included. The pass count of 1 shows that the shared pass was really
        // used.
        LineListCache cache;
        cache.voigtPass.expectTemperatures({"5000", "8000"});
        f.sim.lineListCache = &cache;
        f.sim.simulation_wanposl();
        QCOMPARE(std::vector<double>(f.sim.gridIntensity.get(), f.sim.gridIntensity.get() + f.sim.anzstep + 1), alone);
        QCOMPARE(cache.voigtPass.passes(), 1);
        // The cache is declared after the fixture and is destroyed before it, so the simulation
        // must let go of the pointer first.
        f.sim.lineListCache = nullptr;
    }

    void maxspecClip()
    {
        GridFixture f;
        f.settings.wsa = "10";
        f.settings.wsd = "0.0001";
        // From 10 to 400 nm the range would need about (1000293 - 25007) / 2 = 487643 points, more
        // than the limit of 320000. The clipped grid ends near 665007, which leaves the line at
        // 700000 outside.
        f.setLines({20000, 30000, 700000}, {0.2, 0.5, 0.3});
        f.sim.simulation_wanposl();

        const double clippedEnd = GridFixture::K / 400 + 640000;
        QVERIFY(f.logs.contains(QString(prefix) + "anzstep = maxspec, linitial set to "
                                + text(999708.0852391102 / clippedEnd)));
        QVERIFY(f.logs.contains("anzstep = 320000"));
        QCOMPARE(f.sim.anzstep, 320000);
        // The logged limit is computed with 320000 steps, but 320000 points have only 319999 gaps,
        // so the last point lies one step lower.
        QCOMPARE(f.sim.wavnuf, f.sim.wavnui + 2.0 * 319999);
    }

    // Keeping the spacing-2 estimate made a fine delta grid stop
    // near 378 nm; the grid must reach the short end of the range.
    void deltaGridCoversTheWholeRange()
    {
        GridFixture f;
        f.settings.scaleFactor = "0";
        f.settings.wsd = "0.05";
        f.setLines({20000, 33000, 40000}, {0.2, 0.5, 0.3});
        f.sim.simulation_wanposl();

        QVERIFY(f.logs.contains(QString(prefix) + "wsd > 10 *(dnc+dvdn0), linewidths neglected!"));
        // A step below 2 needs more points for the same range, so both the step and the count have
        // to leave the Voigt values. The end is then checked in nm, to within 0.01 of 300.
        QVERIFY(f.sim.wavstep < 2);
        QVERIFY(f.sim.anzstep > 4169);
        QVERIFY(GridFixture::K / f.sim.wavnuf < 300 + 0.01);
        QVERIFY(GridFixture::K / f.sim.wavnuf > 300 - 0.01);
        QCOMPARE(f.sim.integralReduced, 0.5);
        for (const QString &line : f.logs)
            QVERIFY(!line.contains("maxspec"));
    }

    void deltaGridClippedToMaxspec()
    {
        GridFixture f;
        f.settings.scaleFactor = "0";
        f.settings.dopplerTemp = "0.000001";
        f.settings.wsd = "0.001";
        f.setLines({20000, 33000, 40000}, {0.2, 0.5, 0.3});
        f.sim.simulation_wanposl();

        QCOMPARE(f.sim.anzstep, 320000);
        // The step is not 2 in this regime, so the end is computed from the step the run chose.
        QCOMPARE(f.sim.wavnuf, f.sim.wavnui + f.sim.wavstep * 319999);
        const QString clipLine = QString(prefix) + "anzstep = maxspec, linitial set to "
                                 + text(999708.0852391102 / f.sim.wavnuf);
        // A missing entry gives -1, so a clip entry that was never logged fails the check too. The
        // clip has to be logged after the regime, because the delta regime sets its own step and
        // count.
        const int clip = f.logs.indexOf(clipLine);
        QVERIFY(clip > f.logs.indexOf(QString(prefix) + "wsd > 10 *(dnc+dvdn0), linewidths neglected!"));
    }

    // Every line inside the grid lands once, in the cell that holds it; a line
    // below the grid and the first two lines no longer block the cursor.
    void deltaPeaksLandInTheirCells()
    {
        GridFixture f;
        f.settings.scaleFactor = "0";
        f.settings.wsd = "0.1";
        // The first line lies below the grid start near 25007 and the last above its end near
        // 33343. The four between them are off round numbers and must sum to 0.1 + 0.15 + 0.2 +
        // 0.25 = 0.7.
        const std::vector<double> Y = {20000, 26000.3, 27000.7, 29000.1, 31000.9, 45000};
        const std::vector<double> I = {0.05, 0.1, 0.15, 0.2, 0.25, 0.25};
        f.setLines(Y, I);
        f.sim.simulation_wanposl();

        QVERIFY(f.logs.contains(QString(prefix) + "wsd > 10 *(dnc+dvdn0), linewidths neglected!"));
        double expected = 0;
        for (int k = 1; k <= 4; ++k) {
            const int cell = cellOf(f.sim, Y[k]);
            QVERIFY2(cell > 0, qPrintable(QString::number(Y[k])));
            // A cell holds intensity per wavenumber, so a peak is divided by the step, and the sum
            // over the cells times the step gives the intensity back.
            QCOMPARE(f.sim.gridIntensity[cell], I[k] / f.sim.wavstep);
            expected += I[k];
        }
        const int lastCell = cellOf(f.sim, Y[4]);
        for (int i = lastCell + 1; i <= f.sim.anzstep; ++i)
            QCOMPARE(f.sim.gridIntensity[i], 0.0);
        QVERIFY(std::fabs(f.sim.integralReduced - expected) < 1e-12);
        QCOMPARE(f.sim.integralDelta, expected);
    }

    void gridMovesOntoTheLines_data()
    {
        QTest::addColumn<std::vector<double>>("lines");
        // The range covers about 25007 to 33343, so neither table has a line in it. Lines below it
        // pull the grid down to start at 12000 - 8338 = 3662; lines above it make the grid start
        // on the first line.
        QTest::addColumn<double>("expectedStart");
        // Range 300-400 nm, first estimate 4169 points.
        QTest::newRow("range above the last line")
            << std::vector<double>{10000, 11000, 12000} << 12000.0 - 2 * 4169;
        QTest::newRow("range below the first line")
            << std::vector<double>{40000, 41000, 42000} << 40000.0;
    }

    void gridMovesOntoTheLines()
    {
        QFETCH(std::vector<double>, lines);
        QFETCH(double, expectedStart);
        GridFixture f;
        f.setLines(lines, {0.3, 0.3, 0.4});
        f.sim.simulation_wanposl();

        QCOMPARE(f.sim.wavnui, expectedStart);
        QCOMPARE(f.sim.gridPosition[1], expectedStart);
        QCOMPARE(f.sim.anzstep, 4169);
        // The moved grid keeps all 4169 points of the first estimate, so it has 4168 gaps. Moved
        // down it ends at 3662 + 8336 = 11998, one step before the last line.
        QCOMPARE(f.sim.wavnuf, expectedStart + 2 * 4168);
        QVERIFY(f.sim.integralReduced > 0);
    }

    // n = 1: the cursor starts past the only line, which the downward pass
    // still adds wherever the window's lower edge lies below it.
    void singleLine()
    {
        GridFixture f;
        f.settings.scaleFactor = "2";
        const double Y = 30001.0;
        f.setLines({Y}, {1.0});
        f.sim.simulation_wanposl();

        QVERIFY(f.logs.contains("lali = 1"));
        const double dvdn0 = std::sqrt(300.0 / 14.0) * 7.1623e-07;
        const double gl = 2 * 2.008;
        int taken = 0;
        for (int i = 1; i <= f.sim.anzstep; ++i) {
            const double pos = f.sim.gridPosition[i];
            const double gdop = dvdn0 * pos;
            // Half of the window of 100 widths lies on each side. Only this lower edge decides
            // whether the line is added, so points far below the line still take it.
            const double lo = pos - 50 * (gl + gdop);
            if (Y - lo >= 1e-15) {
                QCOMPARE(f.sim.gridIntensity[i], voigtProfile(gdop, gl, Y - pos));
                ++taken;
            } else {
                QCOMPARE(f.sim.gridIntensity[i], 0.0);
            }
        }
        // With gl = 4.016 and gdop near 0.1 the half window is about 206, so points up to about
        // 30207 take the line. That is some 2600 of the 4168 points, and both branches above are
        // exercised.
        QVERIFY(taken > 2000 && taken < f.sim.anzstep);
        QVERIFY(std::fabs(f.sim.integralReduced - 1.0) < 0.01);
    }

    void diagnosticFiles()
    {
        GridFixture f;
        f.setLines({K / 500.0, K / 350.0, K / 250.0}, {0.25, 0.5, 0.25});
        f.sim.simulation_wanposl();

        const QStringList lines = fileLines("faltno.dat");
        // The rows keep the order of the table, and lines outside the 300 to 400 nm range are
        // listed as well.
        QCOMPARE(lines, QStringList({"500    0.25", "350    0.5", "250    0.25"}));

        // The same table once more: the rows may be kept, a changed table's not.
        f.sim.simulation_wanposl();
        QCOMPARE(fileLines("faltno.dat"), lines);
        // The table counts from 1, so this changes the 350 nm line. It is changed in place,
        // without setLines(), so rows kept from the run before must be recognised as outdated by
        // their content.
        f.sim.lineIntensity[2] = 0.75;
        f.sim.simulation_wanposl();
        QCOMPARE(fileLines("faltno.dat"), QStringList({"500    0.25", "350    0.75", "250    0.25"}));

        const QStringList grid = fileLines("falt.dat");
        QCOMPARE(grid.size(), f.sim.anzstep);
        // The file runs from the last grid point to the first, so wavelengths rise and the final
        // row is the 400 nm start of the grid.
        QCOMPARE(grid.first(), text(K / f.sim.gridPosition[f.sim.anzstep]) + "    "
                                   + text(f.sim.gridIntensity[f.sim.anzstep]));
        QCOMPARE(grid.last().section("    ", 0, 0), QString("400"));
        // Summed from the high end down, the order of the rows in the file, so that rounding
        // cannot differ from a sum taken in that order.
        double phys_int = 0;
        for (int i = f.sim.anzstep; i >= 1; --i)
            phys_int += f.sim.gridIntensity[i];
        QVERIFY(f.logs.contains("phys_int = " + text(phys_int)));
    }

    void invalidSettingsStopTheRun_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString generate = "Could not generate run1!\nTry changing wavelength limits.";
        QTest::newRow("lorentzian nan") << "gammali" << "nan" << "Lorentzian [nm] is not a finite number!";
        QTest::newRow("gaussian inf") << "gammagi" << "inf" << "Gaussian [nm] is not a finite number!";
        QTest::newRow("beginning nan") << "wsa" << "nan" << "Beginning [nm] is not a finite number!";
        QTest::newRow("ending -inf") << "wsz" << "-inf" << "Ending [nm] is not a finite number!";
        // The number overflows a double, so it has to be rejected as not finite. The "text mass"
        // row further down gets the message for a mass of 0 instead.
        QTest::newRow("pixel huge") << "wsd" << "1e400" << "Camera Pixel Width is not a finite number!";
        QTest::newRow("square inf") << "square" << "infinity" << "Square Width [nm] is not a finite number!";
        QTest::newRow("scale nan") << "scaleFactor" << "nan" << "Broadening scale factor is not a finite number!";
        QTest::newRow("doppler temp inf") << "dopplerTemp" << "inf" << "Doppler temp. [K] is not a finite number!";
        QTest::newRow("doppler mass nan") << "dopplerMass" << "nan" << "Doppler mass [amu] is not a finite number!";
        QTest::newRow("negative scale") << "scaleFactor" << "-0.5" << "Broadening scale factor must not be negative!";
        QTest::newRow("zero mass") << "dopplerMass" << "0" << "Doppler mass must be greater than 0!";
        QTest::newRow("text mass") << "dopplerMass" << "abc" << "Doppler mass must be greater than 0!";
        QTest::newRow("zero doppler temp") << "dopplerTemp" << "0" << "Doppler temperature must be greater than 0!";
        QTest::newRow("negative doppler temp") << "dopplerTemp" << "-300" << "Doppler temperature must be greater than 0!";
        QTest::newRow("reversed range") << "wsa" << "500" << generate;
        QTest::newRow("zero beginning") << "wsa" << "0" << generate;
        QTest::newRow("other flag, zero ending") << "cfalt" << "0" << generate;
    }

    void invalidSettingsStopTheRun()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, message);
        GridFixture f;
        f.setLines({20000, 30000, 40000}, {0.2, 0.5, 0.3});
        // An ending of 0 is itself a range error. Leaving it in place for the other rows shows
        // that their own message comes first; rows about the range get a valid 400 so that only
        // the tested value is wrong.
        const bool rangeError = message.startsWith("Could not generate");
        // A later invalid setting must not hide the first one.
        f.settings.wsz = rangeError ? "400" : "0";
        if (member == "cfalt")
            f.settings.wsz = "0";
        // A name that matches nothing falls through to cfalt, so a new member in the table needs a
        // branch of its own here.
        std::string *field = member == "gammali" ? &f.settings.gammali
                             : member == "gammagi" ? &f.settings.gammagi
                             : member == "wsa" ? &f.settings.wsa
                             : member == "wsz" ? &f.settings.wsz
                             : member == "wsd" ? &f.settings.wsd
                             : member == "square" ? &f.settings.square
                             : member == "scaleFactor" ? &f.settings.scaleFactor
                             : member == "dopplerTemp" ? &f.settings.dopplerTemp
                             : member == "dopplerMass" ? &f.settings.dopplerMass
                                                       : &f.settings.cfalt;
        *field = value.toStdString();

        QCOMPARE(f.errorOf(&Simulation::simulation_wanposl), message);
        // Only the entry for entering and the Doppler entry may be there: the run has to stop
        // before any grid value is logged. The grid arrays must still exist afterwards.
        QCOMPARE(f.logs.size(), 2);
        QVERIFY(f.logs.at(1).startsWith("doppler mass = "));
        QVERIFY(f.sim.gridPosition && f.sim.gridIntensity);
    }

    void validSettingsPass()
    {
        GridFixture f;
        f.setLines({20000, 30000, 40000}, {0.2, 0.5, 0.3});
        f.settings.cfalt = "0";
        f.settings.wsa = "0.0025";  // any non-zero pair passes for the other flag
        f.settings.wsz = "0.0033";
        QCOMPARE(f.errorOf(&Simulation::simulation_wanposl), QString());
        QVERIFY(f.sim.anzstep >= 2);
    }

    void tooFewGridPoints_data()
    {
        QTest::addColumn<QString>("wsd");
        QTest::addColumn<QString>("regimeLine");
        QTest::newRow("voigt") << "0.001" << "anzstep = 2";
        QTest::newRow("delta") << "50" << QString(prefix) + "wsd > 10 *(dnc+dvdn0), linewidths neglected!";
    }

    void tooFewGridPoints()
    {
        QFETCH(QString, wsd);
        QFETCH(QString, regimeLine);
        GridFixture f;
        // From 300 to 300.01 nm the range spans about 1.1, little more than half a step of 2. The
        // Voigt estimate is still logged as 2, but the final count falls below the minimum of 2
        // points.
        f.settings.wsz = "300.01";
        f.settings.wsd = wsd.toStdString();
        f.setLines({20000, 33340, 40000}, {0.2, 0.5, 0.3});

        QCOMPARE(f.errorOf(&Simulation::simulation_wanposl),
                 QString("Could not generate run1!\nTry changing wavelength limits."));
        QVERIFY(f.logs.contains(regimeLine));
        QVERIFY(!f.logs.contains(QString(prefix) + "Leaving wanposl function"));
        QVERIFY(f.sim.anzstep < 2);
    }

    // No lines: an empty grid, never a read outside the table.
    void emptyLineTable()
    {
        GridFixture f;
        f.setLines({}, {});
        f.sim.simulation_wanposl();
        // With no line to move onto, the grid stays where the range puts it and has the usual 4168
        // points.
        QCOMPARE(f.sim.anzstep, 4168);
        QCOMPARE(f.sim.integralReduced, 0.0);
        QCOMPARE(f.sim.integralDelta, 0.0);
    }

private:
    static constexpr double K = GridFixture::K;
    // One directory serves all tests of the class, so data files from an earlier test stay until a
    // run overwrites them. It is removed when the test object is destroyed.
    QTemporaryDir workDir;
};

// Runs without a GUI application. The .moc include that follows is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(WanposlTest)
#include "test_wanposl.moc"
