#include "LineListCache.h"
#include "Settings.h"
#include "Simulation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The panels of one run read a line list once: the later panels get the
// first one's table and log lines, unless the file has changed.
class LineListCacheTest : public QObject
{
    Q_OBJECT

    struct Read
    {
        QStringList log;
        std::vector<double> wavenumber, strength;
        QString error;
    };

    QTemporaryDir dir;
    QString path;

    void writeList(const QByteArray &rows)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("header\ncolumns\n" + rows);
    }

    Read read(LineListCache *cache)
    {
        Settings settings;
        settings.file = path.toStdString();
        Simulation simulation(1, false);
        simulation.settings = &settings;
        simulation.lineListCache = cache;
        simulation.clearLineTable();
        Read result;
        connect(&simulation, &Simulation::debugPanel, this, [&result](const QString &line) { result.log << line; });
        try {
            simulation.simulation_readFile();
        } catch (const QString &message) {
            result.error = message;
        }
        result.wavenumber = simulation.lineWavenumber;
        result.strength = simulation.lineStrength;
        return result;
    }

    static void compare(const Read &a, const Read &b)
    {
        QCOMPARE(a.log, b.log);
        QCOMPARE(a.wavenumber, b.wavenumber);
        QCOMPARE(a.strength, b.strength);
        QCOMPARE(a.error, b.error);
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        path = dir.filePath("lines.csv");
        // Out of order on purpose: the sorted table and its log line must
        // come back too.
        writeList("420.5,1000,0,3,2.5e6\n\n410.25,2000,1,5,1e7\n415,1500,2,1,3e5\n");
    }

    void laterPanelsGetTheSameTableAndLog()
    {
        LineListCache cache;
        const Read first = read(&cache);
        QVERIFY(first.error.isEmpty());
        QVERIFY(first.log.contains("CalculationPanel::simulation_readFile() -> Lines sorted by wavelength"));
        QVERIFY(cache.find(path));

        compare(read(&cache), first);
        compare(read(nullptr), first);
    }

    void aChangedFileIsReadAgain()
    {
        LineListCache cache;
        read(&cache);
        // The same size, only a digit changed.
        writeList("420.5,1000,0,3,2.5e6\n\n410.25,2000,1,5,1e7\n415,1500,2,1,4e5\n");
        const Read second = read(&cache);
        QVERIFY(second.log.contains("400000"));
        compare(second, read(nullptr));
    }

    void aFailedReadKeepsNothing()
    {
        writeList("420.5,1000,0,3,2.5e6\nnot a line\n");
        LineListCache cache;
        const Read first = read(&cache);
        QVERIFY(!first.error.isEmpty());
        QVERIFY(!cache.find(path));
        compare(read(&cache), first);
    }
};

QTEST_GUILESS_MAIN(LineListCacheTest)
#include "test_line_list_cache.moc"
