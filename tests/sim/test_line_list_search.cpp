/*
 * Runs the simulator executable as a child process and checks which folder answers when a line
 * list is given by bare name. firstFolderWins plants lists in chosen folders and reads the
 * tab-separated listing back; the other tests start a fit and refused runs against the shared
 * data. run() is the one way to the executable and points its environment and working directory
 * into a temporary folder. That folder and the installed one outlive a single row, so leftovers
 * reach the next unless removed.
 */
#include "SimProcess.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// Line lists found by name in the line-list folders, first folder first:
// --line-list-path, GLIMMERLINE_LINE_LISTS, the user's data folder, the
// installed one.
class LineListSearchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The installed folder as the runner in the build tree sees it.
    const QString installed = QStringLiteral(GLIMMERLINE_BINARY_DIR "/share/glimmerline/line-lists");
    // Lies beside the source tree, not in it, so a checkout alone may lack it; the tests that read
    // it skip when NOBX.db is missing.
    const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data");

    QString folder(const QString &name) const { return dir.filePath(name); }

    // A list named lamp whose source line says where it lies.
    static bool writeLamp(const QString &folder)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath("lamp.csv"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Two lines of one species at 500 and 510, which the listing must sum up as 2 lines and
        // 500.000-510.000.
        file.write("lamp in " + QFileInfo(folder).fileName().toUtf8() + "\ncolumns\n500,1000,1,3,1e6,Xx I\n510,2000,2,5,2e6,Xx I\n");
        return true;
    }

    // A time-out or a failed start returns the SimRun as constructed, without exit code or output,
    // so callers check finished before anything else.
    SimRun run(const QStringList &arguments, const QString &environmentFolders)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GLIMMERLINE_LINE_LISTS", environmentFolders);
        // Moves the user's data folder into the temporary one; firstFolderWins plants its user
        // list under user-data to match.
        environment.insert("XDG_DATA_HOME", folder("user-data"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), arguments);
        SimRun result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.outLines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        result.errText = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    // The installed folder is in the build tree, where no QTemporaryDir removes it; a lamp left
    // there would turn up in later runs of the built simulator.
    void cleanupTestCase() { QDir(installed).removeRecursively(); }

    // Each row: the folders that hold a lamp list; the first in search
    // order must be the one listed.
    void firstFolderWins_data()
    {
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<QString>("winner");
        QTest::newRow("all four") << QStringList{"given", "environment", "user", "installed"} << "given";
        // Leaves the first given folder absent, so the search must pass over it and go on to the
        // second.
        QTest::newRow("second given folder") << QStringList{"given2", "environment", "user"} << "given2";
        QTest::newRow("environment over user") << QStringList{"environment2", "user", "installed"} << "environment2";
        QTest::newRow("user over installed") << QStringList{"user", "installed"} << "user";
        QTest::newRow("installed alone") << QStringList{"installed"} << "installed";
    }
    void firstFolderWins()
    {
        QFETCH(QStringList, holders);
        QFETCH(QString, winner);
        const QMap<QString, QString> folders{{"given", folder("given")},
                                             {"given2", folder("given2")},
                                             {"environment", folder("environment")},
                                             {"environment2", folder("environment2")},
                                             {"user", folder("user-data/glimmerline/line-lists")},
                                             {"installed", installed}};
        // The folders persist from row to row: the lamp in given from the first row would win
        // every later one if it stayed.
        for (const QString &path : folders)
            QDir(path).removeRecursively();
        for (const QString &holder : holders)
            QVERIFY(writeLamp(folders[holder]));
        const QStringList arguments{"--line-lists", "--line-list-path", folders["given"], "--line-list-path",
                                    folders["given2"]};
        const SimRun listing = run(arguments, folders["environment"] + ":" + folders["environment2"]);
        QVERIFY(listing.finished);
        QCOMPARE(listing.exitCode, 0);
        // With four lamps planted there is still one entry: a name found in an earlier folder
        // hides the later ones.
        QCOMPARE(listing.outLines.size(), 2); // the header and one lamp
        const QStringList fields = listing.outLines[1].split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[0], QStringLiteral("lamp"));
        QCOMPARE(fields[1], QStringLiteral("Xx I"));
        QCOMPARE(fields[2], QStringLiteral("500.000-510.000"));
        QCOMPARE(fields[3], QStringLiteral("2"));
        // The path is what tells the user's folder from the installed one: both end in line-lists,
        // so their source lines read the same.
        QCOMPARE(fields[4], QDir(folders[winner]).filePath("lamp.csv"));
        QCOMPARE(fields[5], "lamp in " + QFileInfo(folders[winner]).fileName());
    }

    // A fit names its lists by stem, a database among them; the summary says
    // what the database left out.
    void fitNamesListsByStem()
    {
        if (!QFileInfo::exists(dataDir + "/molecules/NOBX.db"))
            QSKIP("the shared data are not beside the project");
        // The lists are named without folder or extension. --vary refers to the argon list by its
        // stem and to the database by the name no, set with name=no.
        const QStringList fit{"--run-name", "stem", "--lorentzian", "0.01", "--gaussian", "0.1", "--square", "0",
                              "--scale-factor", "1", "--temperature", "5000", "--fit",
                              QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I-measured.csv"),
                              "--input", "argon-I", "--species", "NOBX,name=no", "--begin", "400", "--end", "430",
                              "--vary", "argon-I.scale,no.scale,baseline"};
        const SimRun byName = run(fit, dataDir + ":" + dataDir + "/molecules");
        QVERIFY(byName.finished);
        // The count belongs to the shared NOBX.db as it stands; another edition of the database
        // changes it.
        QVERIFY2(byName.errText.contains("NOBX.db: left out 132 duplicate rows"), qPrintable(byName.errText));
        QFile json(dir.filePath("stem_fit.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QByteArray report = json.readAll();
        QVERIFY(report.contains(QFile::encodeName(dataDir + "/argon-I.csv")));
        QVERIFY(report.contains(QFile::encodeName(dataDir + "/molecules/NOBX.db")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown name in a fit")
            << QStringList{"--input", "nowhere", "--run-name", "x", "--lorentzian", "0.01", "--gaussian", "0.1",
                           "--square", "0", "--scale-factor", "1", "--temperature", "5000", "--fit",
                           QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I-measured.csv")}
            << "Cannot read the line list nowhere";
        // Here the name is found, and the kind of file is what gets refused: without --fit the run
        // is a simulation.
        QTest::newRow("database to a simulation")
            << QStringList{"--input", "NOBX", "--run-name", "x", "--begin", "300", "--end", "400", "--pixel-width",
                           "0.02", "--lorentzian", "0.01", "--gaussian", "0.02", "--square", "0.02", "--scale-factor",
                           "1", "--temperature", "3000"}
            << "NOBX.db is a line database; a simulation reads line lists in text form";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        if (!QFileInfo::exists(dataDir + "/molecules/NOBX.db"))
            QSKIP("the shared data are not beside the project");
        const QString output = folder("refused");
        QDir().mkpath(output);
        const SimRun refused = run(arguments << "--line-list-path" << dataDir + "/molecules", QString());
        QVERIFY(refused.finished);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errText.contains(message), qPrintable(refused.errText));
        QVERIFY(!QFile::exists(dir.filePath("x_panel1_3000K.dat")));
        // Both rows use the run name x, so a file beginning with x would be their output. The
        // folder is shared, so no other test may leave such a name in it.
        QVERIFY(!QDir(dir.path()).entryList({"x*"}).size());
    }
};

QTEST_GUILESS_MAIN(LineListSearchTest)
#include "test_line_list_search.moc"
