/*
 * Runs the built simulator as a child process and judges it from outside: by its exit status, its
 * error text and the files it leaves behind. One temporary directory is both the place for inputs
 * and the working directory of the runs, so relative names in arguments and messages resolve
 * there. Tables and JSON reports are then read back and split into fields. Many expectations are
 * relations between runs: batch against single fit, merged parts against the whole, doubled counts
 * against plain ones. The directory outlives each test, so a new test needs file and run names
 * that no other test uses.
 */
#include "SimProcess.h"
#include "WeakTemperature.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

// glimmerline-sim --convert, the batch fit, its parts and their merge, from
// the outside.
class BatchRunnerTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all test slots, since Qt Test runs them on one object; the directory and its
    // contents go when that object is destroyed.
    QTemporaryDir dir;

    // These files lie beside the source directory, not in it, so a checkout may lack them; callers
    // look for the file first and skip the test without it.
    static QString shared(const QString &name)
    {
        return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/camera-files/") + name;
    }

    // Replaces a file of the same name, which the merge test uses to swap part files and put them
    // back. Subfolders in the name must already exist. A failure ends the whole program through
    // qFatal, because QVERIFY returns without a value and cannot stand in a function that returns
    // one.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

    // A file that is absent or cannot be opened reads as empty, the same as an empty file. Callers
    // that compare contents therefore also check that something was there, or compare with a known
    // text.
    QByteArray readFile(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The example spectrum in column 2, twice its counts in 3, 50 counts more in 4.
    QString writeSeries(const QString &name)
    {
        QFile example(examplePath("argon-I-measured.csv"));
        if (!example.open(QIODevice::ReadOnly))
            qFatal("no example spectrum");
        QByteArray series = "wavelength_nm,a,b,c\n";
        for (const QByteArray &line : example.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            bool ok = false;
            const double y = parts.value(1).toDouble(&ok);
            // The header and blank lines fail the first two tests: value(1) of a short list is
            // empty and does not parse as a number. The '#' test is for a comment line that
            // happens to split into two fields with a number in the second.
            if (parts.size() != 2 || !ok || line.startsWith('#'))
                continue;
            // "700.00,12.5" becomes "700.00,12.5,25.0,62.5". The wavelength and the first counts
            // keep their original text, so column 2 gives a fit the same numbers as the example
            // file itself.
            series += parts[0] + ',' + parts[1] + ',' + QByteArray::number(2 * y, 'f', 1) + ','
                      + QByteArray::number(y + 50, 'f', 1) + '\n';
        }
        return writeFile(name, series);
    }

    // Each call builds a new list, so a test can append its own options to it. Tests check that
    // fitted temperatures lie above the 7000 given here, which shows that the fit left the value
    // it was handed.
    static QStringList fitOptions(const QString &runName)
    {
        return {"--input",        examplePath("argon-I.csv"), "--run-name", runName, "--lorentzian", "0.01",
                "--gaussian",     "0.1",  "--square",  "0",  "--scale-factor", "1", "--doppler-mass", "40",
                "--temperature",  "7000"};
    }

    // The rows of a batch table as field lists (no quoted commas in these tests).
    static QList<QStringList> rows(const QByteArray &table)
    {
        QList<QStringList> result;
        // Skipping empty lines keeps the final line end from adding a row. A part file's leading
        // "# part" line is kept, so there row 0 is that line and the column header is row 1.
        for (const QByteArray &line : table.split('\n'))
            if (!line.isEmpty())
                result << QString::fromUtf8(line).split(QLatin1Char(','));
        return result;
    }

    // Needs the column header in row 0 and a row that exists. A column that is not in the header
    // gives index -1, then an empty string, then 0, so a misspelt name reads as 0 rather than
    // failing; a check against 0 is needed where two absent values could agree.
    static double field(const QList<QStringList> &table, int row, const QString &column)
    {
        return table[row].value(int(table[0].indexOf(column))).toDouble();
    }

    // The variable is set in this process because the child started by runSim inherits its
    // environment. runSim returns only after the child has ended, so the variable can be removed
    // straight away, and later tests run without it.
    static SimRun runWithThreads(const QStringList &arguments, const QString &directory, const QString &threads)
    {
        qputenv("GLIMMERLINE_THREADS", threads.toUtf8());
        const SimRun run = runSim(arguments, directory);
        qunsetenv("GLIMMERLINE_THREADS");
        return run;
    }

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they can use
    // the directory without checking it.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The camera software's own text reading of its file: the same wavelengths
    // and the counts it prints to one decimal.
    void convertMatchesReferenceReading()
    {
        if (!QFile::exists(shared(QStringLiteral("Testfile_Single_SPE3.spe"))))
            QSKIP("the shared camera files are not here");
        const SimRun run = runSim({"--convert", shared(QStringLiteral("Testfile_Single_SPE3.spe")), "--output", "spe3.csv"},
                                  dir.path());
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> ours = readFile(QStringLiteral("spe3.csv")).split('\n');
        QCOMPARE(ours[0], QByteArray("wavelength_nm,1:1"));
        QFile reference(shared(QStringLiteral("Testfile_Single_SPE3.txt")));
        QVERIFY(reference.open(QIODevice::ReadOnly));
        // Counts the matched lines and is also the index into our table: reference line n, counted
        // from 0, belongs to row n + 1, since row 0 is the header.
        int compared = 0;
        for (const QByteArray &line : reference.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('\t');
            bool ok = false;
            const double wavelength = parts.value(0).toDouble(&ok);
            if (parts.size() != 2 || !ok)
                continue;
            const QList<QByteArray> row = ours.value(compared + 1).split(',');
            QCOMPARE(row.value(0).toDouble(), wavelength);
            // Half of the last printed decimal: a reference of 906.4 stands for anything from
            // 906.35 to 906.45. The 1e-9 allows for binary rounding at the edges of that range.
            QVERIFY2(std::fabs(row.value(1).toDouble() - parts[1].toDouble()) <= 0.05 + 1e-9, line.constData());
            // A float32 count in its own shortest form, not 906.4000244140625.
            QVERIFY2(row.value(1).size() <= 8, row.value(1).constData());
            ++compared;
        }
        // Lines that do not parse are skipped above, so without this count a reference with no
        // readable line would pass with nothing compared.
        QCOMPARE(compared, 512);
        QCOMPARE(ours.size(), 512 + 2); // the header and the final line end
    }

    // Converting must not lose digits: the axis is scaled from um to nm and the counts are written
    // so that they read back as the same double. A call that cannot be carried out ends with
    // status 2.
    void convertWritesExactNumbers()
    {
        writeFile(QStringLiteral("exact.txt"), "400.12345678901234 1e-7 3\n400.5 2 3\n401 3 3\n401.5 4 3\n402 5 3\n"
                                               "402.5 6 3\n403 7 3\n403.5 8 3\n404 9 3\n404.5 0.30000000000000004 3\n");
        const SimRun run = runSim({"--convert", "exact.txt", "--output", "exact.csv", "--axis-unit", "um"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = readFile(QStringLiteral("exact.csv")).split('\n');
        // The input has no header, and the spectra are labelled by their column number, with the
        // axis as column 1.
        QCOMPARE(lines[0], QByteArray("wavelength_nm,2,3"));
        QCOMPARE(lines[1].split(',').value(0).toDouble(), 400.12345678901234 * 1000);
        // Compared as bytes, because QCOMPARE on doubles accepts a relative difference of about
        // 1e-12. As a number, 0.3 would pass for the 0.30000000000000004 of the tenth row; as text
        // it does not.
        QCOMPARE(lines[1].split(',').value(1), QByteArray("1e-07"));
        QCOMPARE(lines[10], QByteArray("404500,0.30000000000000004,3"));

        // Status 2 goes with a refused call, here as for a bad --spectra or --part value further
        // down; a failed row or a failed merge gives 1 instead.
        const SimRun missing = runSim({"--convert", "absent.spe", "--output", "x.csv"}, dir.path());
        QCOMPARE(missing.exitCode, 2);
        QVERIFY2(missing.errText.contains("Cannot read absent.spe"), qPrintable(missing.errText));
        QVERIFY(!QFile::exists(dir.filePath("x.csv")));
        const SimRun noOutput = runSim({"--convert", "exact.txt"}, dir.path());
        QCOMPARE(noOutput.exitCode, 2);
        QVERIFY(noOutput.errText.contains("--convert needs --output FILE."));
    }

    // Every column fitted on its own: the first as the single fit finds it,
    // twice the counts give twice the scale at the same temperature, and 50
    // counts more give 50 more baseline.
    void batchFitsEveryColumn()
    {
        writeSeries(QStringLiteral("series.csv"));
        const SimRun batch = runSim(fitOptions("series") << "--fit" << "series.csv" << "--spectra" << "all", dir.path());
        QCOMPARE(batch.exitCode, 0);
        QVERIFY2(batch.errText.contains("Fitted 3/3 spectra"), qPrintable(batch.errText));
        const QList<QStringList> table = rows(readFile(QStringLiteral("series_batch.csv")));
        // The header and one row for each of the three count columns.
        QCOMPARE(table.size(), 4);
        QCOMPARE(table[0].mid(0, 6), (QStringList{"file", "spectrum", "converged", "reduced_chi2", "temperature", "temperature_error"}));
        QCOMPARE(table[0].last(), QStringLiteral("message"));
        QCOMPARE(table[1].mid(0, 3), (QStringList{"series.csv", "2", "true"}));
        // The spectrum field holds the column number in the file, not a running count: the third
        // spectrum is in column 4.
        QCOMPARE(table[3][1], QStringLiteral("4"));

        const SimRun single = runSim(fitOptions("single") << "--fit" << examplePath("argon-I-measured.csv"), dir.path());
        QCOMPARE(single.exitCode, 0);
        QFile json(dir.filePath("single_fit.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(json.readAll()).object();
        const double singleTemperature = report.value("parameters").toObject().value("temperature").toObject().value("value").toDouble();
        // A key missing from the report would make the chain above end in 0, and a fit that never
        // moved would stay at 7000. Either would spoil the comparison with the batch, and both are
        // caught here.
        QVERIFY2(singleTemperature > 7000, qPrintable(QString::number(singleTemperature)));
        QVERIFY(std::fabs(field(table, 1, "temperature") / singleTemperature - 1) < 1e-9);

        // Doubling the counts changes all lines alike and so leaves their ratios, which carry the
        // temperature, as they were; the factor must show up in the scale alone.
        QVERIFY(std::fabs(field(table, 2, "temperature") / field(table, 1, "temperature") - 1) < 1e-4);
        QVERIFY(std::fabs(field(table, 2, "scale") / field(table, 1, "scale") - 2) < 2e-4);
        QVERIFY(std::fabs(field(table, 3, "baseline") - field(table, 1, "baseline") - 50) < 0.5);
    }

    // The table does not depend on the number of threads; a failed file is a
    // row, the exit status 1; parts merged equal the whole.
    void threadsPartsAndFailures()
    {
        writeSeries(QStringLiteral("parts.csv"));
        writeFile(QStringLiteral("broken.csv"), "400,1\n401,x\n");
        const QStringList arguments = fitOptions("whole") << "--fit" << "parts.csv" << "broken.csv" << "--spectra" << "all"
                                                          << "--begin" << "795" << "--end" << "815" << "--quiet";
        const SimRun two = runWithThreads(arguments, dir.path(), "2");
        QCOMPARE(two.exitCode, 1);
        // Quiet: no progress, only why the exit status is 1.
        QCOMPARE(two.errText, QStringLiteral("glimmerline-sim: 1 spectrum did not converge or could not be fitted "
                                             "(see the message column)\n"));
        // Read before the next run, which has the same run name and writes the same file.
        const QByteArray whole = readFile(QStringLiteral("whole_batch.csv"));
        const QList<QStringList> table = rows(whole);
        // The header, three spectra of parts.csv and a single row for broken.csv, which has no
        // spectrum to list.
        QCOMPARE(table.size(), 5);
        QCOMPARE(table[4][0], QStringLiteral("broken.csv"));
        QCOMPARE(table[4][2], QStringLiteral("false"));
        QVERIFY2(table[4].last().contains("Line 2 of broken.csv"), qPrintable(table[4].join(',')));

        const SimRun one = runWithThreads(arguments, dir.path(), "1");
        QCOMPARE(one.exitCode, 1);
        // Compared byte for byte, so the order of the rows and the digits of the numbers must not
        // depend on which thread finishes first.
        QCOMPARE(readFile(QStringLiteral("whole_batch.csv")), whole);

        QStringList partArguments = arguments;
        // Only the run name changes, so that the parts do not touch whole_batch.csv and the merged
        // table can be held against it.
        partArguments[partArguments.indexOf("whole")] = QStringLiteral("split");
        // The exit statuses are left unchecked because broken.csv, a failed row, falls into one of
        // the parts.
        for (const QString &part : {"1/3", "2/3", "3/3"})
            runSim(QStringList(partArguments) << "--part" << part, dir.path());
        const QList<QStringList> firstPart = rows(readFile(QStringLiteral("split_batch.part-1-of-3.csv")));
        // The part line, the column header and one fit: of 4 rows in 3 parts, the first part takes
        // just one.
        QCOMPARE(firstPart.size(), 3);
        QVERIFY2(firstPart[0].join(',').startsWith("# part 1 of 3: first spectrum 1, count 1, of 4 in all; options "),
                 qPrintable(firstPart[0].join(',')));
        // Moved aside instead of deleted, so that the same bytes can come back for the complete
        // merge below.
        QFile::rename(dir.filePath("split_batch.part-2-of-3.csv"), dir.filePath("held.csv"));
        const SimRun incomplete = runSim({"--merge-batch", "split"}, dir.path());
        QCOMPARE(incomplete.exitCode, 1);
        QVERIFY2(incomplete.errText.contains("Part 2 of 3 is missing: split_batch.part-2-of-3.csv"), qPrintable(incomplete.errText));
        QVERIFY(!QFile::exists(dir.filePath("split_batch.csv")));
        QFile::rename(dir.filePath("held.csv"), dir.filePath("split_batch.part-2-of-3.csv"));
        const SimRun merged = runSim({"--merge-batch", "split"}, dir.path());
        QCOMPARE(merged.exitCode, 0);
        // The whole table has no part line, so equality also shows that the merge leaves the part
        // lines out.
        QCOMPARE(readFile(QStringLiteral("split_batch.csv")), whole);
    }

    // Each row carries its fit's verdict: of two noisy copies of a spectrum
    // that barely fixes the temperature, one leaves it undetermined, the
    // other not; the run exits 1 and says why.
    void verdictPerRow()
    {
        // The seeds become columns in the order given: seed 5 is column 2 and table row 1, seed 6
        // is column 3 and row 2.
        const WeakTemperatureCase weak = writeWeakTemperatureCase(dir.path(), {5, 6});
        // The line width and the Doppler mass are those the spectrum was made with, while the
        // given temperature, 4000, is a tenth of the true one.
        const SimRun run = runSim({"--input", weak.lineList, "--run-name", "verdict", "--lorentzian", "0", "--gaussian",
                                   "0.05", "--square", "0", "--scale-factor", "0", "--doppler-mass", "14",
                                   "--temperature", "4000", "--fit", weak.spectrum, "--spectra", "all"},
                                  dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText.contains("glimmerline-sim: 1 of 2 spectra converged without a trusted answer"),
                 qPrintable(run.errText));
        const QList<QStringList> table = rows(readFile(QStringLiteral("verdict_batch.csv")));
        QCOMPARE(table.size(), 3);
        const int verdict = int(table[0].indexOf("verdict"));
        // indexOf gives -1 for a missing column, and the position is used as a plain index below.
        QVERIFY(verdict > 0);
        QCOMPARE(table[1][2], QStringLiteral("true"));
        QCOMPARE(table[1][verdict], QStringLiteral("undetermined"));
        // The message contains a comma, so rows() cuts it in two. Joining the fields again
        // restores the line, quotes included. The verdict stands before the message, so its index
        // is not shifted by the cut.
        QVERIFY2(table[1].join(",").endsWith("\"Not determined by the data: temperature, scale.\""), qPrintable(table[1].join(",")));
        QCOMPARE(table[2][verdict], QStringLiteral("trusted"));
        QCOMPARE(table[2].last(), QString());
    }

    // An empty frame of a kinetic series leaves the covariance singular: the
    // solver's own log lines about it stay out of standard error unless
    // asked for, and the table says in words that the frame holds no signal.
    void solverLogOnlyWhenVerbose()
    {
        if (!QFile::exists(shared(QStringLiteral("Andor_kinetic.sif"))))
            QSKIP("the shared camera files are not here");
        const QStringList arguments = fitOptions("empty") << "--fit" << shared(QStringLiteral("Andor_kinetic.sif"))
                                                          << "--spectra" << "100:1" << "--quiet";
        const SimRun quiet = runSim(arguments, dir.path());
        QCOMPARE(quiet.exitCode, 1);
        // Compared in full rather than searched, so a single extra line from the solver fails the
        // test.
        QCOMPARE(quiet.errText, QStringLiteral("glimmerline-sim: 1 spectrum did not converge or could not be fitted "
                                               "(see the message column)\n"));
        const QList<QStringList> table = rows(readFile(QStringLiteral("empty_batch.csv")));
        QVERIFY2(table[1].join(',').contains("not converged") && table[1].join(',').contains("no signal above the noise"),
                 qPrintable(table[1].join(',')));

        // --quiet is still in the list, so --verbose must bring out the solver's lines even beside
        // it. This run also shows that the frame does make the solver log something, without which
        // the quiet check would prove nothing.
        const SimRun verbose = runSim(QStringList(arguments) << "--verbose", dir.path());
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY2(verbose.errText.contains("covariance_impl.cc") && verbose.errText.contains("rank deficient"),
                 qPrintable(verbose.errText));
    }

    // A single fit of a file in angstrom finds what the file in nm gives.
    void singleFitInAngstrom()
    {
        QFile example(examplePath("argon-I-measured.csv"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray angstrom;
        for (const QByteArray &line : example.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            bool ok = false;
            const double x = parts.value(0).toDouble(&ok);
            // 700.12 nm becomes 7001.20 angstrom. Two decimals are kept after the factor of ten,
            // one more digit than the same two decimals give in nm, and the counts pass through as
            // text.
            if (parts.size() == 2 && ok)
                angstrom += QByteArray::number(10 * x, 'f', 2) + ',' + parts[1] + '\n';
        }
        writeFile(QStringLiteral("angstrom.csv"), angstrom);
        const SimRun nm = runSim(fitOptions("nm") << "--fit" << examplePath("argon-I-measured.csv"), dir.path());
        const SimRun a = runSim(fitOptions("a") << "--fit" << "angstrom.csv" << "--axis-unit" << "angstrom", dir.path());
        QCOMPARE(nm.exitCode, 0);
        QCOMPARE(a.exitCode, 0);
        // Gives 0 when the report or a key is missing. QVERIFY cannot be used in a lambda that
        // returns a value, so the check against 7000 below has to catch that case.
        const auto temperature = [&](const QString &name) {
            QFile json(dir.filePath(name));
            json.open(QIODevice::ReadOnly);
            return QJsonDocument::fromJson(json.readAll()).object().value("parameters").toObject()
                .value("temperature").toObject().value("value").toDouble();
        };
        QVERIFY(temperature("nm_fit.json") > 7000);
        QVERIFY(std::fabs(temperature("a_fit.json") / temperature("nm_fit.json") - 1) < 1e-6);
    }

    // With a species, a response and the line data's refits, every row of
    // the batch is the single fit of its spectrum: the species' keys, the
    // errors of both kinds and the verdict on the model.
    void labOptionsGiveTheSingleFits()
    {
        writeSeries(QStringLiteral("lab.csv"));
        // Falls from 1 at 390 nm to 0.5 at 860 nm.
        QByteArray response = "wavelength_nm,response\n";
        // 48 points 10 nm apart, the last at 390 + 470 = 860 nm, which is also the end of the
        // fitted range. In between, k = 23 gives 620 nm and 1 - 0.5 * 230 / 470, about 0.755.
        for (int k = 0; k <= 47; ++k) {
            const double x = 390 + 10 * k;
            response += QByteArray::number(x) + ',' + QByteArray::number(1 - 0.5 * (x - 390) / 470, 'g', 17) + '\n';
        }
        writeFile(QStringLiteral("response.csv"), response);
        // Batch and single runs must share everything but the run name, the seed included, because
        // the errors from the refits are compared to 1e-9 too.
        const auto options = [](const QString &runName) {
            return QStringList{"--species", examplePath("argon-I.csv") + ",name=ar,temperature=7000,doppler-mass=40",
                               "--response", "response.csv", "--line-data-uncertainty", "3", "--seed", "5",
                               "--begin", "690", "--end", "860", "--lorentzian", "0.01", "--gaussian", "0.1",
                               "--square", "0", "--scale-factor", "1", "--run-name", runName, "--quiet"};
        };
        const SimRun batch = runSim(options("lab") << "--fit" << "lab.csv" << "--spectra" << "2,4", dir.path());
        QCOMPARE(batch.exitCode, 0);
        const QList<QStringList> table = rows(readFile(QStringLiteral("lab_batch.csv")));
        QCOMPARE(table.size(), 3);
        QCOMPARE(table[0].mid(4, 3), (QStringList{"baseline", "baseline_error", "baseline_error_line_data"}));
        // contains() on a list matches whole entries, so "ar.temperature" does not count as
        // "temperature": with a species, the key must carry its name.
        QVERIFY2(!table[0].contains("temperature") && table[0].contains("ar.temperature_error_line_data"),
                 qPrintable(table[0].join(',')));
        QCOMPARE(table[0].mid(table[0].size() - 2), (QStringList{"adequate", "message"}));

        for (int row = 1; row <= 2; ++row) {
            // The label from the table goes straight into --column, so rows 1 and 2 lead to
            // columns 2 and 4 and to the run names single2 and single4.
            const QString column = table[row][1];
            const QString name = QStringLiteral("single") + column;
            const SimRun single =
                runSim(options(name) << "--fit" << "lab.csv" << "--column" << column, dir.path());
            QCOMPARE(single.exitCode, 0);
            const QJsonObject report = QJsonDocument::fromJson(readFile(name + QStringLiteral("_fit.json"))).object();
            const QJsonObject parameters = report.value("parameters").toObject();
            // Each parameter has three columns: value, error and line-data error. The 6 stands for
            // file, spectrum, converged and reduced_chi2 in front and adequate and message at the
            // end. The division drops a remainder, so 21 and 22 columns both give 5 parameters.
            QCOMPARE(parameters.keys().size(), (table[0].size() - 6) / 3);
            for (const QString &key : parameters.keys()) {
                const QJsonObject parameter = parameters.value(key).toObject();
                // As close as the plain batch's first row to its single fit.
                const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
                QVERIFY2(same(field(table, row, key), parameter.value("value").toDouble()), qPrintable(key));
                // For a parameter that was not varied, only the value is compared, not the errors.
                if (!parameter.value("varied").toBool())
                    continue;
                QVERIFY2(same(field(table, row, key + "_error"), parameter.value("error").toDouble()), qPrintable(key));
                QVERIFY2(same(field(table, row, key + "_error_line_data"), parameter.value("error_line_data").toDouble()),
                         qPrintable(key));
            }
            // An error missing from both the table and the report would read as 0 on each side and
            // count as equal in the loop above; this makes sure there is a real one.
            QVERIFY(field(table, row, "ar.temperature_error_line_data") > 0);
            QCOMPARE(table[row][table[0].indexOf("adequate")],
                     report.value("adequate").toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }

    // Files of one name in two folders: each keeps its own report, named by
    // its path below the folder they share.
    void eachReportNamesFilesApart()
    {
        QFile example(examplePath("argon-I-measured.csv"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray doubled;
        for (const QByteArray &line : example.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            bool ok = false;
            const double y = parts.value(1).toDouble(&ok);
            // The header drops out because its second field is no number. Ten significant digits
            // leave the doubled counts far closer than the 1e-3 allowed for the ratio below.
            if (parts.size() == 2 && ok)
                doubled += parts[0] + ',' + QByteArray::number(2 * y, 'g', 10) + '\n';
        }
        // QFile does not create folders, so both must exist before the copy and the write.
        QVERIFY(QDir(dir.path()).mkpath("reports/a") && QDir(dir.path()).mkpath("reports/b"));
        QVERIFY(QFile::copy(examplePath("argon-I-measured.csv"), dir.filePath("reports/a/s.csv")));
        writeFile(QStringLiteral("reports/b/s.csv"), doubled);
        const SimRun run = runSim(fitOptions("c") << "--fit" << "reports/a/s.csv" << "reports/b/s.csv" << "--spectra"
                                                  << "all" << "--each-report" << "--quiet",
                                  dir.path());
        QCOMPARE(run.exitCode, 0);
        const auto scale = [&](const QString &name) {
            const QJsonObject report = QJsonDocument::fromJson(readFile(name)).object();
            return report.value("parameters").toObject().value("scale").toObject().value("value").toDouble();
        };
        // The shared folder is "reports", so a/s.csv becomes "a-s"; with the run name in front and
        // the spectrum label 2 behind, that makes c_a-s_2_fit.json.
        const double a = scale(QStringLiteral("c_a-s_2_fit.json"));
        const double b = scale(QStringLiteral("c_b-s_2_fit.json"));
        // A missing report gives a scale of 0, which must not reach the division below.
        QVERIFY(a > 0);
        QVERIFY2(std::fabs(b / a - 2) < 1e-3, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
        QVERIFY(!readFile(QStringLiteral("c_a-s_2_fit.dat")).isEmpty());
        // Different contents show that the second file's fit did not end up in both reports.
        QVERIFY(readFile(QStringLiteral("c_b-s_2_fit.dat")) != readFile(QStringLiteral("c_a-s_2_fit.dat")));
    }

    // Each part says what it holds; a merge refuses parts that are not what
    // their names say, and rows that are not rows of a batch table.
    void mergeRefusesPartsThatLie()
    {
        writeSeries(QStringLiteral("lie.csv"));
        const QStringList arguments = fitOptions("lie") << "--fit" << "lie.csv" << "--spectra" << "all" << "--begin"
                                                        << "795" << "--end" << "815" << "--quiet";
        for (const QString part : {"1/3", "2/3", "3/3"})
            QCOMPARE(runSim(QStringList(arguments) << "--part" << part, dir.path()).exitCode, 0);
        const auto partFile = [](int part) { return QStringLiteral("lie_batch.part-%1-of-3.csv").arg(part); };
        // Four places for three parts, so that the index is the part number; place 0 stays empty.
        QByteArray original[4];
        for (int part = 1; part <= 3; ++part)
            original[part] = readFile(partFile(part));
        // The options appended here repeat two that are already in the list, and the later values
        // count. The new run name keeps this fit from overwriting part 3 of "lie", while its part
        // number and row count stay right, so only the options differ.
        QVERIFY(runSim(QStringList(arguments) << "--temperature" << "9000" << "--run-name" << "other" << "--part" << "3/3",
                       dir.path()).exitCode == 0);
        const QByteArray otherOptions = readFile(QStringLiteral("other_batch.part-3-of-3.csv"));
        QVERIFY(!otherOptions.isEmpty());

        const qsizetype headerEnd = original[2].indexOf('\n', original[2].indexOf('\n') + 1);
        QByteArray extraColumn = original[2];
        // Inserted before the final line end, so the last row gains a field instead of the file
        // gaining a line.
        extraColumn.insert(extraColumn.size() - 1, ",1");
        QByteArray notNumber = original[2];
        // The 6 is the length of ",true,", so this is where reduced_chi2 starts:
        // "lie.csv,3,true,1.02,..." becomes "lie.csv,3,true,abc,...". The search starts after the
        // header and relies on the fit having converged.
        const qsizetype chi2 = notNumber.indexOf(",true,", headerEnd) + 6;
        notNumber.replace(chi2, notNumber.indexOf(',', chi2) - chi2, "abc");
        const struct
        {
            const char *name;
            int part;
            QByteArray contents;
            QString message;
        } cases[] = {
            {"copy of another part", 2, original[1], "lie_batch.part-2-of-3.csv says it is part 1 of 3, not part 2 of 3"},
            {"swapped parts", 1, original[2], "lie_batch.part-1-of-3.csv says it is part 2 of 3, not part 1 of 3"},
            {"cut to its header", 2, original[2].left(headerEnd + 1),
             "lie_batch.part-2-of-3.csv holds 0 rows where its part line counts 1"},
            {"other options", 3, otherOptions, "lie_batch.part-3-of-3.csv was fitted with other options"},
            {"extra column", 2, extraColumn, "Line 3 of lie_batch.part-2-of-3.csv: it has "},
            {"not a number", 2, notNumber, "Line 3 of lie_batch.part-2-of-3.csv: reduced_chi2 holds 'abc', which is not a number"},
            {"part line dropped", 3, original[3].mid(original[3].indexOf('\n') + 1),
             "lie_batch.part-3-of-3.csv lacks a part line where part 1 carries one"},
        };
        // Each case replaces one part and puts the original back at the end, so that a refusal can
        // only come from that case's own change.
        for (const auto &one : cases) {
            writeFile(partFile(one.part), one.contents);
            const SimRun merge = runSim({"--merge-batch", "lie"}, dir.path());
            QVERIFY2(merge.exitCode == 1 && merge.errText.contains(one.message), qPrintable(one.name + (": " + merge.errText)));
            QVERIFY(!QFile::exists(dir.filePath("lie_batch.csv")));
            writeFile(partFile(one.part), original[one.part]);
        }

        const SimRun merged = runSim({"--merge-batch", "lie"}, dir.path());
        QCOMPARE(merged.exitCode, 0);
        QCOMPARE(merged.errText, QString());
        const QList<QStringList> table = rows(readFile(QStringLiteral("lie_batch.csv")));
        QCOMPARE(table.size(), 4);
        QCOMPARE((QStringList{table[1][1], table[2][1], table[3][1]}), (QStringList{"2", "3", "4"}));
        // Removed so that the comparison at the end reads a table written by the next merge and
        // not this one.
        QVERIFY(QFile::remove(dir.filePath("lie_batch.csv")));

        // Tables written before parts said what they hold are joined, with a word.
        for (int part = 1; part <= 3; ++part)
            writeFile(partFile(part), original[part].mid(original[part].indexOf('\n') + 1));
        // A part line missing from all parts is accepted with a notice, while one missing from
        // part 3 alone was refused above: the parts have to agree on whether they carry one.
        const SimRun legacy = runSim({"--merge-batch", "lie"}, dir.path());
        QCOMPARE(legacy.exitCode, 0);
        QVERIFY2(legacy.errText.contains("carry no part line"), qPrintable(legacy.errText));
        QCOMPARE(rows(readFile(QStringLiteral("lie_batch.csv"))), table);
    }

    // --spectra limits the table to the labels named. One unknown label refuses the whole run,
    // even beside a valid one, and leaves no table behind.
    void selectsSpectraAndRefusesUnknownLabels()
    {
        writeSeries(QStringLiteral("select.csv"));
        const SimRun chosen = runSim(fitOptions("chosen") << "--fit" << "select.csv" << "--spectra" << "3" << "--quiet"
                                                          << "--begin" << "795" << "--end" << "815",
                                     dir.path());
        QCOMPARE(chosen.exitCode, 0);
        const QList<QStringList> table = rows(readFile(QStringLiteral("chosen_batch.csv")));
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[1][1], QStringLiteral("3"));

        // Column 2 exists and 7 does not, so a run that fitted what it could find would be noticed
        // by its table.
        const SimRun unknown = runSim(fitOptions("unknown") << "--fit" << "select.csv" << "--spectra" << "2,7", dir.path());
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.errText.contains("--spectra: select.csv holds no spectrum labelled 7"), qPrintable(unknown.errText));
        QVERIFY(!QFile::exists(dir.filePath("unknown_batch.csv")));
        const SimRun badPart = runSim(fitOptions("x") << "--fit" << "select.csv" << "--part" << "3/2", dir.path());
        QCOMPARE(badPart.exitCode, 2);
        QVERIFY(badPart.errText.contains("--part needs I/N with 1 <= I <= N, not '3/2'."));
    }
};

// Supplies a main() with a QCoreApplication, so the tests need no display. The .moc include below
// is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BatchRunnerTest)
#include "test_batch_runner.moc"
