/*
 * Runs the simulator as a separate process on bad input, on failing writes and alongside a second
 * run, then judges it by its error text, exit code and the files in a temporary directory.
 * Expected messages are compared in full, so their wording and the number of repeats are part of
 * what is tested. The write tests take a snapshot of the directory from good runs and compare
 * later contents with it byte by byte. Helpers build a small line list and a base argument list,
 * which the data rows then override.
 */
#include "SimProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Hostile inputs through the runner: each stops the run with a message that
// names what is wrong, and no file it leaves behind holds a number that is
// not finite; a failed write leaves the previous files as they were.
namespace {

const QByteArray header = "Test lines\nwavelength, energy, index, weight, strength\n";

// Three lines in 300-400 nm; the middle one (text line 4) is replaced per case.
QByteArray lineList(const QByteArray &middleLine)
{
    return header + "310,1000,1,3,0.5\n" + middleLine + "\n390,0,3,1,1\n";
}

QStringList arguments(const QString &input)
{
    // A single temperature is given here, so errors found after the temperature is looked at are
    // expected once, not four times.
    return rangeArguments(input) + QStringList{QStringLiteral("--temperature"), QStringLiteral("3000")};
}

// Files whose text holds nan or inf anywhere.
QStringList filesWithNonFiniteNumbers(const QMap<QString, QByteArray> &files)
{
    QStringList names;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Lower-casing catches spellings such as NaN and INF. The match is on plain substrings, so
        // a word containing "inf" would count as well.
        const QByteArray lower = it.value().toLower();
        if (lower.contains("nan") || lower.contains("inf"))
            names << it.key();
    }
    return names;
}

// The name follows from the run name, the first panel and the 3000 K set in arguments(). It must
// change along with them.
const QString spectrum = QStringLiteral("run1_panel1_3000K.dat");

} // namespace

class TestHostileInputs : public QObject
{
    Q_OBJECT

private slots:
    void namedErrors_data();
    void namedErrors();
    void failedWritesKeepOldFiles_data();
    void failedWritesKeepOldFiles();
    void concurrentRunsLeaveWholeFiles();
};

// Rows vary either the middle line or the options. In the over-long row, "350,2000,2,5," has 13
// characters and is followed by 1048576 - 12 digits, which makes 1048577 bytes: one more than the
// limit, so the row tests the boundary itself.
void TestHostileInputs::namedErrors_data()
{
    QTest::addColumn<QByteArray>("middleLine");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("message");
    // How many times the message is expected on standard error: 4 when reading the line list
    // fails, since that happens for every panel, and 1 when the failure comes later and meets only
    // the panel with a temperature.
    QTest::addColumn<int>("failedPanels"); // the line list is read before the temperature is looked at

    // Ends in a newline because the energy rows expect two lines from one failure: this general
    // one, then the one naming the line.
    const QString population = QStringLiteral("The line weights give no population at this temperature!\n");
    QTest::newRow("strength 1e300")
        << QByteArray("350,2000,2,5,1e300") << QStringList()
        << "Line 4 of the input file gives a non-finite intensity (strength 1e+300, energy 2000)." << 1;
    QTest::newRow("strength inf") << QByteArray("350,2000,2,5,inf") << QStringList()
                                  << "Line 4 of the input file gives a non-finite intensity (strength inf, energy 2000)." << 1;
    QTest::newRow("strength nan") << QByteArray("350,2000,2,5,nan") << QStringList()
                                  << "Line 4 of the input file gives a non-finite intensity (strength nan, energy 2000)." << 1;
    QTest::newRow("energy nan") << QByteArray("350,nan,2,5,1") << QStringList()
                                << population + "Line 4 of the input file has the energy nan." << 1;
    QTest::newRow("energy -1e308") << QByteArray("350,-1e308,2,5,1") << QStringList()
                                   << population + "Line 4 of the input file has the energy -1e+308." << 1;
    const QString unsampled = QStringLiteral("The apparatus profile cannot be sampled at a wavelength step of "
                                             "0.0239885 nm: check the Gaussian and Lorentzian widths.");
    QTest::newRow("Gaussian 1e-300") << QByteArray("350,2000,2,5,1") << QStringList{"--gaussian", "1e-300"}
                                     << unsampled << 1;
    QTest::newRow("Gaussian 1e308") << QByteArray("350,2000,2,5,1") << QStringList{"--gaussian", "1e308"}
                                    << unsampled << 1;
    QTest::newRow("Doppler mass 1e-300") << QByteArray("350,2000,2,5,1") << QStringList{"--doppler-mass", "1e-300"}
                                         << "Doppler mass 1e-300 amu gives no usable line width." << 1;
    QTest::newRow("Doppler temperature 1e308")
        << QByteArray("350,2000,2,5,1") << QStringList{"--doppler-temp", "1e308"}
        << "Doppler temperature 1e+308 K gives no usable line width." << 1;
    QTest::newRow("square 1e6") << QByteArray("350,2000,2,5,1") << QStringList{"--square", "1e6"}
                                << "Square Width [nm] is wider than the wavelength range." << 1;
    // Shared by three kinds of bad weight: negative, fractional, and whole but too large.
    // 99999999999 is above 2147483647, the largest 32-bit signed value.
    const QString weight = QStringLiteral("Line 4 of the input file: the weight must be a positive whole number.");
    QTest::newRow("weight -1") << QByteArray("350,2000,2,-1,1") << QStringList() << weight << 4;
    QTest::newRow("weight 3.5") << QByteArray("350,2000,2,3.5,1") << QStringList() << weight << 4;
    QTest::newRow("weight 99999999999") << QByteArray("350,2000,2,99999999999,1") << QStringList() << weight << 4;
    QTest::newRow("strength -1") << QByteArray("350,2000,2,5,-1") << QStringList()
                                 << "Line 4 of the input file: the strength must not be negative." << 4;
    // %1 stands for the line list's path.
    QTest::newRow("line of 1 MiB and a byte") << "350,2000,2,5," + QByteArray((1 << 20) - 12, '1')
                                              << QStringList() << "Line 4 of %1 is longer than 1 MiB." << 4;
    // /dev/zero has neither a newline nor an end, so the run can finish only if reading stops at
    // the length limit. The line list written for this row is not the input.
    QTest::newRow("input /dev/zero") << QByteArray("350,2000,2,5,1") << QStringList{"--input", "/dev/zero"}
                                     << "Line 1 of /dev/zero is longer than 1 MiB." << 4;
    QTest::newRow("square 1e300") << QByteArray("350,2000,2,5,1") << QStringList{"--square", "1e300"}
                                  << "Square Width [nm] is wider than the wavelength range." << 1;
}

