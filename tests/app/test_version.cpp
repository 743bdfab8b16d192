// Both programs answer --version with the one version the build carries,
// without needing a display or any other argument.

#include "GlimmerlineVersion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs a slot whose name ends in _data first and then calls its namesake once per row.
// Each test starts a built program as a child process and judges it only by how it ends and what
// it writes.
class VersionTest : public QObject
{
    Q_OBJECT

private slots:
    void programsReportTheBuildVersion_data()
    {
        QTest::addColumn<QString>("program");
        // QFETCH looks a column up by this name and type, so both must agree with the fetching
        // test.
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop program") << QString(GLIMMERLINE_DESKTOP_EXECUTABLE) << "glimmerline";
        QTest::newRow("runner") << QString(GLIMMERLINE_SIM_EXECUTABLE) << "glimmerline-sim";
    }

    void programsReportTheBuildVersion()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: the answer must come before any window exists.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // An inherited platform choice such as offscreen would let the desktop program start its
        // GUI without a display, and the row would then prove nothing. The rest of the environment
        // stays, so the child finds its libraries as usual.
        environment.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(environment);
        process.start(program, {"--version"});
        // This also returns false when the program could not be started at all; the error string
        // then tells that case from a time-out.
        QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
        // The exit code means something only after a normal exit, so the status is compared first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The whole output is compared, newline included, so one extra line on standard output
        // fails the row.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QString("%1 %2\n").arg(name, glimmerlineVersion));
        // Three groups of digits and nothing else: 1.20.3 passes, while 1.20 and 1.20.3-rc1 do
        // not.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(glimmerlineVersion).hasMatch());
    }

    // --help prints the usage and ends, with or without a display.
    void helpPrintsUsageAndEnds_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withDisplay");
        QTest::newRow("desktop program, no display") << QString(GLIMMERLINE_DESKTOP_EXECUTABLE) << false;
        QTest::newRow("desktop program, offscreen display") << QString(GLIMMERLINE_DESKTOP_EXECUTABLE) << true;
        QTest::newRow("runner, no display") << QString(GLIMMERLINE_SIM_EXECUTABLE) << false;
    }

    void helpPrintsUsageAndEnds()
    {
        QFETCH(QString, program);
        QFETCH(bool, withDisplay);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        // The offscreen platform draws into memory, so this row gives the desktop program a
        // working display on a machine that has none.
        if (withDisplay)
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(program, {"--help"});
        // With a display and the option ignored, the window would wait for
        // its about box: the time-out catches that.
        QVERIFY2(process.waitForFinished(30000), "did not end on --help");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString usage = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(usage.startsWith("Usage: "), qPrintable(usage));
        QVERIFY2(usage.contains("--version"), qPrintable(usage));
    }

    // A temperature the runner cannot read is a usage error naming the
    // option, not a panel skipped in silence.
    void runnerRefusesATemperatureThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<bool>("refused");
        QTest::newRow("letters") << "abc" << true;
        // This row and the next begin with a readable number, so they are refused only if the
        // whole text has to be one.
        QTest::newRow("trailing letter") << "5000i" << true;
        QTest::newRow("decimal comma") << "5000,5" << true;
        // Zero, a negative value and inf all convert to a double; refusing them takes a check of
        // the value, not just of the conversion.
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("negative") << "-300" << true;
        QTest::newRow("infinite") << "inf" << true;
        QTest::newRow("empty leaves the panel out") << "" << false;
        QTest::newRow("a number") << "5000.5" << false;
    }

    void runnerRefusesATemperatureThatIsNoNumber()
    {
        QFETCH(QString, temperature);
        QFETCH(bool, refused);

        // The run gets a directory of its own, so whatever it writes under the relative name "run"
        // disappears with the object.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess process;
        process.setWorkingDirectory(work.path());
        // A range with no line of the list: a run that starts ends at once.
        process.start(GLIMMERLINE_SIM_EXECUTABLE,
                      {"--wavenumber", "1", "--lorentzian", "0.01", "--gaussian", "0.05", "--begin", "750",
                       "--end", "751", "--pixel-width", "0.02", "--square", "0", "--scale-factor", "1",
                       "--input", GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv", "--run-name", "run",
                       "--quiet", "--temperature", "4000", "--temperature", temperature});
        QVERIFY(process.waitForFinished(60000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        if (refused) {
            // Exit code 2 marks the usage error. The message must also quote the refused text,
            // "5000i" for example; the 4000 before it is valid, so naming the option alone would
            // not show which value was meant.
            QCOMPARE(process.exitCode(), 2);
            QVERIFY2(errors.contains("--temperature") && errors.contains("\"" + temperature + "\""),
                     qPrintable(errors));
        } else {
            // Only the usage error is ruled out here: the range holds no line, so an accepted run
            // may still end with another code.
            QVERIFY2(process.exitCode() != 2, qPrintable(errors));
        }
    }

    // The runner says on standard error when it widens the camera pixel;
    // its log on standard output stays as it was.
    void runnerTellsOfAWidenedPixel_data()
    {
        QTest::addColumn<QString>("pixelWidth");
        QTest::addColumn<bool>("widened");
        QTest::newRow("finer than the grid") << "0.0001" << true;
        QTest::newRow("coarser than the grid") << "0.5" << false;
    }

    void runnerTellsOfAWidenedPixel()
    {
        QFETCH(QString, pixelWidth);
        QFETCH(bool, widened);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.start(GLIMMERLINE_SIM_EXECUTABLE,
                      {"--wavenumber", "1", "--lorentzian", "0.01", "--gaussian", "0.05", "--begin", "750",
                       "--end", "765", "--pixel-width", pixelWidth, "--square", "0", "--scale-factor", "1",
                       "--input", GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv", "--run-name", "run",
                       "--temperature", "4000", "--temperature", "8000"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        const QString log = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY(!log.contains("finer than the simulation grid"));
        // Without widening, standard error must be completely empty, not merely free of this
        // message.
        if (!widened) {
            QCOMPARE(errors, QString());
            return;
        }
        // Once for the run, not once per panel.
        const QStringList lines = errors.split('\n', Qt::SkipEmptyParts);
        // The two temperatures make two panels, so a message sent per panel would give two lines
        // here.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("The camera pixel width " + pixelWidth
                                     + " nm is finer than the simulation grid: the spectrum has pixels of "),
                 qPrintable(lines[0]));
    }
};

// The guiless main creates a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(VersionTest)
#include "test_version.moc"
