/*
 * Drives the simulator executable from outside and checks exit codes, both output channels and the
 * files left behind. Most tests take the argon arguments, add or remove options, run them through
 * runSim in a fresh temporary directory and compare what comes back. Three exit codes matter: 2
 * for input refused before any panel starts, 1 for a run in which a panel or the shift comparison
 * fails, 0 otherwise. A main run starts four panels one after another, with or without
 * temperatures, and the counts of the running line rest on that.
 */
#include "SimProcess.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Both texts are compared as whole output lines, so they must match the simulator's log to the
// letter; only the error line has brackets after the method name.
const QString runningLine = QStringLiteral("CalculationPanel::runSimulation -> Running simulation");
const QString errorLine = QStringLiteral("CalculationPanel::runSimulation() -> Error encountered.");

// Argon from 300 to 400 nm; temperatures are added per test.
QStringList argonArguments()
{
    return rangeArguments(examplePath("argon-I.csv"));
}

// Removes the first occurrence of an option together with the value after it: --begin 300 --end
// 400 without --begin leaves --end 400. An absent option leaves the list unchanged; an option at
// the very end, without a value, must not be passed.
QStringList withoutOption(QStringList arguments, const QString &option)
{
    const int at = arguments.indexOf(option);
    if (at >= 0)
        arguments.remove(at, 2);
    return arguments;
}

// A spectrum file as the test reads it: the header line and the pairs.
struct SpectrumFile
{
    // A file that cannot be opened leaves the header and both lists empty; there is no error flag.
    explicit SpectrumFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        header = file.readLine().trimmed();
        while (!file.atEnd()) {
            // simplified() turns runs of blanks and tabs into one space, so columns of varying
            // width still split into two fields. Lines with another number of fields are passed
            // over, which keeps x and y the same length.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() == 2) {
                x << fields[0].toDouble();
                y << fields[1].toDouble();
            }
        }
    }
    // Zero for an empty file, where max_element would return an end iterator that must not be
    // read.
    double peak() const { return y.isEmpty() ? 0.0 : *std::max_element(y.begin(), y.end()); }

    QByteArray header;
    QList<double> x, y;
};

// The pattern matches the fixed run name run1 and leaves diagnostic tables such as falt.dat out.
// Sorting by name puts panels before shifts, and expected lists must be written in that order.
QStringList spectrumFiles(const QString &directory)
{
    return QDir(directory).entryList({QStringLiteral("run1_*K.dat")}, QDir::Files, QDir::Name);
}

} // namespace

class TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void helpListsTheOptions();
    void temperaturesAreFormedLikeTheForm_data();
    void temperaturesAreFormedLikeTheForm();
    void commandLineNumbersIgnoreTheLocale();
    void failedRunsReportOnStandardError_data();
    void failedRunsReportOnStandardError();
    void quietKeepsOnlyErrors_data();
    void quietKeepsOnlyErrors();
    void configFileFillsFieldsAndOptionsWin_data();
    void configFileFillsFieldsAndOptionsWin();
    void configFileGapsStayEmpty_data();
    void configFileGapsStayEmpty();
    void shiftsRunSixShiftedPanels();
    void shiftsNeedASpectrum_data();
    void shiftsNeedASpectrum();
    void exactModelWritesSpectraOnly();
};

