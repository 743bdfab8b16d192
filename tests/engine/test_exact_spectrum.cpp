#include "LineListCache.h"
#include "Settings.h"
#include "Simulation.h"
#include "SpectrumFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The panels' exact model: lines where the list puts them, areas that do not
// depend on wavelength, and a scale that a hand computation reproduces.
class ExactSpectrumTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString oldDirectory;

    // Equal lines (same energy, weight and strength) at the given wavelengths.
    QString writeList(const QString &name, const QList<double> &wavelengths)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        QByteArray text = "header\ncolumns\n";
        for (double lambda : wavelengths)
            text += QByteArray::number(lambda, 'f', 6) + ",20000,0,3,1e7\n";
        file.write(text);
        return path;
    }

    static void fill(Settings &settings, const QString &list, double begin, double end, double pixel)
    {
        settings.cfalt = "1";
        settings.gammali = "0";
        settings.gammagi = "1";
        settings.wsa = QByteArray::number(begin).toStdString();
        settings.wsz = QByteArray::number(end).toStdString();
        settings.wsd = QByteArray::number(pixel).toStdString();
        settings.square = "0";
        settings.temp = "5000";
        settings.file = list.toStdString();
        settings.scaleFactor = "0";
        settings.outFile = "run";
        settings.dopplerTemp = "300";
        settings.dopplerMass = "14";
    }

    struct Run
    {
        SpectrumFile::Data data;
        QStringList log;
    };

    Run run(Settings &settings, Simulation::Model model, LineListCache *cache = nullptr)
    {
        Simulation simulation(1, false);
        simulation.model = model;
        simulation.lineListCache = cache;
        Run result;
        connect(&simulation, &Simulation::debugPanel, this, [&result](const QString &line) { result.log << line; });
        const Simulation::RunResult outcome = simulation.runPipeline(&settings);
        if (outcome.outcome != Simulation::Outcome::Completed)
            qWarning() << outcome.message;
        result.data = SpectrumFile::read(simulation.spectrumFile);
        return result;
    }

    // Centroid and area (y times the pixel spacing) within lambda +- reach.
    static void moments(const SpectrumFile::Data &data, double lambda, double reach, double &centroid, double &area)
    {
        double sum = 0, weighted = 0;
        for (std::size_t i = 0; i < data.x.size(); ++i)
            if (std::fabs(data.x[i] - lambda) <= reach) {
                sum += data.y[i];
                weighted += data.y[i] * data.x[i];
            }
        centroid = weighted / sum;
        area = sum * (data.x[1] - data.x[0]);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldDirectory = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }

    void cleanupTestCase() { QDir::setCurrent(oldDirectory); }

    // Gaussian 1 nm on 0.1 nm pixels, broadening 1: the exact model centres
    // each line within a tenth of a pixel; the classic pipeline moves them
    // left by 0.05 to 0.09 nm, which is why the exact model is offered.
    void linesStayAtTheirWavelengths_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("tolerance"); // nm
        QTest::addColumn<bool>("within");
        QTest::newRow("exact") << int(Simulation::Model::Exact) << 0.01 << true;
        QTest::newRow("classic") << int(Simulation::Model::Classic) << 0.04 << false;
    }

    void linesStayAtTheirWavelengths()
    {
        QFETCH(int, model);
        QFETCH(double, tolerance);
        QFETCH(bool, within);
        const QList<double> wavelengths{750, 800, 850};
        Settings settings;
        fill(settings, writeList("three.csv", wavelengths), 700, 900, 0.1);
        settings.scaleFactor = "1";
        const Run result = run(settings, Simulation::Model(model));
        QVERIFY(result.data.x.size() > 100);
        for (double lambda : wavelengths) {
            double centroid = 0, area = 0;
            moments(result.data, lambda, 5, centroid, area);
            QVERIFY2((std::fabs(centroid - lambda) < tolerance) == within,
                     qPrintable(QString("line %1 nm centred at %2 nm").arg(lambda).arg(centroid, 0, 'f', 4)));
        }
    }

    // Equal lines at 400 and 800 nm give equal areas in the exact model,
    // each I lambdaC / 200 with I half of 1e9 times the strength.
    void equalLinesGiveEqualAreas()
    {
        Settings settings;
        fill(settings, writeList("two.csv", {400, 800}), 380, 820, 0.1);
        const Run result = run(settings, Simulation::Model::Exact);
        double c400 = 0, a400 = 0, c800 = 0, a800 = 0;
        moments(result.data, 400, 8, c400, a400);
        moments(result.data, 800, 8, c800, a800);
        const double expected = 0.5 * 1e9 * 1e7 * (380 + 820) / 2 / 200;
        QVERIFY2(std::fabs(a400 / expected - 1) < 1e-4, qPrintable(QString::number(a400 / expected, 'g', 6)));
        QVERIFY2(std::fabs(a800 / a400 - 1) < 1e-4, qPrintable(QString::number(a800 / a400, 'g', 6)));
    }

    // One line at a pixel centre: the pixel holds I times the pixel average of
    // a Gaussian of FWHM 1 nm, times lambdaC / 200, with I = 1e9 times the
    // strength for a list of one line (its Boltzmann factor and weight cancel).
    void scaleIsTheHandComputation()
    {
        Settings settings;
        fill(settings, writeList("one.csv", {500}), 490, 512, 0.5);
        const Run result = run(settings, Simulation::Model::Exact);
        QCOMPARE(result.data.x.front(), 490.0);
        QCOMPARE(result.data.x.back(), 512.0);
        const double sigma = 1 / (2 * std::sqrt(2 * std::log(2.0)));
        const double doppler = 500 * 7.1623e-7 * std::sqrt(300.0 / 14);
        const double s = std::hypot(1.0, doppler) * sigma;
        const auto Phi = [s](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
        const double I = 1e9 * 1e7;
        const double scale = 0.5 * (490 + 512) / 200.0;
        for (double offset : {0.0, 0.5, 1.0, 2.0}) {
            const double x = 500 + offset;
            const double expected = I * (Phi(offset + 0.25) - Phi(offset - 0.25)) / 0.5 * scale;
            const std::size_t i = std::size_t(std::lround((x - 490) / 0.5));
            QVERIFY2(std::fabs(result.data.y[i] - expected) < 2e-4 * I * scale,
                     qPrintable(QString("%1 nm: %2 against %3").arg(x).arg(result.data.y[i]).arg(expected)));
        }
    }

    // Panels of one run keep the line responses for the next panel of the
    // same shape; a panel of another temperature, broadening or range gets
    // what a run of its own gives.
    void laterPanelsMatchRunsOfTheirOwn()
    {
        Settings first;
        fill(first, writeList("three.csv", {750, 800, 850}), 700, 900, 0.1);
        first.scaleFactor = "1";
        Settings later;
        fill(later, writeList("three.csv", {750, 800, 850}), 700, 900, 0.1);
        later.scaleFactor = "1";
        LineListCache cache;
        run(first, Simulation::Model::Exact, &cache);
        const auto check = [&](const char *what) {
            const SpectrumFile::Data shared = run(later, Simulation::Model::Exact, &cache).data;
            const SpectrumFile::Data alone = run(later, Simulation::Model::Exact).data;
            QVERIFY2(shared.x == alone.x, what);
            double peak = 0, deviation = 0;
            for (std::size_t i = 0; i < alone.y.size(); ++i) {
                peak = std::max(peak, alone.y[i]);
                deviation = std::max(deviation, std::fabs(shared.y[i] - alone.y[i]));
            }
            QVERIFY2(deviation <= 1e-4 * peak, what);
        };
        later.temp = "12000";
        check("temperature");
        later.scaleFactor = "3";
        check("broadening");
        later.wsa = "700.05";
        check("range");
    }

    // The exact run names its model and leaves no diagnostic table behind.
    void exactRunWritesTheSpectrumOnly()
    {
        for (const char *name : {"faltno111.dat", "faltno.dat", "falt.dat", "PhysBroadening.dat"})
            QFile::remove(name);
        Settings settings;
        fill(settings, writeList("three.csv", {750, 800, 850}), 700, 900, 0.1);
        const Run result = run(settings, Simulation::Model::Exact);
        QVERIFY(result.log.contains("CalculationPanel::simulation_exact() -> Model: exact line shapes"));
        QVERIFY(QFile::exists("run_panel1_5000K.dat"));
        for (const char *name : {"faltno111.dat", "faltno.dat", "falt.dat", "PhysBroadening.dat"})
            QVERIFY2(!QFile::exists(name), name);
        const Run classic = run(settings, Simulation::Model::Classic);
        QVERIFY(!classic.log.join(QLatin1Char(10)).contains("Model: exact"));
        QVERIFY(QFile::exists("faltno111.dat"));
    }
};

QTEST_GUILESS_MAIN(ExactSpectrumTest)
#include "test_exact_spectrum.moc"
