/*
 * Runs the simulator with --import-nist and checks both the list it writes and the messages it
 * refuses with. One temporary folder serves all tests: initTestCase puts a plain list there as the
 * input that is no export, the import adds its result, and each refusal compares the folder before
 * and after.
 */
#include "SimProcess.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString exportPath = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/nist-asd/ar-I-II.tsv");

// Cuts off the two heading rows, so that only the lines themselves are compared. A closing line
// end gives split() an empty last part, which goes first: header, columns and one line make four
// parts, then three, and one is left.
QStringList dataLines(const QByteArray &content)
{
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(2);
}

} // namespace

class NistImportRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importsTheChosenSpectrum();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir dir;
};

void NistImportRunnerTest::initTestCase()
{
    QVERIFY(dir.isValid());
    QFile notAnExport(dir.filePath(QStringLiteral("list.csv")));
    QVERIFY(notAnExport.open(QIODevice::WriteOnly));
    notAnExport.write("header\ncolumns\n500.0,20000,1,3,1e6\n");
}

void NistImportRunnerTest::importsTheChosenSpectrum()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    const SimRun run = runSim({"--import-nist", exportPath, "--output", "argon.csv", "--spectrum", "Ar I",
                               "--min-nm", "300", "--max-nm", "1000"},
                              dir.path());
    QVERIFY(run.finished);
    QCOMPARE(run.errText, QString());
    QCOMPARE(run.outLines,
             QStringList{"kept 325 lines, 340.618–978.450 nm; dropped: 1945 other spectrum, 6 no A_ki"});
    QCOMPARE(run.exitCode, 0);

    const QMap<QString, QByteArray> files = filesIn(dir.path());
    QVERIFY(files.contains("argon.csv"));
    QFile example(examplePath("argon-I.csv"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QCOMPARE(dataLines(files.value("argon.csv")), dataLines(example.readAll()));
}

void NistImportRunnerTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("errorParts");

    const QString out = QStringLiteral("--output");
    QTest::newRow("unreadable file") << QStringList{"--import-nist", "missing.tsv", out, "x.csv"} << 2
                                     << QStringList{"Cannot read", "missing.tsv"};
    QTest::newRow("not an export") << QStringList{"--import-nist", "list.csv", out, "x.csv"} << 2
                                   << QStringList{"list.csv", "not a NIST ASD lines export"};
    QTest::newRow("several spectra, none chosen")
        << QStringList{"--import-nist", exportPath, out, "x.csv"} << 2 << QStringList{"Ar I, Ar II", "--spectrum"};
    QTest::newRow("unknown spectrum") << QStringList{"--import-nist", exportPath, out, "x.csv", "--spectrum", "Kr I"}
                                      << 2 << QStringList{"'Kr I'", "Ar I, Ar II"};
    // The 331 are the 325 lines kept by the full import and the 6 without A_ki, so the range is
    // checked before A_ki.
    QTest::newRow("no line left")
        << QStringList{"--import-nist", exportPath, out, "x.csv", "--spectrum", "Ar I", "--max-nm", "300"} << 2
        << QStringList{"No line of Ar I", "331 outside range"};
    QTest::newRow("no output") << QStringList{"--import-nist", exportPath, "--spectrum", "Ar I"} << 2
                               << QStringList{"--output"};
    QTest::newRow("wavelength not a number")
        << QStringList{"--import-nist", exportPath, out, "x.csv", "--min-nm", "blue"} << 2
        << QStringList{"--min-nm", "'blue'"};
    QTest::newRow("import option alone") << QStringList{"--spectrum", "Ar I"} << 2
                                         << QStringList{"--spectrum belongs to --import-nist"};
    // Everything up to the writing is in order, so this is a failed run with exit code 1, not
    // refused input with 2.
    QTest::newRow("output cannot be written")
        << QStringList{"--import-nist", exportPath, out, "no-such-folder/x.csv", "--spectrum", "Ar I"} << 1
        << QStringList{"Cannot write", "no-such-folder/x.csv"};
}

void NistImportRunnerTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, errorParts);
    // Rows that do not name the export still run without it.
    if (arguments.contains(exportPath) && !QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");

    // The folder already holds list.csv and perhaps argon.csv, so it cannot be checked for
    // emptiness; comparing names and contents also catches an existing file that was overwritten.
    const QMap<QString, QByteArray> before = filesIn(dir.path());
    const SimRun run = runSim(arguments, dir.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.errText.startsWith(QStringLiteral("glimmerline-sim: ")));
    for (const QString &part : errorParts)
        QVERIFY2(run.errText.contains(part), qPrintable(run.errText));
    QCOMPARE(run.outLines, QStringList());
    QCOMPARE(filesIn(dir.path()), before);
}

QTEST_GUILESS_MAIN(NistImportRunnerTest)
#include "test_nist_import_runner.moc"