void TestRunner::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("notNamed");

    const QStringList full = argonArguments() + QStringList{"--temperature", "3000"};
    QTest::newRow("unknown option") << (full + QStringList{"--bogus"}) << "bogus" << "";
    QTest::newRow("value missing at the end") << (full + QStringList{"--end"}) << "end" << "";
    QTest::newRow("stray argument") << (full + QStringList{"stray"}) << "stray" << "";
    QTest::newRow("empty wavenumber flag") << (full + QStringList{"--wavenumber", ""}) << "--wavenumber" << "";
    for (const char *option : {"--lorentzian", "--gaussian", "--begin", "--end", "--pixel-width", "--square",
                               "--scale-factor", "--input", "--run-name"}) {
        QTest::newRow(option) << withoutOption(full, QString::fromLatin1(option)) << option << "";
    }
    // Two options are missing and only --begin may be named: checking follows the form's order and
    // stops at the first gap.
    QTest::newRow("first missing in form order")
        << withoutOption(withoutOption(full, "--run-name"), "--begin") << "--begin" << "--run-name";
    // The full command line already holds one temperature, so four more make five, one above the
    // four panels.
    QTest::newRow("five temperatures")
        << (full + QStringList{"--temperature", "1", "--temperature", "2", "--temperature", "3", "--temperature", "4"})
        << "--temperature" << "";
    // A temperature that is no positive number is refused, not a silently skipped panel.
    for (const char *text : {"0", "-5", "warm", "5000i", "5000,5"}) {
        // 5000i and 5000,5 start with a valid number, so reading only the leading digits would let
        // them through. Each text follows the 3000 in the full command line and so falls to panel
        // 2.
        QTest::newRow(qPrintable(QStringLiteral("temperature %1").arg(QLatin1String(text))))
            << (full + QStringList{"--temperature", QString::fromLatin1(text)}) << "--temperature" << "";
    }
    QTest::newRow("shifts of panel 5") << (full + QStringList{"--shifts", "5"}) << "--shifts" << "";
    QTest::newRow("shifts of no number") << (full + QStringList{"--shifts", "one"}) << "--shifts" << "";
    QTest::newRow("unreadable config") << (full + QStringList{"--config", "nosuch.spec"}) << "nosuch.spec" << "";
    QTest::newRow("unknown model") << (full + QStringList{"--model", "bogus"}) << "--model" << "";
    QTest::newRow("model in capitals") << (full + QStringList{"--model", "EXACT"}) << "--model" << "";
}

void TestRunner::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(QString, notNamed);
    QTemporaryDir directory;

    const SimRun run = runSim(arguments, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errText.contains(named), qPrintable(run.errText));
    // contains() is true for an empty string, so rows without such a text must not reach the
    // check.
    if (!notNamed.isEmpty())
        QVERIFY2(!run.errText.contains(notNamed), qPrintable(run.errText));
    QVERIFY(run.outLines.isEmpty());
    QVERIFY(QDir(directory.path()).isEmpty());
}