void TestHostileInputs::namedErrors()
{
    QFETCH(QByteArray, middleLine);
    QFETCH(QStringList, overrides);
    QFETCH(QString, message);
    QFETCH(int, failedPanels);
    QTemporaryDir directory;
    const QString input = directory.filePath(QStringLiteral("lines.csv"));
    writeTextFile(input, lineList(middleLine));

    const SimRun run = runSim(with(arguments(input), overrides), directory.path());

    QVERIFY(run.finished);
    // arg() is called only when there is a %1 to fill, as Qt prints a warning for a string without
    // one. The newline is added before repeating, so a weight error is expected as four complete
    // lines.
    QCOMPARE(run.errText, QString((message.contains("%1") ? message.arg(input) : message) + '\n').repeated(failedPanels));
    QCOMPARE(run.exitCode, 1);
    QMap<QString, QByteArray> files = filesIn(directory.path());
    // The input lies in the output directory and holds "nan" or "inf" itself in some rows, which
    // would trip the check below.
    files.remove(QStringLiteral("lines.csv"));
    QVERIFY(!files.contains(spectrum));
    QCOMPARE(filesWithNonFiniteNumbers(files), QStringList());
}

void TestHostileInputs::failedWritesKeepOldFiles_data()
{
    QTest::addColumn<QString>("shellPrefix"); // run through /bin/sh when set
    QTest::addColumn<QString>("linkedToFull"); // a file name made a link to /dev/full
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("diagnosticFilesKept"); // false: rewritten by the stages before the failure

    QTest::newRow("one pixel") << QString() << QString() << QStringList{"--pixel-width", "200"}
                               << "Could not generate run1!\nTry changing wavelength limits." << false;
    // Opening /dev/full works but writing to it fails as if the disk were full, so this reaches
    // the error path for writes rather than the one for opening.
    QTest::newRow("spectrum linked to /dev/full") << QString() << spectrum << QStringList()
                                                  << "Could not write run1_panel1_3000K.dat!" << false;
    QTest::newRow("diagnostic file linked to /dev/full") << QString() << "falt.dat" << QStringList()
                                                         << "Could not write falt.dat!" << true;
    // 20 blocks of 512 bytes: the line table fits, the grid does not.
    QTest::newRow("file size limit") << QString("ulimit -f 20; exec \"$0\" \"$@\"") << QString() << QStringList()
                                     << "Could not write falt.dat!" << true;
}

