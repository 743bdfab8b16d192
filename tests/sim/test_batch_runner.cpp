#include "SimProcess.h"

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
    QTemporaryDir dir;

    static QString shared(const QString &name)
    {
        return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/camera-files/") + name;
    }

    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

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
            if (parts.size() != 2 || !ok || line.startsWith('#'))
                continue;
            series += parts[0] + ',' + parts[1] + ',' + QByteArray::number(2 * y, 'f', 1) + ','
                      + QByteArray::number(y + 50, 'f', 1) + '\n';
        }
        return writeFile(name, series);
    }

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
        for (const QByteArray &line : table.split('\n'))
            if (!line.isEmpty())
                result << QString::fromUtf8(line).split(QLatin1Char(','));
        return result;
    }

    static double field(const QList<QStringList> &table, int row, const QString &column)
    {
        return table[row].value(int(table[0].indexOf(column))).toDouble();
    }

    static SimRun runWithThreads(const QStringList &arguments, const QString &directory, const QString &threads)
    {
        qputenv("GLIMMERLINE_THREADS", threads.toUtf8());
        const SimRun run = runSim(arguments, directory);
        qunsetenv("GLIMMERLINE_THREADS");
        return run;
    }

private slots:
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
        int compared = 0;
        for (const QByteArray &line : reference.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('\t');
            bool ok = false;
            const double wavelength = parts.value(0).toDouble(&ok);
            if (parts.size() != 2 || !ok)
                continue;
            const QList<QByteArray> row = ours.value(compared + 1).split(',');
            QCOMPARE(row.value(0).toDouble(), wavelength);
            QVERIFY2(std::fabs(row.value(1).toDouble() - parts[1].toDouble()) <= 0.05 + 1e-9, line.constData());
            // A float32 count in its own shortest form, not 906.4000244140625.
            QVERIFY2(row.value(1).size() <= 8, row.value(1).constData());
            ++compared;
        }
        QCOMPARE(compared, 512);
        QCOMPARE(ours.size(), 512 + 2); // the header and the final line end
    }

    void convertWritesExactNumbers()
    {
        writeFile(QStringLiteral("exact.txt"), "400.12345678901234 1e-7 3\n400.5 2 3\n401 3 3\n401.5 4 3\n402 5 3\n"
                                               "402.5 6 3\n403 7 3\n403.5 8 3\n404 9 3\n404.5 0.30000000000000004 3\n");
        const SimRun run = runSim({"--convert", "exact.txt", "--output", "exact.csv", "--axis-unit", "um"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = readFile(QStringLiteral("exact.csv")).split('\n');
        QCOMPARE(lines[0], QByteArray("wavelength_nm,2,3"));
        QCOMPARE(lines[1].split(',').value(0).toDouble(), 400.12345678901234 * 1000);
        QCOMPARE(lines[1].split(',').value(1), QByteArray("1e-07"));
        QCOMPARE(lines[10], QByteArray("404500,0.30000000000000004,3"));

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
        QCOMPARE(table.size(), 4);
        QCOMPARE(table[0].mid(0, 6), (QStringList{"file", "spectrum", "converged", "reduced_chi2", "temperature", "temperature_error"}));
        QCOMPARE(table[0].last(), QStringLiteral("message"));
        QCOMPARE(table[1].mid(0, 3), (QStringList{"series.csv", "2", "true"}));
        QCOMPARE(table[3][1], QStringLiteral("4"));

        const SimRun single = runSim(fitOptions("single") << "--fit" << examplePath("argon-I-measured.csv"), dir.path());
        QCOMPARE(single.exitCode, 0);
        QFile json(dir.filePath("single_fit.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(json.readAll()).object();
        const double singleTemperature = report.value("parameters").toObject().value("temperature").toObject().value("value").toDouble();
        QVERIFY2(singleTemperature > 7000, qPrintable(QString::number(singleTemperature)));
        QVERIFY(std::fabs(field(table, 1, "temperature") / singleTemperature - 1) < 1e-9);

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
                                                          << "--begin" << "400" << "--end" << "520" << "--quiet";
        const SimRun two = runWithThreads(arguments, dir.path(), "2");
        QCOMPARE(two.exitCode, 1);
        QCOMPARE(two.errText, QString()); // quiet: no progress
        const QByteArray whole = readFile(QStringLiteral("whole_batch.csv"));
        const QList<QStringList> table = rows(whole);
        QCOMPARE(table.size(), 5);
        QCOMPARE(table[4][0], QStringLiteral("broken.csv"));
        QCOMPARE(table[4][2], QStringLiteral("false"));
        QVERIFY2(table[4].last().contains("Line 2 of broken.csv"), qPrintable(table[4].join(',')));

        const SimRun one = runWithThreads(arguments, dir.path(), "1");
        QCOMPARE(one.exitCode, 1);
        QCOMPARE(readFile(QStringLiteral("whole_batch.csv")), whole);

        QStringList partArguments = arguments;
        partArguments[partArguments.indexOf("whole")] = QStringLiteral("split");
        for (const QString &part : {"1/3", "2/3", "3/3"})
            runSim(QStringList(partArguments) << "--part" << part, dir.path());
        QCOMPARE(rows(readFile(QStringLiteral("split_batch.part-1-of-3.csv"))).size(), 2);
        QFile::rename(dir.filePath("split_batch.part-2-of-3.csv"), dir.filePath("held.csv"));
        const SimRun incomplete = runSim({"--merge-batch", "split"}, dir.path());
        QCOMPARE(incomplete.exitCode, 1);
        QVERIFY2(incomplete.errText.contains("Part 2 of 3 is missing: split_batch.part-2-of-3.csv"), qPrintable(incomplete.errText));
        QVERIFY(!QFile::exists(dir.filePath("split_batch.csv")));
        QFile::rename(dir.filePath("held.csv"), dir.filePath("split_batch.part-2-of-3.csv"));
        const SimRun merged = runSim({"--merge-batch", "split"}, dir.path());
        QCOMPARE(merged.exitCode, 0);
        QCOMPARE(readFile(QStringLiteral("split_batch.csv")), whole);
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
            if (parts.size() == 2 && ok)
                angstrom += QByteArray::number(10 * x, 'f', 2) + ',' + parts[1] + '\n';
        }
        writeFile(QStringLiteral("angstrom.csv"), angstrom);
        const SimRun nm = runSim(fitOptions("nm") << "--fit" << examplePath("argon-I-measured.csv"), dir.path());
        const SimRun a = runSim(fitOptions("a") << "--fit" << "angstrom.csv" << "--axis-unit" << "angstrom", dir.path());
        QCOMPARE(nm.exitCode, 0);
        QCOMPARE(a.exitCode, 0);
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
        for (int k = 0; k <= 47; ++k) {
            const double x = 390 + 10 * k;
            response += QByteArray::number(x) + ',' + QByteArray::number(1 - 0.5 * (x - 390) / 470, 'g', 17) + '\n';
        }
        writeFile(QStringLiteral("response.csv"), response);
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
        QVERIFY2(!table[0].contains("temperature") && table[0].contains("ar.temperature_error_line_data"),
                 qPrintable(table[0].join(',')));
        QCOMPARE(table[0].mid(table[0].size() - 2), (QStringList{"adequate", "message"}));

        for (int row = 1; row <= 2; ++row) {
            const QString column = table[row][1];
            const QString name = QStringLiteral("single") + column;
            const SimRun single =
                runSim(options(name) << "--fit" << "lab.csv" << "--column" << column, dir.path());
            QCOMPARE(single.exitCode, 0);
            const QJsonObject report = QJsonDocument::fromJson(readFile(name + QStringLiteral("_fit.json"))).object();
            const QJsonObject parameters = report.value("parameters").toObject();
            QCOMPARE(parameters.keys().size(), (table[0].size() - 6) / 3);
            for (const QString &key : parameters.keys()) {
                const QJsonObject parameter = parameters.value(key).toObject();
                // As close as the plain batch's first row to its single fit.
                const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
                QVERIFY2(same(field(table, row, key), parameter.value("value").toDouble()), qPrintable(key));
                if (!parameter.value("varied").toBool())
                    continue;
                QVERIFY2(same(field(table, row, key + "_error"), parameter.value("error").toDouble()), qPrintable(key));
                QVERIFY2(same(field(table, row, key + "_error_line_data"), parameter.value("error_line_data").toDouble()),
                         qPrintable(key));
            }
            QVERIFY(field(table, row, "ar.temperature_error_line_data") > 0);
            QCOMPARE(table[row][table[0].indexOf("adequate")],
                     report.value("adequate").toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }

    void selectsSpectraAndRefusesUnknownLabels()
    {
        writeSeries(QStringLiteral("select.csv"));
        const SimRun chosen = runSim(fitOptions("chosen") << "--fit" << "select.csv" << "--spectra" << "3" << "--quiet"
                                                          << "--begin" << "400" << "--end" << "520",
                                     dir.path());
        QCOMPARE(chosen.exitCode, 0);
        const QList<QStringList> table = rows(readFile(QStringLiteral("chosen_batch.csv")));
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[1][1], QStringLiteral("3"));

        const SimRun unknown = runSim(fitOptions("unknown") << "--fit" << "select.csv" << "--spectra" << "2,7", dir.path());
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.errText.contains("--spectra: select.csv holds no spectrum labelled 7"), qPrintable(unknown.errText));
        QVERIFY(!QFile::exists(dir.filePath("unknown_batch.csv")));
        const SimRun badPart = runSim(fitOptions("x") << "--fit" << "select.csv" << "--part" << "3/2", dir.path());
        QCOMPARE(badPart.exitCode, 2);
        QVERIFY(badPart.errText.contains("--part needs I/N with 1 <= I <= N, not '3/2'."));
    }
};

QTEST_GUILESS_MAIN(BatchRunnerTest)
#include "test_batch_runner.moc"