void TestRunner::helpListsTheOptions()
{
    QTemporaryDir directory;
    const SimRun run = runSim({"--help"}, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const QString help = run.outLines.join('\n');
    for (const char *option : {"--input", "--run-name", "--begin", "--end", "--pixel-width", "--lorentzian",
                               "--gaussian", "--square", "--scale-factor", "--wavenumber", "--doppler-temp",
                               "--doppler-mass", "--temperature", "--ev", "--config", "--shifts", "--quiet", "--model"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(QDir(directory.path()).isEmpty());
}

void TestRunner::temperaturesAreFormedLikeTheForm_data()
{
    QTest::addColumn<QStringList>("temperatureArguments");
    QTest::addColumn<QStringList>("expectedFiles");

    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("kelvin in panel 1") << QStringList{"--temperature", "3000"}
                                       << QStringList{"run1_panel1_3000K.dat"};
    // An empty text still takes up panel 1, so 3000 goes to panel 2 and no panel1 file appears.
    QTest::newRow("empty field then panel 2")
        << QStringList{"--temperature", "", "--temperature", "3000"} << QStringList{"run1_panel2_3000K.dat"};
    QTest::newRow("six significant digits") << QStringList{"--temperature", "123456.7"}
                                            << QStringList{"run1_panel1_123457K.dat"};
    // Seven digits are one more than the name can hold, so 3000000 turns into 3e+06, exponent sign
    // included.
    QTest::newRow("exponent form") << QStringList{"--temperature", "3000000"}
                                   << QStringList{"run1_panel1_3e+06K.dat"};
    // One electronvolt counts as 11600 K: 0.5 gives 5800 and 1 gives 11600, and the file name is
    // in kelvin.
    QTest::newRow("electronvolt") << QStringList{"--ev", "--temperature", "0.5", "--temperature", "1"}
                                  << QStringList{"run1_panel1_5800K.dat", "run1_panel2_11600K.dat"};
}

// An empty temperature leaves its panel out silently: exit 0, nothing on
// standard error, yet each panel still starts its run.
void TestRunner::temperaturesAreFormedLikeTheForm()
{
    QFETCH(QStringList, temperatureArguments);
    QFETCH(QStringList, expectedFiles);
    QTemporaryDir directory;

    const SimRun run = runSim(argonArguments() + temperatureArguments, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.errText, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(spectrumFiles(directory.path()), expectedFiles);
    QCOMPARE(run.outLines.value(0), runningLine);
    QCOMPARE(run.outLines.count(runningLine), 4);
    QCOMPARE(run.outLines.count(errorLine), 0);
}

// Scripts write "1.500" meaning one and a half, whatever the user's locale;
// under German number rules the dot would be a thousands separator.
void TestRunner::commandLineNumbersIgnoreTheLocale()
{
    QTemporaryDir directory;
    const QByteArray previous = qgetenv("LC_ALL");
    // LC_ALL takes precedence over the other locale variables. It is set in the test's own
    // environment, for the child process to inherit.
    qputenv("LC_ALL", "de_DE.UTF-8");
    const SimRun run = runSim(argonArguments() + QStringList{"--ev", "--temperature", "1.500"}, directory.path());
    // Put back before the checks, because a failing QVERIFY returns at once and would leave the
    // German locale to the tests after it. A variable that was unset comes back empty, which POSIX
    // locale rules treat as unset.
    qputenv("LC_ALL", previous);

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // 1.5 x 11600 = 17400. Read as 1500, the text would give 17400000 and a file name with
    // 1.74e+07K.
    QCOMPARE(spectrumFiles(directory.path()), QStringList{"run1_panel1_17400K.dat"});
}

void TestRunner::failedRunsReportOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("failedPanels");

    // Reading the list comes before the temperature check, so every panel fails.
    QTest::newRow("line list without line ends")
        << (withoutOption(argonArguments(), "--input") + QStringList{"--input", "/dev/zero", "--temperature", "3000"})
        << "Line 1 of /dev/zero is longer than 1 MiB." << 4;
    // Only panel 1 has a temperature; the other three are left out before the range matters, so
    // the message comes once.
    QTest::newRow("reversed range")
        << (withoutOption(withoutOption(argonArguments(), "--begin"), "--end")
            + QStringList{"--begin", "400", "--end", "300", "--temperature", "3000"})
        << "Could not generate run1!\nTry changing wavelength limits." << 1;
}

void TestRunner::failedRunsReportOnStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(int, failedPanels);
    QTemporaryDir directory;

    const SimRun run = runSim(arguments, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errText, QString(message + '\n').repeated(failedPanels));
    QCOMPARE(run.outLines.count(errorLine), failedPanels);
    QCOMPARE(run.outLines.count(runningLine), 4);
    // The error line closes the failed panel's log, before the next panel starts.
    const int firstError = run.outLines.indexOf(errorLine);
    // The search starts at index 1 to skip panel 1's running line at index 0, so it finds the
    // start of panel 2.
    QCOMPARE(run.outLines.indexOf(runningLine, 1), firstError + 1);

    // On one channel, as a terminal or `2>&1` shows them, the message sits
    // between its panel's log and the panel's closing line.
    QProcess merged;
    merged.setWorkingDirectory(directory.path());
    // runSim returns the two channels apart, which loses their order; merged into one, the text
    // arrives in the order written. This is a second run of the same command in the same
    // directory.
    merged.setProcessChannelMode(QProcess::MergedChannels);
    merged.start(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), arguments);
    QVERIFY(merged.waitForFinished(240000));
    const QStringList lines = QString::fromUtf8(merged.readAll()).split(QLatin1Char('\n'));
    // Output is split at line ends, so a message of two lines is looked up by its first.
    const int messageAt = lines.indexOf(message.section(QLatin1Char('\n'), 0, 0));
    QVERIFY(messageAt > lines.indexOf(runningLine));
    // Steps over the message's own line ends: a one-line message puts the error line at messageAt
    // + 1, the two-line one at messageAt + 2.
    QCOMPARE(lines.value(messageAt + message.count(QLatin1Char('\n')) + 1), errorLine);
}

void TestRunner::quietKeepsOnlyErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errText");
    QTest::addColumn<QStringList>("expectedFiles");

    QTest::newRow("success") << (argonArguments() + QStringList{"--temperature", "3000"}) << 0 << QString()
                             << QStringList{"run1_panel1_3000K.dat"};
    // Said once, before any panel runs, with the file and the reason.
    QTest::newRow("missing line list")
        << (withoutOption(argonArguments(), "--input") + QStringList{"--input", "nosuch.csv"}) << 2
        << QStringLiteral("glimmerline-sim: Cannot read the line list nosuch.csv: No such file or directory.\n"
                          "Try 'glimmerline-sim --help' for the options.\n")
        << QStringList{};
}

