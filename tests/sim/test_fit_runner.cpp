/*
 * Runs the simulator as a separate process, on the shipped examples and on inputs written here,
 * and checks the exit status, the console text and the files it leaves. Most tests take the
 * argument list of exampleFit, append or replace options, start the program through runSim and
 * read the report back with readJson. In these tests 0 stands for an accepted result, 2 for
 * options or input refused before a report exists, and 1 for a run that failed later or whose
 * answer is not to be relied on. The slots share one temporary folder, so their run names must
 * differ; tests that compare whole folder contents or need fixed file names make a folder of their
 * own.
 */
#include "FitParameters.h"
#include "SimProcess.h"
#include "WeakTemperature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>
#include <random>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// glimmerline-sim --fit from the outside: the report files, the summary and
// the exit status for every kind of failure.
class FitRunnerTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the slots and removed with the test object. Files stay from one slot to the next:
    // a run named x that succeeded would leave x_fit.json and make the later rows of
    // exitStatusOnFailures fail.
    QTemporaryDir dir;

    // The shipped synthetic spectrum: Ar I at 8000 K with a baseline of 100 counts.
    static QStringList exampleFit(const QString &runName)
    {
        // Other tests rely on this layout. --fit and its file must stay the last two entries,
        // because sameAnswersInAnyIntensityUnit drops them with two removeLast calls; other tests
        // find an option with indexOf and overwrite the entry after it. Rows that append a second
        // --fit or --gaussian count on the later value being the one used.
        return {"--input",        examplePath("argon-I.csv"),
                "--run-name",     runName,
                "--lorentzian",   "0.01",
                "--gaussian",     "0.1",
                "--square",       "0",
                "--scale-factor", "1",
                "--doppler-mass", "40",
                "--fit",          examplePath("argon-I-measured.csv")};
    }

    // A small database made by the given statements.
    QString writeDatabase(const QString &name, const char *statements)
    {
        // Gives the path of the new file, or an empty string when opening it or running one of the
        // statements failed.
        const QString path = dir.filePath(name);
        // A database left under this name would still hold its tables, and CREATE TABLE would fail
        // on them.
        QFile::remove(path);
        sqlite3 *database = nullptr;
        // The statements run only if the open succeeded. sqlite3_exec takes several statements in
        // one string, separated by semicolons, and stops at the first that fails.
        const bool made = sqlite3_open(QFile::encodeName(path).constData(), &database) == SQLITE_OK
                          && sqlite3_exec(database, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
        // Closing is needed after a failed open too, since SQLite usually hands out a handle even
        // then; closing a null handle does nothing.
        sqlite3_close(database);
        return made ? path : QString();
    }

    // Writes a text input into the shared folder, replacing what was there, and gives its path, or
    // an empty string if the file cannot be opened.
    QString writeText(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        // The QFile destructor closes and flushes the file on return, so the program started later
        // sees the whole text.
        file.write(text);
        return path;
    }

    // A file that is absent or holds no JSON object gives an empty object. Its values then read as
    // 0, false or empty text, so a comparison with an expected value fails in the calling test
    // instead of crashing it.
    static QJsonObject readJson(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so no test starts
    // without a folder to write in.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A plain fit started 3000 K below the true temperature: checks the summary line, then the
    // numbers in the JSON report against each other, then the table.
    void writesReportAndSummary()
    {
        const SimRun run = runSim(exampleFit("demo") << "--temperature" << "5000", dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // In the pattern " +=" means one or more spaces and then the equals sign, so the column
        // padding may change. Values from 7000 to 8999 pass; the narrow check against the error
        // comes from the report below.
        QVERIFY2(run.outLines.join('\n').contains(QRegularExpression("temperature += 7\\d\\d\\d|temperature += 8\\d\\d\\d")),
                 qPrintable(run.outLines.join('\n')));

        const QJsonObject report = readJson(dir.filePath("demo_fit.json"));
        QCOMPARE(report.value("converged").toBool(), true);
        QVERIFY(report.value("iterations").toInt() > 0);
        QVERIFY(report.value("evaluations").toInt() >= report.value("iterations").toInt());
        QVERIFY(report.value("seconds").toDouble() > 0);
        QCOMPARE(report.value("points").toInt(), 4601);
        // Degrees of freedom are points less varied parameters: 4601 - 3 = 4598.
        QCOMPARE(report.value("dof").toInt(), 4598);
        // Tested as a ratio, so the tolerance is relative whatever the size of chi2; a chi2 of 0
        // gives no finite ratio and fails.
        QVERIFY(std::fabs(report.value("reducedChi2").toDouble() * 4598 / report.value("chi2").toDouble() - 1) < 1e-9);

        const QJsonObject parameters = report.value("parameters").toObject();
        // Names and units are parallel lists, so entry k of one belongs to entry k of the other.
        // The first three names are those a fit varies when --vary is not given, which the loop
        // uses as k < 3.
        const QStringList names{"temperature", "scale",      "baseline",   "slope",        "shift",
                                "gaussian",    "lorentzian", "broadening", "doppler-temp", "stretch",
                                "electron-density"};
        const QStringList units{"K", "", "", "1/nm", "nm", "nm", "nm", "", "K", "", "m^-3"};
        // A parameter added to the report but not to these lists fails here; the loop below would
        // not notice it.
        QCOMPARE(parameters.keys().size(), names.size());
        for (int k = 0; k < names.size(); ++k) {
            const QJsonObject parameter = parameters.value(names[k]).toObject();
            QCOMPARE(parameter.value("unit").toString(), units[k]);
            const bool varied = k < 3;
            QCOMPARE(parameter.value("varied").toBool(), varied);
            // Only a varied parameter has a numeric error. For a held one the value must be
            // something other than a number, or absent.
            QCOMPARE(parameter.value("error").isDouble(), varied);
        }
        const QJsonObject temperature = parameters.value("temperature").toObject();
        // Within three times the reported error. A null or absent error reads as 0, and because
        // the comparison is strict such a report fails as well.
        QVERIFY(std::fabs(temperature.value("value").toDouble() - 8000) < 3 * temperature.value("error").toDouble());
        const QJsonObject baseline = parameters.value("baseline").toObject();
        QVERIFY(std::fabs(baseline.value("value").toDouble() - 100) < 3 * baseline.value("error").toDouble());
        // A held parameter is reported at exactly the value given on the command line.
        QCOMPARE(parameters.value("gaussian").toObject().value("value").toDouble(), 0.1);

        const QJsonObject correlation = report.value("correlation").toObject();
        QCOMPARE(correlation.value("names").toArray(), QJsonArray({"temperature", "scale", "baseline"}));
        const QJsonArray matrix = correlation.value("matrix").toArray();
        QCOMPARE(matrix.size(), 3);
        for (int a = 0; a < 3; ++a) {
            QCOMPARE(matrix[a].toArray().size(), 3);
            QVERIFY(std::fabs(matrix[a].toArray()[a].toDouble() - 1) < 1e-9);
            // The column (a + 1) % 3 visits the pairs 0-1, 1-2 and 2-0, so each pair of parameters
            // is checked once, without comparing the two halves of the matrix.
            QVERIFY(std::fabs(matrix[a].toArray()[(a + 1) % 3].toDouble()) <= 1);
        }

        QFile table(dir.filePath("demo_fit.dat"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        // Trimming removes the final line end, which would otherwise add an empty piece to the
        // split and spoil the line count below.
        const QList<QByteArray> lines = table.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 1 + 4601);
        QCOMPARE(lines.first(), QByteArray("wavelength\tmeasured\tmodel\tresidual"));
        const QList<QByteArray> row = lines[1000].split('\t');
        QCOMPARE(row.size(), 4);
        // One row from well inside the table: the residual is measured minus model. The tolerance
        // is relative to the measured value, since the numbers pass through text.
        QVERIFY(std::fabs(row[1].toDouble() - row[2].toDouble() - row[3].toDouble()) < 1e-9 * std::fabs(row[1].toDouble()));
    }

    // --ev changes the start only; --begin and --end restrict the fitted points.
    void electronvoltsAndRange()
    {
        // 0.5 eV is about 5800 K, so the start lies below the answer as in the plain fit, and the
        // report must still be in kelvin. The slope is added to the varied parameters, which takes
        // one more degree of freedom.
        const SimRun run = runSim(exampleFit("range") << "--temperature" << "0.5" << "--ev" << "--begin" << "690"
                                                      << "--end" << "860" << "--vary" << "temperature,scale,baseline,slope",
                                  dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = readJson(dir.filePath("range_fit.json"));
        // The 170 nm from 690 to 860 hold 1701 points, which fits steps of 0.1 nm with both ends
        // counted. Four varied parameters leave 1697 degrees of freedom.
        QCOMPARE(report.value("points").toInt(), 1701);
        QCOMPARE(report.value("dof").toInt(), 1697);
        const QJsonObject temperature = report.value("parameters").toObject().value("temperature").toObject();
        QCOMPARE(temperature.value("unit").toString(), QStringLiteral("K"));
        QVERIFY2(std::fabs(temperature.value("value").toDouble() - 8000) < 3 * temperature.value("error").toDouble(),
                 qPrintable(QString::number(temperature.value("value").toDouble())));
        QCOMPARE(report.value("parameters").toObject().value("slope").toObject().value("varied").toBool(), true);
    }

    // Qt Test calls this once and then runs exitStatusOnFailures for each row. A row holds the
    // arguments, the expected exit status and a piece of text that standard error must contain.
    // The input files are written here, before the first row runs. The status is 2 in each row,
    // and each uses the run name x.
    void exitStatusOnFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        const QString broken = dir.filePath("broken.csv");
        QFile file(broken);
        file.open(QIODevice::WriteOnly);
        file.write("400,1\n401,2\n402,x\n403,4\n404,5\n405,6\n406,7\n407,8\n408,9\n409,10\n410,11\n");
        file.close();

        // Inside the parentheses << appends to the argument list; outside them it fills the next
        // column of the row. Without the parentheses the option strings would be taken as columns.
        QTest::newRow("unknown parameter") << (exampleFit("x") << "--temperature" << "5000" << "--vary" << "temperature,colour")
                                           << 2 << "Unknown fit parameter \"colour\"";
        QTest::newRow("no start temperature") << exampleFit("x") << 2 << "--fit needs the start temperature";
        // This --fit comes after the one in exampleFit and replaces its file.
        QTest::newRow("missing measured file")
            << (exampleFit("x") << "--temperature" << "5000" << "--fit" << dir.filePath("absent.csv")) << 2
            << "Cannot read absent.csv";
        QTest::newRow("broken measured file") << (exampleFit("x") << "--temperature" << "5000" << "--fit" << broken) << 2
                                              << "Line 3 of broken.csv is not a data point: expected two numbers";
        QTest::newRow("line list as the measured file")
            << (exampleFit("x") << "--temperature" << "5000" << "--fit" << examplePath("argon-I.csv")) << 2
            << "argon-I.csv is a line list (wavelength, energy, index, g, A), not a measured spectrum";
        QTest::newRow("column below two") << (exampleFit("x") << "--temperature" << "5000" << "--column" << "1") << 2
                                          << "--column needs a column number of 2 or more";
        // Built by hand because exampleFit already contains --fit, which is what must be absent
        // here.
        QTest::newRow("fit option without --fit")
            << QStringList{"--input", examplePath("argon-I.csv"), "--run-name", "x", "--robust"} << 2
            << "--robust is only used with --fit";
        QTest::newRow("missing line list")
            << (exampleFit("x") << "--temperature" << "5000" << "--input" << dir.filePath("none.csv")) << 2
            << "Cannot read the line list none.csv";
        // /dev/zero delivers zero bytes without end and without a line break, so reading a whole
        // line from it would never finish. The length limit is what ends the run.
        QTest::newRow("line list without line ends")
            << (exampleFit("x") << "--temperature" << "5000" << "--input" << "/dev/zero") << 2
            << "Line 1 of /dev/zero is longer than 1 MiB.";
        // A complete upper_states table with a single state of id 1, used where the fault under
        // test lies elsewhere.
        const char *states = "CREATE TABLE upper_states (id INTEGER, E_v REAL, E_J REAL, J REAL, v INTEGER, "
                             "component INTEGER); INSERT INTO upper_states VALUES (1, 30000, 10, 1.5, 0, 1);";
        // Left open after the branch on purpose: each use adds the id of the upper state and the
        // closing bracket, so "1);" refers to state 1 and "7); " to state 7.
        const QByteArray lines = "CREATE TABLE lines (id INTEGER, wavenumber REAL, A REAL, branch TEXT, upper_state "
                                 "INTEGER); INSERT INTO lines VALUES (1, 12500, 1e6, 'R1', ";
        // Each input has one fault that must be named. In lost-state.db the line points to state 7
        // while the table holds only state 1. In split.csv the parts add up to 30000 + 12 = 30012,
        // but field 2 says 30010. no-A.db has no upper_states either, so its message also fixes
        // the order: the columns of lines are checked before the other table is missed.
        const QList<std::pair<QString, QString>> databases{
            {writeText("text.db", "not,a,database\n"), "text.db is not an SQLite line database"},
            {writeDatabase("no-lines.db", states), "The line database no-lines.db has no table lines"},
            {writeDatabase("no-states.db", lines + "1);"), "The line database no-states.db has no table upper_states"},
            {writeDatabase("no-A.db", "CREATE TABLE lines (id INTEGER, wavenumber REAL, branch TEXT, upper_state "
                                      "INTEGER);"),
             "The line database no-A.db has no column A in its table lines"},
            {writeDatabase("no-E_J.db", lines + "1); CREATE TABLE upper_states (id INTEGER, E_v REAL, J REAL, v "
                                                "INTEGER, component INTEGER);"),
             "The line database no-E_J.db has no column E_J in its table upper_states"},
            {writeDatabase("lost-state.db", lines + "7); " + states),
             "The line database lost-state.db line 1: its upper state 7 is not in the table upper_states"},
            {writeText("split.csv", "Test\n(16) E_v; (17) E_J\n800,30010.0,1,3,1e6,X,0,0,1,0,P1,1,-,-,1,30000.0,12.0\n"),
             "Line 3 of the line list split.csv: E_v 30000.0 + E_J 12.0 (fields 16 and 17) do not add up"}};
        // Each file is given once as the line list and once as a species, and both ways must end
        // in the same message.
        for (const auto &[path, message] : databases) {
            QTest::addRow("line list %s", qPrintable(QFileInfo(path).fileName()))
                << (exampleFit("x") << "--temperature" << "5000" << "--input" << path) << 2 << message;
            // The + binds tighter than <<, so path and ",name=m" become one argument. The name is
            // set here so that it does not depend on the file.
            QTest::addRow("species %s", qPrintable(QFileInfo(path).fileName()))
                << (exampleFit("x") << "--temperature" << "5000" << "--species" << path + ",name=m") << 2 << message;
        }
        // Hydrogen has no line between H-alpha at 656 nm and the Paschen series, whose limit is
        // near 820 nm, so 700 to 800 nm is empty for this list.
        QTest::newRow("no line in the range")
            << (exampleFit("x") << "--temperature" << "5000" << "--input" << examplePath("hydrogen-I.csv") << "--begin"
                                << "700" << "--end" << "800")
            << 2 << "No line of hydrogen-I.csv reaches the fitted range";
        // Valid in itself but covering only 700 to 800 nm, while the fitted range starts at 400
        // nm.
        const QString gapped = dir.filePath("gapped-response.csv");
        QFile response(gapped);
        response.open(QIODevice::WriteOnly);
        response.write("700,1\n750,0.9\n800,0.8\n");
        response.close();
        const QString zero = dir.filePath("zero-response.csv");
        QFile zeroFile(zero);
        zeroFile.open(QIODevice::WriteOnly);
        // This table reaches from 300 to 1000 nm, so it is not refused for its coverage and the 0
        // at 700 nm is what must be reported.
        zeroFile.write("300,1\n600,0.5\n700,0\n1000,1\n");
        zeroFile.close();
        const QString argon = examplePath("argon-I.csv");
        QTest::newRow("unknown species key")
            << (exampleFit("x") << "--temperature" << "5000" << "--species" << argon + ",name=ar,colour=red") << 2
            << "unknown key 'colour'";
        // Without a name key a species is called after its file, here argon-I, so giving the same
        // list twice makes the names clash.
        QTest::newRow("two species of one name")
            << (exampleFit("x") << "--temperature" << "5000" << "--species" << argon << "--species" << argon) << 2
            << "Two species are named \"argon-I\"";
        // temperature=@NAME ties the temperature to that of another species, and the only species
        // here is ar.
        QTest::newRow("tie to no species")
            << (exampleFit("x") << "--temperature" << "5000" << "--species" << argon + ",name=ar,temperature=@oh") << 2
            << "is tied to \"oh\", which is no species of this fit";
        // a takes its temperature from b and b from a, so neither has a value to start from.
        QTest::newRow("ties in a circle")
            << (exampleFit("x") << "--temperature" << "5000" << "--species" << argon + ",name=a,temperature=@b"
                                << "--species" << argon + ",name=b,temperature=@a")
            << 2 << "run in a circle";
        QTest::newRow("response with a gap over the range")
            << (exampleFit("x") << "--temperature" << "5000" << "--response" << gapped) << 2
            << "The response gapped-response.csv covers 700 to 800 nm; it does not reach 400 nm of the fitted range";
        QTest::newRow("response of zero in the range")
            << (exampleFit("x") << "--temperature" << "5000" << "--response" << zero) << 2
            << "The response zero-response.csv holds 0 at 700 nm";
        QTest::newRow("negative gain")
            << (exampleFit("x") << "--temperature" << "5000" << "--weights" << "poisson" << "--gain" << "-2") << 2
            << "--gain needs a gain in counts per photoelectron above 0, not '-2'";
        QTest::newRow("negative electron density")
            << (exampleFit("x") << "--temperature" << "5000" << "--electron-density" << "-1e21") << 2
            << "--electron-density needs an electron density in m^-3 of 0 or more, not '-1e21'";
        // Number parsers commonly accept the text nan, and a test for values below 0 is false for
        // it, so this row covers what the negative rows do not.
        QTest::newRow("pressure not a number")
            << (exampleFit("x") << "--temperature" << "5000" << "--pressure" << "nan") << 2 << "--pressure needs";
        // The data row matches the six header names, so the header lacking a shift column is the
        // only thing to object to.
        const QString noShift = writeText("no-shift.csv", "wavelength,species,width,n_ref,T_ref,exponent\n811.5,Ar I,0.05,1e23,1e4,0\n");
        QTest::newRow("Stark table without a column")
            << (exampleFit("x") << "--temperature" << "5000" << "--stark-table" << noShift) << 2
            << "Line 1 of the Stark table no-shift.csv: the header names no column \"shift\"";
        // exampleFit passes no Stark table, so no line has a width that depends on the density and
        // the data could not determine it.
        QTest::newRow("density varied without a Stark width")
            << (exampleFit("x") << "--temperature" << "5000" << "--vary" << "temperature,scale,baseline,electron-density")
            << 2 << "electron-density is varied, but no line in the fitted range";
        // With steps of 0.1 nm the exclusion up to 809.97 leaves just the point at 810 nm, fewer
        // than the three varied parameters.
        QTest::newRow("exclusions leave too few points")
            << (exampleFit("x") << "--temperature" << "5000" << "--begin" << "800" << "--end" << "810" << "--exclude"
                                << "799-809.97")
            << 2 << "are left after";
        QTest::newRow("start outside the bounds") << (exampleFit("x") << "--temperature" << "100") << 2
                                                  << "The start value of temperature, 100, lies outside its bounds";
    }

    // Runs one row. The arguments are complete, so a new kind of failure needs a new row and no
    // code here.
    void exitStatusOnFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const SimRun run = runSim(arguments, dir.path());
        // Checked first, because the exit status means nothing for a run that did not end by
        // itself.
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errText.contains(message), qPrintable(run.errText));
        // A refused run must not leave a report. This also holds across rows, as they share the
        // name x and the folder.
        QVERIFY(!QFile::exists(dir.filePath("x_fit.json")));
    }

    // Two lines of nearly the same upper level hold the temperature only
    // within an error larger than itself (though well inside its bounds):
    // the reports are written, but the answer is not one to trust.
    void undeterminedAnswerExitsOne()
    {
        // The helper writes both the line list and the spectrum, and its result holds their paths.
        const WeakTemperatureCase weak = writeWeakTemperatureCase(dir.path());
        const SimRun run = runSim({"--input", weak.lineList, "--run-name", "weak", "--lorentzian", "0", "--gaussian", "0.05",
                                   "--square", "0", "--scale-factor", "0", "--doppler-mass", "14", "--temperature", "4000",
                                   "--fit", weak.spectrum},
                                  dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText.contains("Not determined by the data: temperature"), qPrintable(run.errText));
        const QJsonObject report = readJson(dir.filePath("weak_fit.json"));
        // Converged and still exit status 1: the solver reached a minimum, but the data do not fix
        // the temperature there.
        QCOMPARE(report.value("converged").toBool(), true);
        QVERIFY(report.value("undetermined").toArray().contains(QJsonValue("temperature")));
        // The key has to be present with a null value; an absent key is undefined to Qt, and
        // isNull would be false for it.
        QVERIFY(report.value("parameters").toObject().value("temperature").toObject().value("error").isNull());
        // The pattern takes any value before the ± sign, since the number itself carries no
        // meaning here.
        QVERIFY2(run.outLines.join('\n').contains(QRegularExpression("temperature += \\S+ ± undetermined K")),
                 qPrintable(run.outLines.join('\n')));
        // The baseline is still determined.
        QVERIFY(!report.value("undetermined").toArray().contains(QJsonValue("baseline")));
    }

    // Two species in one fit: the keys of the report, a model column per
    // species, the saturated points named in the summary.
    // The report and its table are one set: a write that fails part-way
    // leaves both old files, and a run waits for another run putting the
    // same names in place, so the two never come from different runs.
    void reportAndTableWrittenAsOne()
    {
        // A folder of its own, because the test compares the complete content, which also shows up
        // leftover temporary files.
        QTemporaryDir folder;
        QCOMPARE(runSim(exampleFit("r") << "--temperature" << "5000", folder.path()).exitCode, 0);
        const QMap<QString, QByteArray> before = filesIn(folder.path());
        QCOMPARE(before.keys(), (QStringList{"r_fit.dat", "r_fit.json"}));
        // Needed by the limit below: at 20 KiB the report still fits and the table does not. If
        // the sizes changed so that both fitted or neither did, the failure would no longer fall
        // between the two files.
        QVERIFY(before.value("r_fit.json").size() < 20 * 1024 && before.value("r_fit.dat").size() > 20 * 1024);

        // As a disk that fills after the report: the table cannot be written.
        QProcess limited;
        limited.setWorkingDirectory(folder.path());
        // bash counts ulimit -f in blocks of 1024 bytes, so 20 means 20480 bytes per file. The
        // first argument after the script becomes $0, the program, and the rest become "$@"; exec
        // puts the program in the place of the shell, so the exit status is its own. The other
        // --gaussian gives different results, so a replaced file would differ from the first
        // run's.
        limited.start("bash", QStringList{"-c", "ulimit -f 20; exec \"$0\" \"$@\"", GLIMMERLINE_SIM_EXECUTABLE}
                                  + (exampleFit("r") << "--temperature" << "5000" << "--gaussian" << "0.12"));
        QVERIFY(limited.waitForFinished(60000));
        // Writing past the limit raises SIGXFSZ, which ends a process by default. The test expects
        // an ordinary exit with status 1 and a message instead.
        QCOMPARE(limited.exitCode(), 1);
        QVERIFY2(limited.readAllStandardError().contains("Cannot write r_fit.dat"), "no message naming the table");
        // Names and bytes are as before: the report, which could have been written, was not put in
        // place alone, and no temporary file is left.
        QCOMPARE(filesIn(folder.path()), before);

        // Another writer holds the folder: the run has its files ready but
        // puts none in place until it may.
        const int held = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The lock is a flock on the folder itself, and it is advisory: it holds the program back
        // only because the program takes the same lock. It belongs to the open file description,
        // so the O_CLOEXEC above matters: a child that inherited the descriptor would keep the
        // lock alive after the close here.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        QProcess waiting;
        waiting.setWorkingDirectory(folder.path());
        waiting.start(GLIMMERLINE_SIM_EXECUTABLE, exampleFit("r") << "--temperature" << "5000" << "--gaussian" << "0.12");
        // Two .tmp files, one for the report and one for the table, mean that the fit is done and
        // the run has come to the point of putting them in place. The folder is polled for up to
        // 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder.path()).entryList({"*.tmp"}, QDir::Files).size() == 2, 30000);
        // waitForFinished returns false when the time runs out, so this says that the process is
        // still running 300 ms later.
        QVERIFY(!waiting.waitForFinished(300));
        QCOMPARE(filesIn(folder.path()).value("r_fit.json"), before.value("r_fit.json"));
        ::close(held);
        // The close above released the lock, so the run can now go on.
        QVERIFY(waiting.waitForFinished(60000));
        QCOMPARE(waiting.exitCode(), 0);
        const QMap<QString, QByteArray> after = filesIn(folder.path());
        QCOMPARE(after.keys(), (QStringList{"r_fit.dat", "r_fit.json"}));
        // Both files must have changed. A new report beside the old table would be the mixed set
        // this test is there to rule out.
        QVERIFY(after.value("r_fit.json") != before.value("r_fit.json"));
        QVERIFY(after.value("r_fit.dat") != before.value("r_fit.dat"));
    }

    // A model that gives no finite values makes the solver log; its lines
    // reach standard error only with --verbose.
    void solverLogOnlyWhenVerbose()
    {
        QTemporaryDir folder;
        QByteArray response;
        // 1e308 is just below the largest double, about 1.8e308, so a model multiplied by it
        // overflows to infinity. The table covers 300 to 1000 nm so that it is not refused for its
        // range.
        for (int nm = 300; nm <= 1000; nm += 10)
            response += QByteArray::number(nm) + ",1e308\n";
        writeTextFile(folder.filePath("huge-response.csv"), response);
        const QStringList arguments = exampleFit("r") << "--temperature" << "5000" << "--response" << "huge-response.csv";
        const SimRun quiet = runSim(arguments, folder.path());
        QCOMPARE(quiet.exitCode, 1);
        // The whole text is compared, not searched, so a single line from the solver would fail
        // the test.
        QCOMPARE(quiet.errText.trimmed(), QStringLiteral("The model gives no finite values at the fitted parameters"));
        // The list is copied because << changes the list it is applied to, and arguments is const.
        const SimRun verbose = runSim(QStringList(arguments) << "--verbose", folder.path());
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY2(verbose.errText.contains("Residual and Jacobian evaluation failed"), qPrintable(verbose.errText));
        // glog prints a notice with this name when something is logged before it was initialised;
        // the user should not see it even with --verbose.
        QVERIFY(!verbose.errText.contains("InitGoogleLogging"));
    }

    // Fits the same line list as two species, which makes it plain which values belong to which:
    // copy takes its temperature from ar but has a Doppler temperature and a broadening of its
    // own.
    void severalSpecies()
    {
        const QString argon = examplePath("argon-I.csv");
        QStringList arguments = exampleFit("two");
        // The value is removed first, while the option still marks its place.
        arguments.removeAt(arguments.indexOf("--input") + 1);
        arguments.removeAt(arguments.indexOf("--input"));
        arguments << "--species" << argon + ",name=ar,temperature=5000,doppler-mass=40"
                  << "--species" << argon + ",name=copy,temperature=@ar,doppler-mass=40,doppler-temp=1234,broadening=0.5"
                  << "--vary" << "ar.temperature,ar.scale,baseline" << "--begin" << "690" << "--end" << "860"
                  << "--saturation" << "3000";
        const SimRun run = runSim(arguments, dir.path());
        QVERIFY(run.finished);
        // The copy's scale is held at 1, far above the data: the reports are
        // written, the answer is not one to trust.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText.contains("The model does not explain the data"), qPrintable(run.errText));
        QVERIFY2(run.outLines.join('\n').contains(QRegularExpression("\\d+ points at or above the saturation level 3000 left out")),
                 qPrintable(run.outLines.join('\n')));
        const QJsonObject report = readJson(dir.filePath("two_fit.json"));
        const QJsonObject parameters = report.value("parameters").toObject();
        for (const char *name : {"baseline", "stretch", "ar.temperature", "ar.scale", "copy.temperature", "copy.doppler-temp"})
            QVERIFY2(parameters.contains(name), name);
        // With named species a temperature exists only under a species name; baseline and stretch
        // stay shared and keep their plain names.
        QVERIFY(!parameters.contains("temperature"));
        QCOMPARE(parameters.value("copy.temperature").toObject().value("value").toDouble(),
                 parameters.value("ar.temperature").toObject().value("value").toDouble());
        // Each key of a SPEC sets its own parameter.
        QCOMPARE(parameters.value("copy.doppler-temp").toObject().value("value").toDouble(), 1234.0);
        QCOMPARE(parameters.value("copy.broadening").toObject().value("value").toDouble(), 0.5);
        // The values 300 and 1 for ar, whose SPEC does not set them, show that the keys given for
        // copy did not spill over.
        QCOMPARE(parameters.value("ar.doppler-temp").toObject().value("value").toDouble(), 300.0);
        QCOMPARE(parameters.value("ar.broadening").toObject().value("value").toDouble(), 1.0);
        QCOMPARE(report.value("species").toArray().size(), 2);
        // The order is the report's own, shared parameters first and then those of the species,
        // although --vary names baseline last.
        QCOMPARE(report.value("correlation").toObject().value("names").toArray(),
                 QJsonArray({"baseline", "ar.temperature", "ar.scale"}));
        QFile table(dir.filePath("two_fit.dat"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        // The two model columns follow the order of the --species options, after the four columns
        // a fit of a single species has.
        QCOMPARE(table.readLine().trimmed(), QByteArray("wavelength\tmeasured\tmodel\tresidual\tmodel_ar\tmodel_copy"));
        const QList<QByteArray> row = table.readLine().trimmed().split('\t');
        QCOMPARE(row.size(), 6);
    }

    // --line-data-uncertainty alone refits 200 times. Lines without a grade
    // are exact unless --default-line-uncertainty gives them one, as 0.1 or
    // as 10%, which are the same draw.
    void lineDataDefaults()
    {
        // Fits a narrow range with the given line list. A run that does not end with 0 gives an
        // empty object, so the checks on it fail rather than read an old report.
        const auto fitted = [&](const QStringList &extra, const QString &runName, const QString &lineList) {
            QStringList arguments = exampleFit(runName) << "--temperature" << "5000" << "--begin" << "800"
                                                        << "--end" << "830" << extra;
            arguments[arguments.indexOf("--input") + 1] = lineList;
            const SimRun run = runSim(arguments, dir.path());
            return run.exitCode == 0 ? readJson(dir.filePath(runName + "_fit.json")) : QJsonObject();
        };
        // Gives -1 when the report has no such error. This keeps "not reported" apart from an
        // error of exactly 0, which the ungraded list must give below.
        const auto lineDataError = [](const QJsonObject &report) {
            const QJsonObject T = report.value("parameters").toObject().value("temperature").toObject();
            return T.contains("error_line_data") ? T.value("error_line_data").toDouble() : -1.0;
        };
        const QJsonObject graded = fitted({"--line-data-uncertainty"}, "graded", examplePath("argon-I.csv"));
        QCOMPARE(graded.value("line_data_runs").toInt(), 200);
        QVERIFY(lineDataError(graded) > 0);

        // The example's list with its grades (field 13) taken out.
        QFile source(examplePath("argon-I.csv"));
        QFile ungraded(dir.filePath("ungraded.csv"));
        QVERIFY(source.open(QIODevice::ReadOnly) && ungraded.open(QIODevice::WriteOnly));
        int row = 0;
        // The split leaves an empty last piece after the final line end, so the copy ends in one
        // extra empty line.
        for (const QByteArray &line : source.readAll().split('\n')) {
            QList<QByteArray> fields = line.split(',');
            // The first two lines of the list are kept as they are. row++ stands first in the
            // condition so that each line is counted, short ones too. Field 13 has the index 12.
            if (row++ >= 2 && fields.size() > 12)
                fields[12] = "-";
            ungraded.write(fields.join(',') + '\n');
        }
        // Closed before the runs, or part of the text could still sit in the buffer.
        ungraded.close();
        // 20 refits instead of 200 keep the three runs short; equality and sign do not need more.
        const QStringList refits{"--line-data-uncertainty", "20"};
        QCOMPARE(lineDataError(fitted(refits, "exact", ungraded.fileName())), 0.0);
        const double fraction =
            lineDataError(fitted(refits + QStringList{"--default-line-uncertainty", "0.1"}, "fraction", ungraded.fileName()));
        const double percent =
            lineDataError(fitted(refits + QStringList{"--default-line-uncertainty", "10%"}, "percent", ungraded.fileName()));
        QVERIFY2(fraction > 0, qPrintable(QString::number(fraction)));
        // Two runs agree this closely only if the random draws repeat from run to run and 10% is
        // read as 0.1.
        QCOMPARE(percent, fraction);
    }

    // The example in other units of intensity, from 1e-30 to 1e30: the fit
    // and the Boltzmann plot give the temperature they give in counts, the
    // scale and baseline in the new unit, and the same verdict and lines.
    void sameAnswersInAnyIntensityUnit_data()
    {
        QTest::addColumn<double>("factor");
        for (const double factor : {1e-30, 1e-20, 1e-11, 1e-3, 1e3, 1e5, 1e20, 1e30})
            QTest::newRow(qPrintable(QString::number(factor))) << factor;
    }

    // Each row makes the fit and the Boltzmann plot twice, in counts and in the scaled unit, and
    // compares the two. The reference is made again for each row, so a row can be run alone.
    void sameAnswersInAnyIntensityUnit()
    {
        QFETCH(double, factor);
        const auto scaledExample = [&](double by) {
            QFile source(examplePath("argon-I-measured.csv"));
            // The factor is part of the file name, so the copies for different rows do not
            // overwrite each other.
            const QString name = dir.filePath(QStringLiteral("times-%1.csv").arg(by));
            QFile scaled(name);
            if (!source.open(QIODevice::ReadOnly) || !scaled.open(QIODevice::WriteOnly))
                return QString();
            for (const QByteArray &line : source.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split(',');
                // Comment lines and lines without exactly two fields are passed on unchanged.
                if (line.startsWith('#') || fields.size() != 2) {
                    scaled.write(line + '\n');
                    continue;
                }
                // 17 significant digits carry a double through text without loss, so the copies
                // differ from the example by the multiplication alone.
                scaled.write(fields[0] + ',' + QByteArray::number(fields[1].toDouble() * by, 'g', 17) + '\n');
            }
            return name;
        };
        struct Answers
        {
            // -1 is not a status the test expects, so a status that was never set cannot pass for
            // success.
            int fitExit = -1, boltzmannExit = -1;
            QJsonObject fit, boltzmann;
        };
        const auto answers = [&](double by) {
            const QString measured = scaledExample(by);
            const QString name = QStringLiteral("unit%1").arg(by);
            Answers a;
            QStringList fitArguments = exampleFit(name + "-fit") << "--temperature" << "5000";
            fitArguments[fitArguments.indexOf("--fit") + 1] = measured;
            a.fitExit = runSim(fitArguments, dir.path()).exitCode;
            a.fit = readJson(dir.filePath(name + "-fit_fit.json"));
            QStringList boltzmannArguments = exampleFit(name + "-lines");
            // Takes off the measured file and then --fit, the last two entries of exampleFit, to
            // make room for --boltzmann.
            boltzmannArguments.removeLast();
            boltzmannArguments.removeLast();
            boltzmannArguments << "--boltzmann" << measured;
            a.boltzmannExit = runSim(boltzmannArguments, dir.path()).exitCode;
            a.boltzmann = readJson(dir.filePath(name + "-lines_boltzmann.json"));
            return a;
        };
        const auto value = [](const QJsonObject &report, const char *name) {
            return report.value("parameters").toObject().value(name).toObject().value("value").toDouble();
        };
        const Answers counts = answers(1);
        const Answers other = answers(factor);
        QCOMPARE(counts.fitExit, 0);
        QCOMPARE(other.fitExit, counts.fitExit);
        QCOMPARE(other.fit.value("converged").toBool(), true);
        QCOMPARE(other.fit.value("adequate").toBool(), counts.fit.value("adequate").toBool());
        // Equal iteration counts show that the solver takes the same path in each unit, not just
        // that it ends at the same place.
        QCOMPARE(other.fit.value("iterations").toInt(), counts.fit.value("iterations").toInt());
        const double T = value(counts.fit, "temperature");
        QVERIFY2(std::fabs(value(other.fit, "temperature") / T - 1) < 1e-9,
                 qPrintable(QString::number(value(other.fit, "temperature"), 'g', 12)));
        // These two carry the unit, so they must grow with the factor: a baseline of 100 counts
        // becomes 1e-28 at a factor of 1e-30. Taking the ratio keeps the tolerance relative at
        // such sizes.
        for (const char *name : {"scale", "baseline"})
            QVERIFY2(std::fabs(value(other.fit, name) / (factor * value(counts.fit, name)) - 1) < 1e-9, name);

        QCOMPARE(counts.boltzmannExit, 0);
        QCOMPARE(other.boltzmannExit, 0);
        QCOMPARE(other.boltzmann.value("lines_used").toInt(), counts.boltzmann.value("lines_used").toInt());
        QCOMPARE(other.boltzmann.value("lines").toArray().size(), counts.boltzmann.value("lines").toArray().size());
        const double plotT = counts.boltzmann.value("temperature").toObject().value("value").toDouble();
        // Keeps the comparison from being made on a plot with hardly any lines.
        QVERIFY(counts.boltzmann.value("lines_used").toInt() >= 4);
        QVERIFY2(std::fabs(other.boltzmann.value("temperature").toObject().value("value").toDouble() / plotT - 1) < 1e-6,
                 qPrintable(QString::number(other.boltzmann.value("temperature").toObject().value("value").toDouble(), 'g', 12)));
    }

    // A calibration lamp over its radiance, normalised to 1 at the maximum.
    void makesAResponse()
    {
        const QString lamp = dir.filePath("lamp.csv");
        const QString radiance = dir.filePath("radiance.csv");
        QFile lampFile(lamp);
        QVERIFY(lampFile.open(QIODevice::WriteOnly));
        // The radiance table written below runs from 550 to 750 nm, so the points at 500 and 800
        // nm lie outside it and are the two reported as left out.
        lampFile.write("500,10\n600,40\n700,30\n800,5\n");
        lampFile.close();
        QFile radianceFile(radiance);
        QVERIFY(radianceFile.open(QIODevice::WriteOnly));
        // Interpolated linearly this rises by 0.02 per nm, from 2 at 550 nm to 3 at 600 nm and 5
        // at 700 nm, the divisors used below.
        radianceFile.write("550,2\n750,6\n");
        radianceFile.close();
        const QString output = dir.filePath("response.csv");
        const SimRun run = runSim({"--make-response", lamp, "--lamp-radiance", radiance, "--output", output}, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.outLines.join('\n').contains("2 lamp points beyond the radiance table left out"));
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // 600 nm: 40 / 3 = 13.33; 700 nm: 30 / 5 = 6; normalised by 13.33.
        const QList<QByteArray> lines = written.readAll().trimmed().split('\n');
        // Two leading lines and the two remaining points.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[2], QByteArray("600,1"));
        QVERIFY(lines[3].startsWith("700,"));
        // mid(4) skips "700,". The expected value is 6 / 13.33 = 0.45.
        QVERIFY(std::fabs(lines[3].mid(4).toDouble() - 0.45) < 1e-12);
    }

    // A lamp made here from a known smooth response times a known lamp curve,
    // plus 2 % noise: the smoothed response lies much nearer that response
    // than the plain ratio, which goes to NAME_raw as lamp over radiance.
    void smoothsTheResponse()
    {
        // A bump that rises from 0.3 to 1 at 600 nm.
        const auto truth = [](double x) { return 0.3 + 0.7 * std::exp(-std::pow((x - 600) / 80, 2)); };
        // A straight line, so linear interpolation between table points 10 nm apart gives it back
        // without error. The tight comparison of the raw ratio below depends on that.
        const auto radianceAt = [](double x) { return 1 + x / 400; };
        // A fixed seed, so the noise, and with it the measured gain, is the same in repeated runs.
        std::mt19937 generator(7);
        std::normal_distribution<double> noise(0, 0.02);
        std::vector<double> x, counts;
        QByteArray lampText, radianceText;
        // 2001 points from 400 to 800 nm in steps of 0.2 nm. That step decides the default
        // smoothing width expected below.
        for (int i = 0; i <= 2000; ++i) {
            x.push_back(400 + 0.2 * i);
            counts.push_back(1000 * truth(x.back()) * radianceAt(x.back()) * (1 + noise(generator)));
            lampText += QByteArray::number(x.back(), 'g', 12) + ',' + QByteArray::number(counts.back(), 'g', 17) + '\n';
        }
        // The table reaches 10 nm beyond the lamp on both sides, so no lamp point is left out and
        // the results have as many points as x.
        for (int nm = 390; nm <= 810; nm += 10)
            radianceText += QByteArray::number(nm) + ',' + QByteArray::number(radianceAt(nm), 'g', 17) + '\n';
        QTemporaryDir here;
        const auto write = [&](const QString &name, const QByteArray &text) {
            QFile file(here.filePath(name));
            // A failed check returns from this lambda only; the test is marked as failed but
            // carries on.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("lamp.csv", lampText);
        write("radiance.csv", radianceText);
        // Reads the second column, skipping comment lines and lines without a comma. An unreadable
        // file gives an empty list, which the size checks catch.
        const auto readColumn = [&](const QString &name) {
            std::vector<double> values;
            QFile file(here.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                return values;
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.startsWith('#') && line.contains(','))
                    values.push_back(line.split(',')[1].toDouble());
            return values;
        };
        // Compared as shapes: each over its own mean, so that a noisy
        // maximum does not count.
        const auto rms = [&](const std::vector<double> &r) {
            // meanR and meanT hold sums, not means. Dividing by a sum gives n times less than
            // dividing by the mean, and the factor r.size() in the result makes up for it. r must
            // not be longer than x.
            double meanR = 0, meanT = 0, sum = 0;
            for (std::size_t i = 0; i < r.size(); ++i) {
                meanR += r[i];
                meanT += truth(x[i]);
            }
            for (std::size_t i = 0; i < r.size(); ++i)
                sum += std::pow(r[i] / meanR - truth(x[i]) / meanT, 2);
            return std::sqrt(sum / double(r.size())) * double(r.size());
        };
        // The width is three times the instrument width: 3 x 1 = 3 nm with --gaussian 1. Without
        // it three pixel steps of 0.2 nm stand in, 0.6 nm, which gives 1.8 nm. A width from
        // --response-smoothing is used as it is, and 0 turns smoothing off.
        const struct
        {
            QStringList options;
            const char *said;
            double leastGain; // raw RMS over smoothed RMS
        } cases[] = {
            {{"--gaussian", "1"}, "Smoothed over 3 nm FWHM: 3 x the instrument width 1 nm (--gaussian)", 4},
            {{}, "Smoothed over 1.8 nm FWHM: 3 x the instrument width 0.6 nm (3 pixel steps", 3},
            {{"--response-smoothing", "6"}, "Smoothed over 6 nm FWHM (--response-smoothing)", 5},
            {{"--response-smoothing", "0"}, "Not smoothed (--response-smoothing 0)", 1},
        };
        for (const auto &one : cases) {
            const SimRun run = runSim(QStringList{"--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv",
                                                  "--output", "response.csv"} + one.options,
                                      here.path());
            QCOMPARE(run.exitCode, 0);
            const QString said = run.outLines.join('\n');
            QVERIFY2(said.contains(one.said), qPrintable(said));
            QVERIFY2(said.contains("the plain ratio written to response_raw.csv"), qPrintable(said));
            const std::vector<double> smoothed = readColumn("response.csv");
            const std::vector<double> raw = readColumn("response_raw.csv");
            QCOMPARE(raw.size(), x.size());
            QCOMPARE(smoothed.size(), x.size());
            // The largest noisy ratio, not the peak of the true curve, since the raw file is
            // normalised to its own maximum.
            const double peak = [&] {
                double most = 0;
                for (std::size_t i = 0; i < x.size(); ++i)
                    most = std::max(most, counts[i] / radianceAt(x[i]));
                return most;
            }();
            for (std::size_t i = 0; i < x.size(); ++i)
                QVERIFY2(std::fabs(raw[i] - counts[i] / radianceAt(x[i]) / peak) < 1e-12, qPrintable(QString::number(x[i])));
            // How many times nearer the smoothed curve lies to the true shape than the raw one.
            const double gain = rms(raw) / rms(smoothed);
            // A least gain of 1 marks the unsmoothed case, where the two files must hold equal
            // values.
            if (one.leastGain == 1)
                QCOMPARE(smoothed, raw);
            else
                QVERIFY2(gain > one.leastGain, qPrintable(QString::number(gain)));
        }
    }

    // The example on an axis off by -0.8 nm: started at no shift the fit
    // falls into a wrong minimum; --shift auto starts it from the offset the
    // strongest peaks give, and it finds the temperature the example was made at.
    void shiftAutoStartsTheFit()
    {
        QFile example(examplePath("argon-I-measured.csv"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray shifted;
        for (const QByteArray &line : example.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            if (line.startsWith('#') || parts.size() != 2)
                continue;
            // Moves each wavelength down by 0.8 nm and keeps the intensity text as it stands.
            // Comment lines are dropped.
            shifted += QByteArray::number(parts[0].toDouble() - 0.8, 'f', 4) + ',' + parts[1] + '\n';
        }
        QFile file(dir.filePath("shifted.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(shifted);
        file.close();
        QStringList arguments = exampleFit("auto") << "--temperature" << "5000" << "--vary"
                                                   << "temperature,scale,baseline,shift";
        arguments[arguments.indexOf("--fit") + 1] = file.fileName();

        const SimRun found = runSim(QStringList(arguments) << "--shift" << "auto", dir.path());
        QCOMPARE(found.exitCode, 0);
        // The estimate from the peaks needs to be good to about 0.1 nm only; here it begins with
        // -0.7, and the fit takes it to within 0.002 nm of -0.8.
        QVERIFY2(found.outLines.join('\n').contains("Start: Axis offset: shift -0.7"), qPrintable(found.outLines.join('\n')));
        const QJsonObject parameters = readJson(dir.filePath("auto_fit.json")).value("parameters").toObject();
        const QJsonObject shift = parameters.value("shift").toObject();
        QVERIFY2(std::fabs(shift.value("value").toDouble() + 0.8) < 0.002, qPrintable(QString::number(shift.value("value").toDouble())));
        const QJsonObject temperature = parameters.value("temperature").toObject();
        QVERIFY(std::fabs(temperature.value("value").toDouble() - 8000) < 3 * temperature.value("error").toDouble());

        // Writes over auto_fit.json, so the values of the first run have to be read before this.
        // If no new report appeared, the old shift near -0.8 would still be there and the check
        // below would fail.
        const SimRun fromZero = runSim(arguments, dir.path());
        const QJsonObject lost = readJson(dir.filePath("auto_fit.json")).value("parameters").toObject();
        QVERIFY2(fromZero.exitCode == 1 && std::fabs(lost.value("shift").toObject().value("value").toDouble() + 0.8) > 0.1,
                 qPrintable(fromZero.outLines.join('\n')));
    }

    // A stitched gap of exact zeros in the example is no measurement: left
    // out and said, the temperature as without the gap; --keep-zeros takes
    // the zeros as data, and the model cannot explain them.
    void zeroRunsAreLeftOut()
    {
        QFile example(examplePath("argon-I-measured.csv"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray gapped;
        int zeros = 0;
        for (const QByteArray &line : example.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            if (line.startsWith('#') || parts.size() != 2)
                continue;
            const double x = parts[0].toDouble();
            // Both ends belong to the gap, which agrees with the 740-760 nm named in the message.
            // The zeros are counted while writing, so the expected numbers follow from the file
            // itself.
            const bool gap = x >= 740 && x <= 760;
            zeros += gap ? 1 : 0;
            gapped += parts[0] + ',' + (gap ? QByteArray("0") : parts[1]) + '\n';
        }
        QFile file(dir.filePath("gapped.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(gapped);
        file.close();
        QStringList arguments = exampleFit("gap") << "--temperature" << "5000";
        arguments[arguments.indexOf("--fit") + 1] = file.fileName();

        const SimRun run = runSim(arguments, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.outLines.join('\n').contains(QStringLiteral("%1 points in runs of exact zeros left out (740-760 nm)").arg(zeros)),
                 qPrintable(run.outLines.join('\n')));
        QJsonObject report = readJson(dir.filePath("gap_fit.json"));
        QCOMPARE(report.value("zero_points").toInt(), zeros);
        QCOMPARE(report.value("points").toInt(), 4601 - zeros);
        const QJsonObject temperature = report.value("parameters").toObject().value("temperature").toObject();
        QVERIFY(std::fabs(temperature.value("value").toDouble() - 8000) < 3 * temperature.value("error").toDouble());

        const SimRun kept = runSim(QStringList(arguments) << "--keep-zeros", dir.path());
        QCOMPARE(kept.exitCode, 1);
        report = readJson(dir.filePath("gap_fit.json"));
        // An empty object from an unreadable report would pass this as well; the point count that
        // follows rules that out.
        QVERIFY(!report.contains("zero_points"));
        QCOMPARE(report.value("points").toInt(), 4601);
    }

    // A baseline left out of --vary is held where --baseline puts it: the
    // example's known level of 100 counts, against the default 0.
    void heldBaselineIsGiven()
    {
        // Two varied parameters only, so the level of the baseline has to come from the command
        // line or the default.
        const QStringList arguments = exampleFit("held") << "--temperature" << "5000" << "--vary" << "temperature,scale";
        const SimRun held = runSim(QStringList(arguments) << "--baseline" << "100", dir.path());
        QCOMPARE(held.exitCode, 0);
        QJsonObject parameters = readJson(dir.filePath("held_fit.json")).value("parameters").toObject();
        QCOMPARE(parameters.value("baseline").toObject().value("value").toDouble(), 100.0);
        QCOMPARE(parameters.value("baseline").toObject().value("varied").toBool(), false);
        const QJsonObject temperature = parameters.value("temperature").toObject();
        QVERIFY(std::fabs(temperature.value("value").toDouble() - 8000) < 3 * temperature.value("error").toDouble());

        // The same run without --baseline holds it at 0. The missing 100 counts cannot be taken up
        // by the other parameters, so the answer is rejected with status 1.
        const SimRun atZero = runSim(arguments, dir.path());
        QCOMPARE(atZero.exitCode, 1);
        parameters = readJson(dir.filePath("held_fit.json")).value("parameters").toObject();
        QCOMPARE(parameters.value("baseline").toObject().value("value").toDouble(), 0.0);

        // Varied, --scale and --baseline are starts; a bad one is refused by name.
        const SimRun started = runSim(exampleFit("started") << "--temperature" << "5000" << "--scale" << "2e-5"
                                                            << "--baseline" << "90",
                                      dir.path());
        QCOMPARE(started.exitCode, 0);
        // Here the scale is refused as an option, with status 2, before a fit is made.
        const SimRun refused = runSim(QStringList(arguments) << "--scale" << "-1", dir.path());
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errText.contains("--scale needs a scale"), qPrintable(refused.errText));
    }

    // The list of --vary comes from the parameter table, so that a new
    // parameter cannot be left out of it.
    void helpListsEveryParameter()
    {
        const SimRun run = runSim({"--help"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        // The help wraps long lists and pads its columns; joined and simplified, it can be
        // searched as one line.
        const QString help = run.outLines.join(' ').simplified();
        const qsizetype from = help.indexOf("--vary <LIST>");
        QVERIFY(from >= 0);
        // Cuts out the text from --vary up to the next option. Without the cut a name such as
        // shift would be found at its own option and a gap in the list would go unseen.
        const QString vary = help.mid(from, help.indexOf(" --", from + 5) - from);
        // Still tests something if the parameter table were empty, when the loop below would not
        // run at all.
        QVERIFY2(vary.contains("stretch"), qPrintable(vary));
        for (const std::string &name : Fit::parameterNames())
            QVERIFY2(vary.contains(QString::fromStdString(name)), qPrintable(vary));
    }

    // A program copied away from its fit module says so, and other runs
    // there still work: the module is loaded only for --fit.
    void missingModuleIsNamed()
    {
        QTemporaryDir elsewhere;
        const QString program = elsewhere.filePath("glimmerline-sim");
        QVERIFY(QFile::copy(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), program));
        // Adds the owner's right to execute to whatever rights the copy has, since the test starts
        // it directly.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));

        // Started through QProcess, because the copy has to run and not the program under its
        // usual path.
        QProcess fit;
        fit.setWorkingDirectory(dir.path());
        fit.start(program, exampleFit("moved") << "--temperature" << "5000");
        QVERIFY(fit.waitForFinished(60000));
        // Status 1, not 2: the arguments are in order, and the run fails for want of the module.
        QCOMPARE(fit.exitCode(), 1);
        QVERIFY2(fit.readAllStandardError().contains("the fit module could not be loaded"), "no message");
        QVERIFY(!QFile::exists(dir.filePath("moved_fit.json")));

        QProcess version;
        version.start(program, {"--version"});
        QVERIFY(version.waitForFinished(60000));
        QCOMPARE(version.exitCode(), 0);
    }
};

// Makes a main with a QCoreApplication, so the tests run without a display. The moc file included
// after it is needed because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(FitRunnerTest)
#include "test_fit_runner.moc"