// A good run first; then a run that fails while writing must leave every
// file of the first run as it was, and no temporary file.
void TestHostileInputs::failedWritesKeepOldFiles()
{
    QFETCH(QString, shellPrefix);
    QFETCH(QString, linkedToFull);
    QFETCH(QStringList, overrides);
    QFETCH(QString, message);
    QFETCH(bool, diagnosticFilesKept);
    QTemporaryDir directory;
    const QString input = examplePath("argon-I.csv");

    const SimRun good = runSim(arguments(input), directory.path());
    QCOMPARE(good.exitCode, 0);
    const QMap<QString, QByteArray> before = filesIn(directory.path());
    // Shows that the first run left a real spectrum to protect, and one far above the 10240 bytes
    // that the size limit row allows.
    QVERIFY(before.value(spectrum).size() > 75000);
    if (!linkedToFull.isEmpty()) {
        // The good file has to go first, because QFile::link() does not replace an existing name.
        // Its contents remain in the snapshot.
        QVERIFY(QFile::remove(directory.filePath(linkedToFull)));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), directory.filePath(linkedToFull)));
    }

    // The different Gaussian width makes the second run's results differ from the first's. With
    // identical settings, an overwritten file could pass for an untouched one.
    const QStringList second = with(arguments(input), overrides + QStringList{"--gaussian", "0.05"});
    SimRun failed;
    if (shellPrefix.isEmpty()) {
        failed = runSim(second, directory.path());
    } else {
        QProcess process;
        process.setWorkingDirectory(directory.path());
        // With -c, the word after the script becomes $0 and the rest become "$@", so the script
        // starts the simulator with the same arguments as runSim() would get. exec replaces the
        // shell, so the limit carries over and the exit status read below is the simulator's own.
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", shellPrefix, QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE)} + second);
        QVERIFY(process.waitForFinished(240000));
        // Going over a file size limit raises SIGXFSZ, which kills a process by default. That
        // would show up as a crash exit, so this also requires the simulator to survive the signal
        // and report the error itself.
        failed.finished = process.exitStatus() == QProcess::NormalExit;
        failed.exitCode = process.exitCode();
        failed.errText = QString::fromUtf8(process.readAllStandardError());
    }

    QVERIFY(failed.finished);
    QCOMPARE(failed.errText, message + '\n');
    QCOMPARE(failed.exitCode, 1);
    if (!linkedToFull.isEmpty()) {
        // Still the link: nothing replaced it. Reading it would never end.
        QCOMPARE(QFileInfo(directory.filePath(linkedToFull)).symLinkTarget(), QStringLiteral("/dev/full"));
        // Removed before filesIn() reads the directory, for the reason given above.
        QVERIFY(QFile::remove(directory.filePath(linkedToFull)));
    }
    QMap<QString, QByteArray> after = filesIn(directory.path());
    // Puts the old contents back under the linked name so that the key lists can match. For that
    // file the link target check above is the actual test; the comparisons below cover the others.
    if (!linkedToFull.isEmpty())
        after.insert(linkedToFull, before.value(linkedToFull));
    // Catches a lost file as well as a temporary one left behind.
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after.value(spectrum) == before.value(spectrum));
    // When the failure comes after the diagnostic files were rewritten, they rightly hold
    // second-run data, and the spectrum alone is compared.
    if (diagnosticFilesKept) {
        for (const QString &name : before.keys())
            QVERIFY2(after.value(name) == before.value(name), qPrintable(name + " changed"));
    }
}

// Two runs at the same time in one directory with the same run name: every
// file must be the whole file of one of them, never rows of both.
void TestHostileInputs::concurrentRunsLeaveWholeFiles()
{
    // These follow the 3000 already added by arguments(), giving 3000, 3000, 5000 and 8000. More
    // panels mean more files for the two runs to collide on.
    const QStringList temperatures{"--temperature", "3000", "--temperature", "5000", "--temperature", "8000"};
    const QStringList first = arguments(examplePath("argon-I.csv")) + temperatures;
    // Width and scale change the contents but not the file names, so the runs compete for the same
    // files and each result can still be traced to its run.
    const QStringList second = with(first, {"--gaussian", "0.05", "--scale-factor", "2"});

    // Each run is first made alone to get the whole files that the shared directory is measured
    // against.
    QTemporaryDir firstAlone;
    QTemporaryDir secondAlone;
    QCOMPARE(runSim(first, firstAlone.path()).exitCode, 0);
    QCOMPARE(runSim(second, secondAlone.path()).exitCode, 0);
    const QMap<QString, QByteArray> firstFiles = filesIn(firstAlone.path());
    const QMap<QString, QByteArray> secondFiles = filesIn(secondAlone.path());
    QCOMPARE(firstFiles.keys(), secondFiles.keys());

    // Kept across the rounds, so rounds two and three replace existing files while the first
    // creates them.
    QTemporaryDir shared;
    for (int round = 0; round < 3; ++round) {
        QProcess a;
        QProcess b;
        for (QProcess *process : {&a, &b}) {
            process->setWorkingDirectory(shared.path());
            process->setStandardOutputFile(QProcess::nullDevice());
        }
        // start() does not wait for the process to end, so both simulators are under way before
        // the first wait.
        a.start(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), first);
        b.start(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), second);
        QVERIFY(a.waitForFinished(240000) && b.waitForFinished(240000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        const QMap<QString, QByteArray> files = filesIn(shared.path());
        // Equal names mean that neither run lost a file or left a temporary one.
        QCOMPARE(files.keys(), firstFiles.keys());
        // The choice is made per file: one may come from the first run and the next from the
        // second. Only a mixture within a single file fails.
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY2(it.value() == firstFiles.value(it.key()) || it.value() == secondFiles.value(it.key()),
                     qPrintable(it.key() + " is torn"));
    }
}

// The tests only start processes and read files, so no display is needed.
QTEST_GUILESS_MAIN(TestHostileInputs)
#include "test_hostile_inputs.moc"