void TestRunner::quietKeepsOnlyErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errText);
    QFETCH(QStringList, expectedFiles);
    QTemporaryDir directory;

    const SimRun run = runSim(arguments + QStringList{"--quiet"}, directory.path());

    QVERIFY(run.finished);
    // A missing list is refused with 2; /dev/zero in failedRunsReportOnStandardError can be opened
    // and fails only when read, once in each panel, which gives 1.
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.outLines, QStringList());
    QCOMPARE(run.errText, errText);
    QCOMPARE(spectrumFiles(directory.path()), expectedFiles);
}

void TestRunner::configFileFillsFieldsAndOptionsWin_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("withConfig");
    QTest::addColumn<QStringList>("equivalent");

    const QStringList rest = {"--input", examplePath("argon-I.csv"), "--run-name", "run1", "--scale-factor", "1",
                              "--temperature", "3000"};
    // Same order as the lines of the configuration file: wavenumber flag, Lorentzian, Gaussian,
    // begin, end, pixel width, square.
    const QStringList explicitFields = {"--wavenumber", "1", "--lorentzian", "0.01", "--gaussian", "0.02",
                                        "--begin", "300", "--end", "400", "--pixel-width", "0.02",
                                        "--square", "0.02"};
    QStringList explicitNarrower = explicitFields;
    explicitNarrower[explicitNarrower.indexOf("--end") + 1] = "350";

    QTest::newRow("seven lines") << QByteArray("1\n0.01\n0.02\n300\n400\n0.02\n0.02\n") << rest
                                 << (explicitFields + rest);
    // A carriage return counts as part of the line end, so these bytes must give the same run as
    // the row above.
    QTest::newRow("seven CR LF lines") << QByteArray("1\r\n0.01\r\n0.02\r\n300\r\n400\r\n0.02\r\n0.02\r\n")
                                       << rest << (explicitFields + rest);
    QTest::newRow("explicit end wins") << QByteArray("1\n0.01\n0.02\n300\n400\n0.02\n0.02\n")
                                       << (QStringList{"--end", "350"} + rest) << (explicitNarrower + rest);
    QTest::newRow("three lines, rest given")
        << QByteArray("1\n0.01\n0.02\n")
        << (QStringList{"--begin", "300", "--end", "400", "--pixel-width", "0.02", "--square", "0.02"} + rest)
        << (explicitFields + rest);
}

// A run from a configuration file writes what the same run with every field
// given as an option writes, byte for byte.
void TestRunner::configFileFillsFieldsAndOptionsWin()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, withConfig);
    QFETCH(QStringList, equivalent);
    // The configuration file gets a directory of its own, so that it does not count among the
    // output files compared below.
    QTemporaryDir configDirectory;
    QTemporaryDir fromConfig;
    QTemporaryDir fromOptions;
    const QString configPath = configDirectory.filePath("instrument.spec");
    writeTextFile(configPath, config);

    const SimRun configRun = runSim(QStringList{"--config", configPath} + withConfig, fromConfig.path());
    const SimRun optionRun = runSim(equivalent, fromOptions.path());

    QVERIFY(configRun.finished && optionRun.finished);
    QCOMPARE(configRun.errText, QString());
    QCOMPARE(configRun.exitCode, 0);
    QCOMPARE(optionRun.exitCode, 0);
    QCOMPARE(configRun.outLines, optionRun.outLines);
    const QMap<QString, QByteArray> files = filesIn(fromConfig.path());
    // Two runs that wrote nothing would compare equal, so one expected file is required first.
    QVERIFY(files.contains("run1_panel1_3000K.dat"));
    QCOMPARE(files, filesIn(fromOptions.path()));
}

