/*
 * Runs four numbered panels in turn through Simulation::runPipeline() with a common LineListCache
 * and repeats each one without a cache. Both runs must agree in outcome, log and the bits of grid
 * and integral, so taking a kept grid may save work but must not change a result. The temperatures
 * of the coming panels are announced to the cache's voigtPass before the first run. At the end its
 * pass counter shows whether grids were in fact taken over, which equal results alone could not
 * tell.
 */
#include "LineListCache.h"
#include "Settings.h"
#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <random>

// The panels of a dispatch share one Voigt pass: every panel's grid must have
// the bits of a run of its own, whether it takes a kept grid or not.
class SharedVoigtPassTest : public QObject
{
    Q_OBJECT

    struct Panel
    {
        std::vector<double> grid; // 1..anzstep
        double integralReduced = 0;
        QStringList log;
        Simulation::Outcome outcome = Simulation::Outcome::Completed;
    };

    QTemporaryDir dir;
    QString listPath;
    QString oldDirectory;

    void writeList(double shift)
    {
        // The fixed seed gives the same energies, weights and strengths on each call, so a call
        // with another shift changes the wavelengths alone. They rise in steps of 20 / 400 = 0.05
        // from 340 + shift to 359.95 + shift.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> energy(15000, 40000), strength(1e4, 1e8);
        std::uniform_int_distribution<int> weight(1, 9);
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "header\ncolumns\n";
        for (int i = 0; i < 400; ++i)
            text += QByteArray::number(340.0 + shift + 20.0 * i / 400, 'f', 6) + ','
                    + QByteArray::number(energy(random)) + ",0," + QByteArray::number(weight(random)) + ','
                    + QByteArray::number(strength(random)) + '\n';
        file.write(text);
    }

    void fill(Settings &settings, const QString &temperature, const QString &scaleFactor) const
    {
        settings.cfalt = "1";
        settings.gammali = "0.01";
        settings.gammagi = "0.02";
        settings.wsa = "342";
        settings.wsz = "358";
        settings.wsd = "0.02";
        settings.square = "0";
        settings.temp = temperature.toStdString();
        settings.file = listPath.toStdString();
        settings.scaleFactor = scaleFactor.toStdString();
        settings.outFile = "run";
        settings.dopplerTemp = "300";
        settings.dopplerMass = "28";
    }

    Panel run(int number, Settings &settings, LineListCache *cache)
    {
        Simulation simulation(number, false);
        simulation.lineListCache = cache;
        Panel panel;
        connect(&simulation, &Simulation::debugPanel, this, [&panel](const QString &line) { panel.log << line; });
        panel.outcome = simulation.runPipeline(&settings).outcome;
        // The simulation ends with this function, so its results are copied out. gridIntensity
        // counts from 1, hence the start at get() + 1, and element 0 of the copy is grid point 1.
        // The null check covers a run that stopped before it had a grid.
        if (simulation.gridIntensity)
            panel.grid.assign(simulation.gridIntensity.get() + 1, simulation.gridIntensity.get() + 1 + simulation.anzstep);
        panel.integralReduced = simulation.integralReduced;
        return panel;
    }

    // Compares bytes, because == would take 0.0 for -0.0. The sizes come first so that memcmp
    // stays inside both buffers, and the empty case is settled before a data() that may be null is
    // passed on.
    static bool sameBits(const Panel &a, const Panel &b)
    {
        return a.grid.size() == b.grid.size()
               && (a.grid.empty() || std::memcmp(a.grid.data(), b.grid.data(), a.grid.size() * sizeof(double)) == 0)
               && std::memcmp(&a.integralReduced, &b.integralReduced, sizeof(double)) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldDirectory = QDir::currentPath();
        QDir::setCurrent(dir.path()); // the panels write their files here
        listPath = dir.filePath("lines.csv");
    }

    // The temporary directory is removed with the test object, and some platforms refuse to delete
    // a directory that is still the current one.
    void cleanupTestCase() { QDir::setCurrent(oldDirectory); }

    void panelsMatchRunsOfTheirOwn_data()
    {
        QTest::addColumn<QStringList>("temperatures");
        QTest::addColumn<QStringList>("scaleFactors");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("listChangesAfterPanel2");
        QTest::addColumn<int>("passes");
        const QStringList four{"3000", "5000", "8000", "12000"};
        const QStringList same{"3", "3", "3", "3"};
        QTest::newRow("four temperatures, one pass") << four << same << true << false << 1;
        QTest::newRow("a repeated temperature") << QStringList{"5000", "5000", "8000", "5000"} << same << true << false << 1;
        // Temperature 0 ends panel 1 early, so panel 2 makes the one pass and panels 3 and 4 take
        // their grids from it.
        QTest::newRow("the first panel stops before its pass")
            << QStringList{"0", "5000", "8000", "12000"} << same << true << false << 1;
        // Panel 2 takes a grid from panel 1's pass. Panel 3 needs a pass for its factor 2, and
        // panel 4, back at factor 3, makes the third because the first pass is no longer used.
        QTest::newRow("another width in panel 3") << four << QStringList{"3", "3", "2", "3"} << true << false << 3;
        QTest::newRow("the list changes after panel 2") << four << same << true << true << 2;
        // The cache is handed over here too, but a pass that was not told of other temperatures
        // serves its own panel alone.
        QTest::newRow("temperatures not announced") << four << same << false << false << 4;
    }

    void panelsMatchRunsOfTheirOwn()
    {
        QFETCH(QStringList, temperatures);
        QFETCH(QStringList, scaleFactors);
        QFETCH(bool, announced);
        QFETCH(bool, listChangesAfterPanel2);
        QFETCH(int, passes);

        writeList(0);
        LineListCache cache;
        if (announced) {
            std::vector<std::string> expected;
            for (const QString &temperature : temperatures)
                expected.push_back(temperature.toStdString());
            cache.voigtPass.expectTemperatures(expected);
        }
        for (int number = 1; number <= 4; ++number) {
            // Rewritten before both runs of panel 3, so they read the same list and a grid kept
            // from the old one would show up as a difference.
            if (listChangesAfterPanel2 && number == 3)
                writeList(0.01);
            Settings settings;
            fill(settings, temperatures[number - 1], scaleFactors[number - 1]);
            const Panel shared = run(number, settings, &cache);
            const Panel alone = run(number, settings, nullptr);
            QCOMPARE(int(shared.outcome), int(alone.outcome));
            QCOMPARE(shared.log, alone.log);
            QVERIFY2(sameBits(shared, alone), qPrintable(QStringLiteral("panel %1").arg(number)));
            // Two runs that both gave nothing would agree as well, so a completed panel has to
            // show a positive integral.
            if (shared.outcome == Simulation::Outcome::Completed)
                QVERIFY(shared.integralReduced > 0);
        }
        // The runs without a cache do not add to this count.
        QCOMPARE(cache.voigtPass.passes(), passes);
    }
};

QTEST_GUILESS_MAIN(SharedVoigtPassTest)
#include "test_shared_voigt_pass.moc"
