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
        QByteArray text; // the log as a runner writes it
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

    // blocks: a receiver that takes many lines at once, as the runner does.
    Read read(LineListCache *cache, bool blocks = false)
    {
        Settings settings;
        settings.file = path.toStdString();
        Simulation simulation(1, false);
        simulation.settings = &settings;
        simulation.lineListCache = cache;
        simulation.clearLineTable();
        Read result;
        connect(&simulation, &Simulation::debugPanel, this, [&result](const QString &line) {
            result.log << line;
            result.text += line.toUtf8() + '\n';
        });
        if (blocks) {
            connect(&simulation, &Simulation::debugPanelLines, this, [&result](const LogBlock &lines) {
                for (int i = 0; i < lines.count(); ++i)
                    result.log << lines.line(i);
                result.text += lines.text();
            });
        }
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
        QCOMPARE(a.text, b.text);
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

    // Many lines at once give the same log, also for a name with a line
    // feed in it and for a read that stops at a bad line.
    void blocksOfLinesGiveTheSameLog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("plain") << "lines.csv" << QByteArray("420.5,1000,0,3,2.5e6\n410.25,2000,1,5,1e7\n415,1,2,1,3\n");
        QTest::newRow("a line feed in the name") << "two\nlines.csv" << QByteArray("420.5,1000,0,3,2.5e6\n410,1,1,5,1e7\n");
        QTest::newRow("stops at a bad line") << "lines.csv" << QByteArray("420.5,1000,0,3,2.5e6\n\xff bad\n");
    }

    void blocksOfLinesGiveTheSameLog()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, rows);
        path = dir.filePath(name);
        writeList(rows);
        const Read perLine = read(nullptr);
        // The first data line's strength is logged, also before an error.
        QVERIFY(perLine.log.contains("2.5e+06"));
        LineListCache cache;
        compare(read(&cache, true), perLine);
        compare(read(&cache, true), perLine); // from the table kept
        compare(read(&cache, false), perLine);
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