void TestRunner::configFileGapsStayEmpty_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("missing");

    const QStringList rest = {"--input", examplePath("argon-I.csv"), "--run-name", "run1", "--scale-factor", "1"};
    // The short file neither repeats its last line nor leaves junk in the fields after it.
    QTest::newRow("three lines") << QByteArray("1\n0.01\n0.02\n") << rest << "--begin";
    // A last line without a line end still counts: 300 fills --begin, so --end is the first gap.
    QTest::newRow("last line without line end") << QByteArray("1\n0.01\n0.02\n300") << rest << "--end";
    // An option given with an empty text overrides the file's 0.02 and leaves the field empty.
    QTest::newRow("explicit empty beats the file") << QByteArray("1\n0.01\n0.02\n300\n400\n0.02\n0.02\n")
                                                   << (rest + QStringList{"--gaussian", ""}) << "--gaussian";
    // The sixth line is empty and keeps its place: the 0.02 after it goes to --square and does not
    // move up to --pixel-width.
    QTest::newRow("empty line is an empty field") << QByteArray("1\n0.01\n0.02\n300\n400\n\n0.02\n") << rest
                                                  << "--pixel-width";
}

void TestRunner::configFileGapsStayEmpty()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, options);
    QFETCH(QString, missing);
    QTemporaryDir configDirectory;
    QTemporaryDir directory;
    const QString configPath = configDirectory.filePath("instrument.spec");
    writeTextFile(configPath, config);

    const SimRun run = runSim(QStringList{"--config", configPath} + options, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errText.contains(missing + QLatin1Char(' ')), qPrintable(run.errText));
}

// The six shift panels run at panel 1's temperature with the range moved from
// the texts as given; each writes what a main run over that range writes.
void TestRunner::shiftsRunSixShiftedPanels()
{
    QTemporaryDir directory;
    const SimRun run = runSim(argonArguments() + QStringList{"--temperature", "3000", "--temperature", "5000",
                                                              "--shifts", "1"},
                              directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.errText, QString());
    QCOMPARE(run.exitCode, 0);
    // Four main panels, two of them without a temperature, and six shift panels.
    QCOMPARE(run.outLines.count(runningLine), 10);
    QCOMPARE(spectrumFiles(directory.path()),
             QStringList({"run1_panel1_3000K.dat", "run1_panel2_5000K.dat", "run1_shift1_3000K.dat",
                          "run1_shift2_3000K.dat", "run1_shift3_3000K.dat", "run1_shift4_3000K.dat",
                          "run1_shift5_3000K.dat", "run1_shift6_3000K.dat"}));
    const QMap<QString, QByteArray> shifted = filesIn(directory.path());

    // Limits are moved by 0.75 of a 0.02 nm pixel, 0.015 nm: 300 becomes 299.985 for shift 1 and
    // 300.015 for shift 6. They are kept as text, so they reach the command line exactly as
    // written here.
    const struct { const char *shiftFile; const char *begin; const char *end; } checks[] = {
        {"run1_shift1_3000K.dat", "299.985", "399.985"},
        {"run1_shift6_3000K.dat", "300.015", "400.015"},
    };
    for (const auto &check : checks) {
        QTemporaryDir reference;
        const QStringList arguments = withoutOption(withoutOption(argonArguments(), "--begin"), "--end")
            + QStringList{"--begin", check.begin, "--end", check.end, "--temperature", "3000", "--quiet"};
        const SimRun referenceRun = runSim(arguments, reference.path());
        QCOMPARE(referenceRun.exitCode, 0);
        const QMap<QString, QByteArray> referenceFiles = filesIn(reference.path());
        // value() gives empty bytes for an absent name, so without this check two missing files
        // would count as equal.
        QVERIFY(referenceFiles.contains("run1_panel1_3000K.dat"));
        QVERIFY2(shifted.value(check.shiftFile) == referenceFiles.value("run1_panel1_3000K.dat"), check.shiftFile);
    }
}

void TestRunner::shiftsNeedASpectrum_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errText");

    // Only panel 1 gets a temperature, so panel 2 finishes without a spectrum and without an
    // error.
    QTest::newRow("panel without temperature")
        << (argonArguments() + QStringList{"--temperature", "3000", "--shifts", "2"})
        << "No spectrum in panel 2 to compare shifts with.\n";
    QTest::newRow("panel that failed")
        << (withoutOption(argonArguments(), "--input") + QStringList{"--input", "/dev/zero", "--temperature", "3000",
                                                                       "--shifts", "1"})
        << QStringLiteral("Line 1 of /dev/zero is longer than 1 MiB.\n").repeated(4)
               + "No spectrum in panel 1 to compare shifts with.\n";
}

void TestRunner::shiftsNeedASpectrum()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, errText);
    QTemporaryDir directory;

    const SimRun run = runSim(arguments, directory.path());

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errText, errText);
    // Four, not ten: the shift panels do not start without a spectrum to compare with.
    QCOMPARE(run.outLines.count(runningLine), 4);
    QVERIFY(QDir(directory.path()).entryList({"*_shift*"}, QDir::Files).isEmpty());
}

// The last test is defined below these two lines; that works because the class declares it and the
// definition is in the same translation unit.
QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"

// --model exact: the same spectrum files under the same names, the shift
// comparison included, a log line naming the model in every panel, and none
// of the classic pipeline's diagnostic tables. --model classic is the default.
void TestRunner::exactModelWritesSpectraOnly()
{
    const QStringList diagnostics{"PhysBroadening.dat", "falt.dat", "faltno.dat", "faltno111.dat"};
    const QString modelLine = QStringLiteral("CalculationPanel::simulation_exact() -> Model: exact line shapes");
    const QStringList arguments = argonArguments() + QStringList{"--temperature", "3000", "--temperature", "5000",
                                                                  "--shifts", "1"};
    QTemporaryDir exact;
    const SimRun run = runSim(arguments + QStringList{"--model", "exact"}, exact.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errText, QString());
    // Two main panels with a temperature and six shift panels write the line; the two empty panels
    // start but do not reach the model.
    QCOMPARE(run.outLines.count(modelLine), 8);
    QCOMPARE(spectrumFiles(exact.path()),
             (QStringList{"run1_panel1_3000K.dat", "run1_panel2_5000K.dat", "run1_shift1_3000K.dat",
                          "run1_shift2_3000K.dat", "run1_shift3_3000K.dat", "run1_shift4_3000K.dat",
                          "run1_shift5_3000K.dat", "run1_shift6_3000K.dat"}));
    for (const QString &name : diagnostics)
        QVERIFY2(!QFile::exists(QDir(exact.path()).filePath(name)), qPrintable(name));

    // Pixel centres from --begin in steps of --pixel-width (300 to 400 nm in
    // 0.02 nm); a shift moves them by its fraction of a pixel.
    const SpectrumFile panel = SpectrumFile{QDir(exact.path()).filePath("run1_panel1_3000K.dat")};
    QCOMPARE(panel.header, QByteArray("Lambda*[nm]*STP"));
    // 100 nm in steps of 0.02 nm are 5000 steps, and with both ends included 5001 pixels.
    QCOMPARE(panel.x.size(), qsizetype(5001));
    QCOMPARE(panel.x.first(), 300.0);
    QCOMPARE(panel.x.last(), 400.0);
    const SpectrumFile shifted = SpectrumFile{QDir(exact.path()).filePath("run1_shift1_3000K.dat")};
    // 300 - 0.015 = 299.985. QCOMPARE allows doubles a tiny relative difference, so rounding in
    // the last digits does not matter.
    QCOMPARE(shifted.x.first(), 300 - 0.75 * 0.02);
    QVERIFY(panel.peak() > 0);

    QTemporaryDir classic;
    const SimRun classicRun = runSim(arguments + QStringList{"--model", "classic"}, classic.path());
    QCOMPARE(classicRun.exitCode, 0);
    QCOMPARE(classicRun.outLines.count(modelLine), 0);
    // The opposite of the check above: the tables exist here, so their absence with exact is not
    // due to a wrong name.
    for (const QString &name : diagnostics)
        QVERIFY2(QFile::exists(QDir(classic.path()).filePath(name)), qPrintable(name));
    QTemporaryDir plain;
    QCOMPARE(runSim(arguments, plain.path()).exitCode, 0);
    // Without --model all files, tables included, must equal those of classic byte for byte.
    QCOMPARE(filesIn(plain.path()), filesIn(classic.path()));
}
